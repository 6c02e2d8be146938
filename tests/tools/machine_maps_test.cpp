// The maps that ata-tool machines draws, held to the code: each row names its binding, and
// running every handler of every state shows exactly the arrows the map gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "channel/channel_machine_map.h"
#include "channel/fxo_channel.h"
#include "channel/voip_to_gsm_states.h"
#include "device/led_machine.h"
#include "gsm/gsm.h"
#include "gsm/gsm_globals.h"
#include "gsm/gsm_machine_map.h"
#include "gsm/gsm_states.h"
#include "platform/config_store.h"
#include "sim/sim_agent.h"
#include "sim/sim_dsp_control.h"
#include "support/fresh_process_state.h"
#include "support/machine_map_check.h"

namespace {

// Checks the channel, GSM and LED maps against the state machines in two ways. This test compares
// the rows with the binding tables; the MachineArrows tests create a real object and give a
// MachineExplorer named set-ups, functions that put the object into one situation, together with a
// list of texts. After the runs, expect_every_arrow_taken looks for arrows that no run has taken,
// so a new arrow in a map may need a new set-up here. The channel test needs the most preparation,
// since its handlers also depend on stored settings, the GSM module and the agent link.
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
        // The inner block ends the explorer before the LED it points to is released.
        MachineExplorer<LedIndicator> explorer(led_machine_map, led);
        explorer.run({{"dark phase",
                       [](LedIndicator *l) {
                           // The first two set-ups cover both phases, each with a different
                           // blinking mode; the last one switches blinking off and leaves the
                           // phase alone.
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
    // Fetched only after gsm_init has succeeded, as that call sets the module up.
    GsmModule *module = gsm_current();
    MachineExplorer<GsmModule> explorer(gsm_machine_map, module);
    explorer.run({{"no call status yet, model unknown",
                   [](GsmModule *m) {
                       // Lies outside the values a module reports, so it can stand for no answer
                       // yet.
                       m->cpas = -1;
                       unsetsyscfg("GSM_MODULE");
                   }},
                  {"ready, model known",
                   [](GsmModule *m) {
                       // 0, 3 and 4 are the AT+CPAS values for ready, ringing and call in
                       // progress. The set-ups for 3 and 4 write only this field and do not touch
                       // the stored GSM_MODULE.
                       m->cpas = 0;
                       setsyscfg("GSM_MODULE", "SIMCOM_SIM800");
                   }},
                  {"ringing", [](GsmModule *m) { m->cpas = 3; }},
                  {"call in progress", [](GsmModule *m) { m->cpas = 4; }}},
                 {nullptr, "", "SIMCOM_SIM800", "NOKIA 6310", "0123456789", "12;H"});
    explorer.expect_every_arrow_taken();
    ata_state_machine_release(&channel.sm);
}

// The settings the channel's set-ups use; each set-up stores its own and removes the others.
constexpr const char *CALL_SETTINGS[] = {
    "L1_FW2VOIP_AUTH_MODE", "L1_FW_TO_VOIP_PASSWD", "L1_FW_NUM_TO_VOIP", "PSTN_FW_FAIL",
    "L1_FW2PSTN_AUTH_MODE", "L1_FW_TO_PSTN_PASSWD", "L1_DISABLE_OUT",    "ENDPOINT_TYPE",
    "L1_FW_NUM_TO_PSTN",    "L1_V_DIGIT_MAP",       "L1_P_DIGIT_MAP",
};
// Serves both as the stored password of the two directions and as the digits entered in the cases
// with the right password.
constexpr const char *PASSWORD = "1234";
// Put on both trust lists before the channel is created; a case makes a caller trusted by giving
// it this number.
constexpr const char *TRUSTED = "5550001";
// On neither list. Each fresh call starts with it as both the GSM and the VoIP caller.
constexpr const char *STRANGER = "5550002";

using Settings = std::map<std::string, std::string>;
const Settings PASSWORDS = {{"L1_FW2VOIP_AUTH_MODE", "PASSWD"},
                            {"L1_FW_TO_VOIP_PASSWD", PASSWORD},
                            {"L1_FW2PSTN_AUTH_MODE", "PASSWD"},
                            {"L1_FW_TO_PSTN_PASSWD", PASSWORD}};
const Settings TRUSTED_ONLY = {{"L1_FW2VOIP_AUTH_MODE", "TRUSTLIST"},
                               {"L1_FW2PSTN_AUTH_MODE", "TRUSTLIST"}};
// Each x takes one digit, so the "555" of the cases below is one digit short of a complete number.
const Settings FOUR_DIGIT_NUMBERS = {{"L1_V_DIGIT_MAP", "xxxx"}, {"L1_P_DIGIT_MAP", "xxxx"}};

// Works on a copy, so the shared constants stay as they are. Since insert does not overwrite, a
// key present in both keeps its value from the first map; PASSWORDS with one forward number gives
// five settings.
Settings with(Settings settings, const Settings &more) {
    settings.insert(more.begin(), more.end());
    return settings;
}

// One set-up of the channel's runs: the settings, and what the call brought so far.
struct CallCase {
    const char *name;
    // Each key used here must also be listed in CALL_SETTINGS: fresh_call walks that list, so a
    // key outside it would never be stored.
    Settings settings;
    std::function<void(FxoChannel *)> call;  // null: nothing beyond a fresh call
};

// For fields that own a heap string: the old text is freed and the field gets its own copy, or
// null. The value must not point into the old text, which is gone before the copy is made.
void replace_text(char *&text, const char *value) {
    std::free(text);
    text = value != nullptr ? strdup(value) : nullptr;
}

// Every handler of every call state under every case below.  Each case starts from a fresh
// call: the line registered with its agent link, the module registered and idle, a GSM
// caller and a VoIP caller who are not trusted, no digits, nothing from the agent.
TEST_F(MachineArrows, ChannelHandlersLoadWhatTheMapSays) {
    std::filesystem::create_directories(root.path("/tmp"));
    setsyscfg("L1_PSTN_TRUST_NUM_1", TRUSTED);  // the trusted lists are read at creation
    setsyscfg("L1_VOIP_TRUST_NUM_1", TRUSTED);
    SimDspControl dsp(1);
    SimAgent agent(1);
    // Both simulators must be up before fxo_create, so a failure stops the test here.
    ASSERT_TRUE(dsp.ok() && agent.ok());
    FxoChannel *channel = fxo_create(0);
    ASSERT_NE(channel, nullptr);
    // Kept because one case sets the channel's link to null; fresh_call and the clean-up at the
    // end put this one back.
    IppCallback *const link = channel->link;
    ASSERT_NE(gsm_init(channel), nullptr);
    GsmModule *module = gsm_current();

    // Undoes what earlier cases and handler runs left in the channel, the module and the store, so
    // that a result does not depend on the order of the runs. A field that a case changes has to
    // be reset here as well.
    const auto fresh_call = [&](FxoChannel *c, const Settings &settings) {
        // Going through the whole list, and not just the settings of the case, removes what the
        // case before stored. The right password for a fixed forward, for example, stores five of
        // the eleven keys and removes the other six.
        for (const char *key : CALL_SETTINGS) {
            const auto found = settings.find(key);
            if (found != settings.end())
                setsyscfg(key, found->second.c_str());
            else
                unsetsyscfg(key);
        }
        agent.clear();  // what the runs sent is of no interest
        c->login = 1;
        c->link = link;
        c->fixed_forward = 0;
        c->vacant_number = 0;
        c->dial_tone_count = 0;
        replace_text(c->caller_id, STRANGER);
        // This caller number is an array inside the channel, so it is overwritten in place, unlike
        // caller_id, which is a heap string.
        std::snprintf(c->voip_caller_id, sizeof c->voip_caller_id, "%s", STRANGER);
        replace_text(c->pending_dial, nullptr);
        c->forward_number[0] = '\0';
        c->sm.digits[0] = '\0';
        // Takes the module off any call and makes it idle. The login flag is kept outside the
        // channel and the module, and one case clears it, so it has to be set again too.
        gsm_set_call_channel(nullptr);
        gsm_load_idle(module);
        gsm_globals().gsm_login = 1;
    };
    // Returns a set-up that enters the given digits. Only the pointer is captured, which is enough
    // because the texts passed are literals or constants that live as long as the program.
    const auto digits = [](const char *text) {
        return
            [text](FxoChannel *c) { std::snprintf(c->sm.digits, sizeof c->sm.digits, "%s", text); };
    };
    // The number is captured by value, since the returned function runs long after this one has
    // ended. The cases combine it with PSTN_FW_FAIL values 0 to 3, and only the announced one
    // passes 1.
    const auto fixed_forward_busy = [](int vacant) {
        return [vacant](FxoChannel *c) {
            c->fixed_forward = 1;
            c->vacant_number = static_cast<uint8_t>(vacant);
        };
    };
    const std::vector<CallCase> cases = {
        {"nothing configured", {}, nullptr},
        {"the line not registered", {}, [](FxoChannel *c) { c->login = 0; }},
        {"the module not registered, nor idle",
         {},
         [&](FxoChannel *) {
             gsm_globals().gsm_login = 0;
             // Replaces the idle state that fresh_call has just loaded, which is why the function
             // of a case must run after it.
             ata_load_state(module, GSM_INIT_STATE_NAME, gsm_init_state, -1, 1, nullptr);
         }},
        {"trusted callers only, strangers call", TRUSTED_ONLY, nullptr},
        {"trusted callers only, trusted ones call", TRUSTED_ONLY,
         [](FxoChannel *c) {
             // Both callers are changed, so the trusted path is open for calls from either side.
             replace_text(c->caller_id, TRUSTED);
             std::snprintf(c->voip_caller_id, sizeof c->voip_caller_id, "%s", TRUSTED);
         }},
        {"passwords, no key yet", PASSWORDS, nullptr},
        {"passwords, a wrong one entered", PASSWORDS, digits("99")},
        {"passwords, the right one entered", PASSWORDS, digits(PASSWORD)},
        {"the right password for a fixed forward", with(PASSWORDS, {{"L1_FW_NUM_TO_VOIP", "2000"}}),
         digits(PASSWORD)},
        {"a fixed forward", {{"L1_FW_NUM_TO_VOIP", "2000"}}, nullptr},
        {"a fixed forward, busy: rejected", {{"PSTN_FW_FAIL", "0"}}, fixed_forward_busy(0)},
        {"a fixed forward, busy: announced", {{"PSTN_FW_FAIL", "1"}}, fixed_forward_busy(1)},
        {"a fixed forward, busy: dialled again", {{"PSTN_FW_FAIL", "2"}}, fixed_forward_busy(0)},
        {"a fixed forward, busy: kept", {{"PSTN_FW_FAIL", "3"}}, fixed_forward_busy(0)},
        {"calls to GSM disabled", {{"L1_DISABLE_OUT", "1"}}, nullptr},
        {"the agent's GSM number",
         {},
         [](FxoChannel *c) { replace_text(c->pending_dial, "5551234"); }},
        {"the agent's GSM number, not one to dial",
         {},
         [](FxoChannel *c) { replace_text(c->pending_dial, "12ab"); }},
        {"a group forward's GSM number",
         {},
         [](FxoChannel *c) {
             std::snprintf(c->forward_number, sizeof c->forward_number, "5551234");
         }},
        {"the line's GSM number", {{"L1_FW_NUM_TO_PSTN", "5551234"}}, nullptr},
        {"SIP, the VoIP call answered at once", {{"ENDPOINT_TYPE", "SIP"}}, nullptr},
        {"four-digit numbers, three dialled", FOUR_DIGIT_NUMBERS, digits("555")},
        {"four-digit numbers, three dialled, no agent link", FOUR_DIGIT_NUMBERS,
         [&](FxoChannel *c) {
             // Builds the set-up and applies it at once, so this case differs from the one before
             // only in the missing link.
             digits("555")(c);
             c->link = nullptr;
         }},
        {"a star command half dialled", {}, digits("*0")},
        {"a star command dialled", {}, digits("*01")},
        {"the last dial tone",
         {},
         [](FxoChannel *c) { c->dial_tone_count = DIAL_TONE_REPEATS_MAX; }},
    };
    std::vector<MapVariant<FxoChannel>> variants;
    for (const CallCase &call : cases) {
        // Both captures are references. They stay valid because call refers to an element of
        // cases, and cases is neither changed nor destroyed before the explorer is done.
        variants.push_back({call.name, [&fresh_call, &call](FxoChannel *c) {
                                fresh_call(c, call.settings);
                                // A case given nullptr has an empty function, and calling that
                                // would throw.
                                if (call.call) call.call(c);
                            }});
    }
    {
        MachineExplorer<FxoChannel> explorer(channel_machine_map, channel);
        // Null and the empty text are included, so handlers are also tried without usable data.
        explorer.run(variants, {nullptr, "", "1", "(0123456,Name)"});
        explorer.expect_every_arrow_taken();
    }
    // The last run may have left the link null, so the channel gets its own link back before it is
    // released.
    channel->link = link;
    fxo_release(channel);
}

}  // namespace
