/*
 * Builds channels whose state machine writes down the events it is given, so that a test can
 * compare what arrived. stand_in makes a channel, its agent link and a state whose bindings all
 * lead to record, which appends to one list shared by the channels; take_events empties that list
 * into the test's hands. The modules underneath keep process-wide state, so reset runs both before
 * and after each test. The queue readers look at the current GSM module and give nothing until
 * with_gsm_module has made one.
 */
#include "voip_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <utility>

#include "core/coordinator.h"
#include "device/gpio.h"
#include "gsm/at_queue.h"
#include "gsm/gsm.h"
#include "gsm/gsm_module.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "platform/paths.h"
#include "voip/ipp_callback.h"
#include "voip/voip_state.h"

namespace {

std::vector<RecordedEvent> recorded;

// A null argument is replaced by a text because building a std::string from a null pointer is
// undefined.
int record(FxoChannel *channel, const char *event, const char *argument) {
    recorded.push_back({channel->line, event, argument != nullptr ? argument : "(null)"});
    return 0;
}

// Only events named here can reach record. The table is passed without a size, so the null pair
// marks its end.
const EventBinding<FxoChannel> recording_state[] = {
    {"IPPINFO_DL_TONE", record}, {"IPPINFO_WT_TONE", record}, {"IPPINFO_BZ_TONE", record},
    {"IPPINFO_RG", record},      {"IPPINFO_SS", record},      {"IPPINFO_HD", record},
    {"IPPINFO_HU", record},      {"IPPINFO_CI", record},      {"GateWayFW", record},
    {"IPPINFO_SCRI", record},    {"IPPINFO_CSTATE", record},  {"IPPINFO_IDLE", record},
    {"IPPINFO_RSIP", record},    {"IPPINFO_MUSIC", record},   {"IPPINFO_CNT", record},
    {"IPPINFO_DIAL", record},    {"DTMFKeyPress", record},    {"StarKeyPress", record},
    {"PoundKeyPress", record},   {"UNPLUG", record},          {"PLUG", record},
    {nullptr, nullptr},
};

}  // namespace

std::ostream &operator<<(std::ostream &out, const RecordedEvent &event) {
    return out << "{line " << event.line << ", " << event.event << ", \"" << event.argument
               << "\"}";
}

VoipFixture::VoipFixture() {
    reset();
    std::filesystem::create_directories(root.path("/tmp"));
}

VoipFixture::~VoipFixture() {
    for (FxoChannel *channel : channels_) {
        ata_state_machine_release(&channel->sm);
        std::free(channel->pending_dial);
        std::free(channel->caller_id);
    }
    // The channels are deleted only after this reset, since the registry and the agent links were
    // handed pointers to them.
    reset();
    for (FxoChannel *channel : channels_) delete channel;
}

void VoipFixture::reset() {
    gsm_reset_for_tests();
    voip_reset_for_tests();
    gpio_reset_for_tests();
    coordinator_init();
    device_reset();
    recorded.clear();
}

FxoChannel *VoipFixture::stand_in(int line, bool registered) {
    auto *channel = new FxoChannel{};
    channel->line = line;
    // Zero-initialising leaves 0 here, which is a valid descriptor; -1 stands for none.
    channel->audio.ctl_fd = -1;
    channel->audio.data_fd = -1;
    channel->mute_request = MUTE_REQUEST_NONE;
    // Noted before the link is made, so that the destructor frees the channel even when the
    // expectation below fails.
    channels_.push_back(channel);
    char path[32];
    std::snprintf(path, sizeof path, AGENT_SOCKET_FORMAT, line);
    EXPECT_NE(callback_create(channel, path), nullptr);
    ata_state_machine_init(&channel->sm);
    ata_load_state(channel, "RECORDING STATE", recording_state, -1, 1, nullptr);
    if (registered) register_channel(line, channel);
    return channel;
}

std::vector<RecordedEvent> VoipFixture::take_events() {
    std::vector<RecordedEvent> events;
    events.swap(recorded);
    return events;
}

void VoipFixture::with_gsm_module(FxoChannel *channel) {
    ASSERT_NE(gsm_init(channel), nullptr);
    // Drops whatever making the module has queued, so that a test sees only the commands that come
    // after.
    at_queue_clear(gsm_current());
}

namespace {

// What `field` gives for each command waiting in the GSM module's queue, oldest first.
template <class Field>
auto each_queued(Field field) {
    // The element type follows the lambda's result: std::string for the command texts, int for the
    // pauses.
    std::vector<decltype(field(std::declval<const AtCommand &>()))> values;
    if (gsm_current() == nullptr) return values;
    for (datanode *node = datalist_first(gsm_current()->cmd_list); node != nullptr;
         node = datalist_next(node))
        values.push_back(field(*static_cast<const AtCommand *>(datalist_itdata(node))));
    return values;
}

}  // namespace

std::vector<std::string> VoipFixture::queued_at_commands() const {
    return each_queued([](const AtCommand &command) { return std::string(command.cmd); });
}

std::vector<int> VoipFixture::queued_at_pauses() const {
    return each_queued([](const AtCommand &command) { return command.interval; });
}
