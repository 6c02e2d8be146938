// The maps that ata-tool machines draws, held to the code: each row names its binding, and
// running every handler of every state shows exactly the arrows the map gives.
#include <gtest/gtest.h>

#include <filesystem>

#include "channel/channel_machine_map.h"
#include "channel/fxo_channel.h"
#include "device/led_machine.h"
#include "gsm/gsm.h"
#include "gsm/gsm_machine_map.h"
#include "platform/config_store.h"
#include "sim/sim_dsp_control.h"
#include "support/fresh_process_state.h"
#include "support/machine_map_check.h"

namespace {

TEST(MachineMaps, RowsNameTheBindingsOfEveryTable) {
    expect_map_matches_tables(channel_machine_map);
    expect_map_matches_tables(gsm_machine_map);
    expect_map_matches_tables(led_machine_map);
}

class MachineArrows : public FreshStateTest {};

TEST_F(MachineArrows, LedHandlersLoadWhatTheMapSays) {
    setsyscfg("TELPORT", "4");
    setsyscfg("LED_BLINKING", "1");
    LedIndicator *led = create_led(1);
    ASSERT_NE(led, nullptr);
    {
        MachineExplorer<LedIndicator> explorer(led_machine_map, led);
        explorer.run({{"dark phase",
                       [](LedIndicator *l) {
                           l->blink_mode = 1;
                           l->blink_phase = 0;
                       }},
                      {"lit phase",
                       [](LedIndicator *l) {
                           l->blink_mode = 2;
                           l->blink_phase = 1;
                       }},
                      {"no blinking", [](LedIndicator *l) { l->blink_mode = 0; }}},
                     {nullptr});
        explorer.expect_every_arrow_taken();
    }
    release_led(led);
}

TEST_F(MachineArrows, GsmModuleHandlersLoadWhatTheMapSays) {
    LineChannel channel{};
    ata_state_machine_init(&channel.sm);
    ASSERT_NE(gsm_init(&channel), nullptr);
    GsmModule *module = gsm_current();
    MachineExplorer<GsmModule> explorer(gsm_machine_map, module);
    explorer.run({{"no call status yet, model unknown",
                   [](GsmModule *m) {
                       m->cpas = -1;
                       unsetsyscfg("GSM_MODULE");
                   }},
                  {"ready, model known",
                   [](GsmModule *m) {
                       m->cpas = 0;
                       setsyscfg("GSM_MODULE", "SIMCOM_SIM800");
                   }},
                  {"ringing", [](GsmModule *m) { m->cpas = 3; }},
                  {"call in progress", [](GsmModule *m) { m->cpas = 4; }}},
                 {nullptr, "", "SIMCOM_SIM800", "NOKIA 6310", "0123456789", "12;H"});
    explorer.expect_every_arrow_taken();
    ata_state_machine_release(&channel.sm);
}

TEST_F(MachineArrows, ChannelHandlersLoadWhatTheMapSays) {
    std::filesystem::create_directories(root.path("/tmp"));
    SimDspControl dsp(1);
    ASSERT_TRUE(dsp.ok());
    FxoChannel *channel = fxo_create(0);
    ASSERT_NE(channel, nullptr);
    MachineExplorer<FxoChannel> explorer(channel_machine_map, channel);
    explorer.run({{"a call to a dialled number",
                   [](FxoChannel *c) {
                       c->fixed_forward = 0;
                       unsetsyscfg("PSTN_FW_FAIL");
                   }},
                  {"a fixed forward, rejected when busy",
                   [](FxoChannel *c) {
                       c->fixed_forward = 1;
                       setsyscfg("PSTN_FW_FAIL", "0");
                   }},
                  {"a fixed forward, announced when busy",
                   [](FxoChannel *c) {
                       c->fixed_forward = 1;
                       c->vacant_number = 1;
                       setsyscfg("PSTN_FW_FAIL", "1");
                   }},
                  {"a fixed forward, kept when busy",
                   [](FxoChannel *c) {
                       c->fixed_forward = 1;
                       setsyscfg("PSTN_FW_FAIL", "2");
                   }}},
                 {nullptr, "", "5", "(0123456,Name)"});
    explorer.expect_every_arrow_taken();
}

}  // namespace
