// The daemon's machines, drawn from their tables and maps.
#include <map>

#include "channel/channel_machine_map.h"
#include "device/led_machine.h"
#include "gsm/gsm_machine_map.h"
#include "machine_picture.h"

// Builds the daemon's three machine pictures and gives their states distinct display names. States
// are looked up by table name, not state name, and the returned pointer is good only while the
// machine's states vector stays unchanged.
const PictureState *picture_state(const MachinePicture &machine, const std::string &table) {
    for (const PictureState &state : machine.states)
        if (state.table == table) return &state;
    return nullptr;
}

void name_picture_states(MachinePicture &machine) {
    std::map<std::string, int> tables_of_name;
    // Counting finishes before naming, because the first of two same-named states already needs
    // its table's suffix.
    for (const PictureState &state : machine.states) ++tables_of_name[state.name];
    for (PictureState &state : machine.states)
        state.shown =
            tables_of_name[state.name] > 1 ? state.name + " (" + state.table + ")" : state.name;
}

std::vector<MachinePicture> daemon_machines() {
    return {picture_of(channel_machine_map), picture_of(gsm_machine_map),
            picture_of(led_machine_map)};
}
