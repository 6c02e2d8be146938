// The fresh process of every test: what one test leaves in each subsystem is gone after
// reset_process_state, and FreshStateTest gives a test its root, its loop and its log.
#include "support/fresh_process_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/coordinator.h"
#include "core/heap.h"
#include "dialplan/digit_map.h"
#include "group/group_ports.h"
#include "group/group_server.h"
#include "group/group_state.h"
#include "gsm/gsm.h"
#include "gsm/gsm_globals.h"
#include "media/audio_table.h"
#include "media/dsp_audio_input.h"
#include "media/dtmf_detector.h"
#include "platform/config_store.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "sim/sim_device.h"
#include "sim/sim_modem.h"
#include "sms/pdu_buffers.h"

namespace {

// What a test leaves behind in one subsystem, and whether the next test would find it fresh.
struct Leftover {
    // Names the subsystem in the failure message, so that a failing row can be told from the
    // others.
    const char *what;
    // Runs on a freshly reset process, with the root already at the temporary directory and the
    // clock at 0.
    void (*leave)(const TempRoot &root);
    // Called twice for each row: it must say false while the leftover is there and true after the
    // reset. It may not rely on the root, which the reset moves back to "/".
    bool (*is_fresh)(const TempRoot &root);
};

// The things the leftovers hold on to, released when the test ends.
struct Held {
    // Kept beyond the reset so that the probe can try the old handle on the new loop.
    TimerHandle timer;
    std::unique_ptr<SimDevice> peer;
    std::unique_ptr<SimModem> modem;
    // -1 until the device row has opened its descriptor; the test closes it only when it is 0 or
    // more.
    int device_fd = -1;
    int lines_logged = 0;
    // Used by two rows, the channel registry and the GSM module; it has to outlive both, since the
    // registry hands out its address.
    LineChannel channel{};
    AudioDev audio{};
};
// A global because the table's lambdas are plain function pointers and cannot capture anything.
Held held;

// Whether the store still answers from the connection it had under `root`.
bool store_is_closed(const TempRoot &root) {
    // The value is still on disk under `root` after the reset. With the root moved first, only a
    // connection that stayed open can still answer "1"; a closed store looks in the new place and
    // finds nothing.
    set_root_dir(root.dir() + "/elsewhere");
    const bool closed = getsyscfg("LEFT_BEHIND") == nullptr;
    set_root_dir("/");
    return closed && syscfg_busy_timeout_ms() == SYSCFG_DEFAULT_BUSY_TIMEOUT_MS;
}

// The rows are independent: each one gets its own reset and its own temporary root, so a row may
// be added anywhere.
const Leftover LEFTOVERS[] = {
    {"the log",
     [](const TempRoot &) {
         log_set_sink([](int, const std::string &) { ++held.lines_logged; });
         log_set_threshold(0);
     },
     [](const TempRoot &) {
         // The counter is never set back, so the probe compares it with its value just before the
         // line. With the sink still in place it grows by one and the probe says false.
         const int before = held.lines_logged;
         ATA_LOG(4, "a trace line");
         return held.lines_logged == before && log_threshold() == test_log_threshold();
     }},
    {"the event loop",
     [](const TempRoot &) {
         held.timer = create_timer(100, nullptr, [](void *) {});
         start_timer(held.timer, -1);
         loop_advance(500);
     },
     [](const TempRoot &) {
         // With the leftover in place the clock stands at 500, so the first comparison already
         // ends the probe; start_timer on the old handle is reached only after the reset.
         return loop_now_ms() == 0 && loop_timer_count() == 0 && loop_sock_count() == 0 &&
                start_timer(held.timer, 1) == -1;
     }},
    {"the configuration store",
     [](const TempRoot &) {
         setsyscfg("LEFT_BEHIND", "1");
         syscfg_set_busy_timeout_ms(5);
     },
     store_is_closed},
    {"the simulated devices",
     [](const TempRoot &root) {
         held.peer = std::make_unique<SimDevice>(root.path("/dev/vpdspctl0"));
         held.device_fd = device_open("/dev/vpdspctl0", O_RDWR);
     },
     [](const TempRoot &) { return !device_is_simulated(held.device_fd); }},
    {"the channel registry", [](const TempRoot &) { register_channel(0, &held.channel); },
     [](const TempRoot &) { return get_channel_by_id(0) == nullptr; }},
    {"the core heap",
     [](const TempRoot &) { core_heap_set_failure_hook([](size_t) { return true; }); },
     [](const TempRoot &) {
         // With the failing hook still set the allocation gives null, and that null goes through
         // core_heap_free too.
         void *memory = core_heap_alloc(16);
         core_heap_free(memory);
         return memory != nullptr;
     }},
    {"the digit map",
     [](const TempRoot &root) {
         // The file stays on disk through the reset; the probe reads the loaded state and does not
         // load again.
         root.write_file("/tmp/digit_map", "0,3\n");
         load_digit_map();
     },
     [](const TempRoot &) {
         return digit_map_state().digit_map_loaded == 0 && digit_map_state().d_plan_b[0] == '\0';
     }},
    {"the PDU buffers",
     [](const TempRoot &) {
         pdu_buffers.pdulen = 7;
         pdu_buffers.pdupacket[0] = 0x91;
     },
     [](const TempRoot &) { return pdu_buffers.pdulen == 0 && pdu_buffers.pdupacket[0] == 0; }},
    {"the DTMF detector",
     [](const TempRoot &) {
         dtmf_state().count = 5;
         dtmf_state().mute_interval = DTMF_SEQUENCE_MUTE_INTERVAL_MS;
         dtmf_set_sink({[](void *, int) {}, nullptr});
     },
     [](const TempRoot &) {
         const DtmfDetector &d = dtmf_state();
         return d.count == 0 && d.mute_interval == DTMF_MUTE_INTERVAL_MS &&
                d.sink.mg_mute == nullptr && d.emit_timer == nullptr;
     }},
    {"the audio lines",
     [](const TempRoot &) {
         audio_dev_init();
         register_audio(&held.audio, 3);
         // The flag is set by hand, so the reset has something to clear although no pump was
         // started here.
         audio_table().itimer_running = 1;
     },
     [](const TempRoot &) {
         return audio_table().lines[3] == nullptr && audio_table().itimer_running == 0 &&
                dtmf_input_fd() == -1;
     }},
    {"the GSM module",
     [](const TempRoot &root) {
         // The simulated modem has to exist under the root before gsm_init looks for a module.
         held.modem = std::make_unique<SimModem>(root.dir());
         gsm_init(&held.channel);
         gsm_push_cmd("AT+CSQ", 1000);
         gsm_set_debug(1);
     },
     [](const TempRoot &) {
         const GsmGlobals &g = gsm_globals();
         return gsm_current() == nullptr && g.tty_fd < 0 && g.gsm_login == -1 && g.gsm_debug == 0 &&
                g.bps_timer == nullptr && gsm_queue_length() == 0;
     }},
    {"group mode",
     [](const TempRoot &) {
         // Moves the ports away from the fixed ones, so that 45001 in the probe shows that the
         // base was put back.
         group_set_port_base_for_tests(30000);
         group_state().malformed = 3;
         setsyscfg("GROUP_MODE", "SVR");
         svr_create();
     },
     [](const TempRoot &) {
         return group_state().svr == nullptr && group_server_port() == 45001 &&
                group_malformed_count() == 0;
     }},
};

TEST(FreshProcessState, NothingAnEarlierTestLeftSurvivesTheReset) {
    for (const Leftover &leftover : LEFTOVERS) {
        // Each row begins from a reset, so what an earlier row left cannot make this one pass or
        // fail.
        reset_process_state();
        TempRoot root;
        leftover.leave(root);
        set_root_dir(root.dir());
        // Proves that the probe can see the leftover at all; without this, a probe that says true
        // in every case would pass the check after the reset.
        EXPECT_FALSE(leftover.is_fresh(root)) << leftover.what << " was left as it was";
        reset_process_state();
        EXPECT_TRUE(leftover.is_fresh(root)) << leftover.what << " survived the reset";
    }
    // Closed only after the loop: the device row's probe asks about this number after the reset,
    // and a closed number could by then belong to another file.
    if (held.device_fd >= 0) close(held.device_fd);
    held.peer.reset();
    held.modem.reset();
    // The probes change state as well (the last ones may open the store or log), so the tests that
    // follow get one more reset.
    reset_process_state();
}

TEST_F(FreshStateTest, GivesATemporaryRootAVirtualLoopAndACapturedLog) {
    EXPECT_EQ(root_dir(), root.dir());
    // rfind with position 0 compares at the start only, so this is a test for the prefix.
    EXPECT_EQ(root.dir().rfind("/tmp/ata-test-", 0), 0u) << root.dir();
    EXPECT_EQ(loop_now_ms(), 0u);
    loop_advance(1000);
    EXPECT_EQ(loop_now_ms(), 1000u) << "the loop runs on the virtual clock";
    ASSERT_EQ(setsyscfg("GSM_SIGNAL", "17"), 0);
    EXPECT_EQ(access(root.path("/etc/syscfg/syscfg.db").c_str(), F_OK), 0);
    // Level 2 lies above the default threshold of 1, yet the capture must get the line.
    ATA_LOG(2, "FAILED: seen by the capture");
    EXPECT_EQ(log.count(2, "FAILED: seen by the capture"), 1);
}

}  // namespace
