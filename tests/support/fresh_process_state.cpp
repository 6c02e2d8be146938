#include "support/fresh_process_state.h"

#include "core/coordinator.h"
#include "core/heap.h"
#include "dialplan/digit_map.h"
#include "group/group_server.h"
#include "gsm/gsm.h"
#include "media/dtmf_detector.h"
#include "platform/config_store.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "sms/pdu_buffers.h"

namespace {

struct StateReset {
    const char *what;
    void (*reset)();
};

void reset_log() {
    log_set_sink(nullptr);
    log_set_target(LOG_TO_STDERR, "test");
    log_set_threshold(test_log_threshold());
}

void reset_store() {
    syscfg_close();
    syscfg_set_busy_timeout_ms(SYSCFG_DEFAULT_BUSY_TIMEOUT_MS);
    set_root_dir("/");
}

// Every subsystem's process-wide state, in the order of building: the loop before the DTMF
// detector, whose reset forgets the timers of the old loop.
constexpr StateReset STATE_RESETS[] = {
    {"log", reset_log},
    {"event loop", loop_use_virtual_clock},
    {"configuration store", reset_store},
    {"simulated devices", device_reset},
    {"channel registry", coordinator_init},
    {"core heap", [] { core_heap_set_failure_hook(nullptr); }},
    {"digit map", reset_digit_map},
    {"PDU buffers", pdu_buffers_reset},
    {"DTMF detector", dtmf_reset},
    {"GSM module", gsm_reset_for_tests},
    {"group mode", group_reset_for_tests},
};

}  // namespace

void reset_process_state() {
    for (const StateReset &state : STATE_RESETS) state.reset();
}
