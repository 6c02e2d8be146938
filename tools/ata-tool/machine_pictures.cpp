// The daemon's machines, drawn from their tables and maps.
#include "channel/channel_machine_map.h"
#include "device/led_machine.h"
#include "gsm/gsm_machine_map.h"
#include "machine_picture.h"

std::vector<MachinePicture> daemon_machines() {
    return {picture_of(channel_machine_map), picture_of(gsm_machine_map),
            picture_of(led_machine_map)};
}
