// The call history and the status file through the whole daemon on virtual time: a call of
// each outcome, and what the status file and the history file say about it.
#include "daemon/call_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "call_flow.h"
#include "channel/call_states.h"
#include "daemon/call_watch.h"
#include "daemon/status_clock.h"
#include "daemon/status_file.h"
#include "gsm/gsm.h"
#include "platform/config_store.h"
#include "status_report.h"

namespace {

// Whole calls run through the daemon on virtual time, and each is then looked up in three places:
// the history in memory, the history file and the status file. The daemon's clock is tied to a
// fixed start, from which the tests work out the times they expect. The last tests need no daemon
// and add records to the history directly, to reach its size limit and to see how its file is
// replaced.
int file_lines(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) ++lines;
    return lines;
}

// In seconds. A fixed value keeps the expected times independent of the host's clock.
constexpr int64_t STARTED = 1800000000;

class CallHistory : public CallFlow {
  protected:
    void SetUp() override {
        // Both settings are made before the daemon comes up. The plan takes an 8 and three more
        // digits, so 8001 is complete at its last key; calls from the VoIP side go out to 5550004.
        setsyscfg("L1_V_DIGIT_MAP", "8xxx|");
        setsyscfg("L1_FW_NUM_TO_PSTN", "5550004");
        bring_up();
        // The times of this test: the daemon's clock reads STARTED now.
        status_clock_anchor(STARTED);
        // Taken with no time moved since the clock was anchored. An advance between the two lines
        // would shift every result of at().
        anchored_ms = now();
    }

    // Turns a loop time into the daemon's clock in whole seconds, rounded down: 2500 ms after the
    // anchor is STARTED + 2. The time must not lie before the anchor, as the unsigned difference
    // would wrap.
    int64_t at(uint64_t ms) const {
        return STARTED + static_cast<int64_t>((ms - anchored_ms) / 1000);
    }
    std::string file(const char *path) const {
        std::ifstream in(root.path(path));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The newest record is at the end. There must be at least one call, or the index would be -1.
    const CallRecord &last() const { return call_history_at(call_history_size() - 1); }
    // A GSM caller answered for dialling dials 8001, which goes to the agent.
    void gsm_caller_dials() {
        gsm_call_rings();
        // Gives the channel time to answer the caller and get ready for the number before the keys
        // come.
        advance(2500);
        gsm_keys("8001");
        forget();
    }
    // A VoIP call dialled out to the configured number, in the connected state.
    void voip_call_dialled(const std::string &caller) {
        voip_call_rings(caller);
        advance(2500);
        forget();
    }

    uint64_t anchored_ms = 0;
};

TEST_F(CallHistory, ACallOfEachOutcomeWithItsTimesNumbersAndReason) {
    // One row is a call to play and the record it must leave. The rows run one after another in
    // the same daemon, so each has to end its call and a changed setting lasts until a row removes
    // it.
    struct Case {
        const char *what;
        std::function<void()> call;
        CallDirection direction;
        const char *gsm_number;
        const char *voip_number;
        bool answered;
        CallOutcome outcome;
        const char *reason;
    };
    const Case cases[] = {
        {"answered, the VoIP side hangs up",
         [this] {
             gsm_caller_dials();
             sim->modem.set_answer("ATA", {"OK"});
             sim->agent.answered(0);
             advance(10000);
             voip_hangs_up();
         },
         CallDirection::GSM_TO_VOIP, GSM_CALLER, "8001", true, CallOutcome::VOIP_HUNG_UP,
         "the VoIP side hung up"},
        {"answered, the GSM side hangs up",
         [this] {
             voip_call_dialled("0123");
             sim->modem.remote_answers();
             // The result is not looked at here: if the VoIP side is never answered, the record
             // has no answer time and the row fails on that.
             until([this] { return channel()->voip_offhook == 1; }, 5000);
             advance(3000);
             sim->modem.remote_hangs_up();
             expect_both_sides_idle();
         },
         CallDirection::VOIP_TO_GSM, "5550004", "0123", true, CallOutcome::GSM_HUNG_UP,
         "the GSM side hung up"},
        {"the VoIP side is busy",
         [this] {
             gsm_caller_dials();
             voip_side_ends("bz");
         },
         CallDirection::GSM_TO_VOIP, GSM_CALLER, "8001", false, CallOutcome::BUSY,
         "the VoIP side is busy"},
        {"nothing dialled in 30 s",
         [this] {
             gsm_call_rings();
             // One second past the 30 s a caller has to dial.
             advance(31000);
         },
         CallDirection::GSM_TO_VOIP, GSM_CALLER, "", false, CallOutcome::NO_ANSWER,
         "no number dialled in time"},
        {"an untrusted caller",
         [this] {
             // No trusted numbers are stored, so this caller is not admitted. The setting is
             // removed at the end of the row, since later rows expect to get further.
             setsyscfg("L1_FW2VOIP_AUTH_MODE", "TRUSTLIST");
             gsm_call_rings("5559999");
             advance(3000);
             expect_both_sides_idle();
             unsetsyscfg("L1_FW2VOIP_AUTH_MODE");
         },
         CallDirection::GSM_TO_VOIP, "5559999", "", false, CallOutcome::REFUSED,
         "caller not admitted"},
        {"a wrong password",
         [this] {
             // The password mode stays set for the next row, which needs it and then removes it.
             // The two rows must keep this order.
             setsyscfg("L1_FW2VOIP_AUTH_MODE", "PASSWD");
             setsyscfg("L1_FW_TO_VOIP_PASSWD", "1234");
             gsm_call_rings();
             advance(2000);
             gsm_keys("9999#");
             advance(3000);
         },
         CallDirection::GSM_TO_VOIP, GSM_CALLER, "", false, CallOutcome::REFUSED,
         "wrong password, or none entered in time"},
        {"the GSM caller hangs up while entering the password",
         [this] {
             gsm_call_rings();
             advance(2000);
             // Without the # the entry is still open when the caller hangs up, so the reason is
             // the hang-up and not a wrong password.
             gsm_keys("12");
             sim->modem.remote_hangs_up();
             expect_both_sides_idle();
             unsetsyscfg("L1_FW2VOIP_AUTH_MODE");
         },
         CallDirection::GSM_TO_VOIP, GSM_CALLER, "", false, CallOutcome::GSM_HUNG_UP,
         "the GSM side hung up before the answer"},
        {"the module does not report its activity",
         [this] {
             // An empty list means that the module gives no answer to the activity request; the
             // advance below outlasts the wait for it.
             sim->modem.set_answer("AT+CPAS", {});
             sim->agent.ringing(0);
             advance(13000);
             sim->modem.clear_answers();
         },
         CallDirection::VOIP_TO_GSM, "", "", false, CallOutcome::FAILED,
         "the GSM module did not report its activity"},
    };
    int calls = 0;
    // Counts by outcome, because some come twice: the second refused call must bring its counter
    // to 2, not 1.
    int counted[CALL_OUTCOMES] = {};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t began = now();
        c.call();
        forget();
        // Exactly one record for each call. An assertion, so that a missing record stops the test
        // before last() would return that of an earlier call.
        ASSERT_EQ(call_history_size(), ++calls);
        const CallRecord &call = last();
        EXPECT_EQ(call.line, 0);
        EXPECT_EQ(call.direction, c.direction);
        EXPECT_STREQ(call.gsm_number, c.gsm_number);
        EXPECT_STREQ(call.voip_number, c.voip_number);
        EXPECT_EQ(call.outcome, c.outcome);
        EXPECT_STREQ(call.reason, c.reason);
        // The moments before and after the call bound its start and end, both converted by at()
        // and so in whole seconds.
        EXPECT_GE(call.start, at(began));
        EXPECT_GE(call.end, call.start);
        EXPECT_LE(call.end, at(now()));
        // An answer time of 0 stands for a call that was never answered.
        EXPECT_EQ(call.answer != 0, c.answered);
        if (c.answered) {
            EXPECT_GT(call.end, call.answer) << "talked for seconds";
        }
        EXPECT_EQ(call_watch_count(c.outcome), ++counted[static_cast<int>(c.outcome)]);
        advance(2000);  // the status file's second
        const std::string status = file(STATUS_FILE_PATH);
        // The two lines are searched as one text, so they must follow each other, and the newline
        // at the end makes sure that the reason has nothing after it.
        EXPECT_NE(status.find(std::string("line0.last_end=") + call_outcome_name(c.outcome) +
                              "\nline0.last_reason=" + c.reason + "\n"),
                  std::string::npos)
            << status;
        EXPECT_NE(status.find("line0.state=idle\n"), std::string::npos) << status;
        forget();
    }
    // The history file: the header and one line per call, oldest first.
    const std::string history = file(CALL_HISTORY_PATH);
    EXPECT_EQ(history, call_history_text());
    EXPECT_EQ(history.rfind(CALL_HISTORY_HEADER, 0), 0u);
    // The search leaves out the columns before the line number, which hold times.
    EXPECT_NE(
        history.find("\t0\tgsm-to-voip\tvoip_hung_up\t5551234\t8001\tthe VoIP side hung up\n"),
        std::string::npos)
        << history;
    // Both numbers are empty here, yet their columns stay: three tabs follow the outcome, so the
    // reason remains in its place.
    EXPECT_NE(history.find("\t0\tvoip-to-gsm\tfailed\t\t\tthe GSM module did not report its "
                           "activity\n"),
              std::string::npos)
        << history;
}

// While a call is up the status file says who is on the line since when; ata-tool reads it.
TEST_F(CallHistory, TheStatusFileShowsTheCallInProgress) {
    gsm_caller_dials();
    // The latest moment at which the call can have begun, kept for comparison with the time the
    // status file gives.
    const int64_t dialled = at(now());
    advance(1500);
    EXPECT_NE(file(STATUS_FILE_PATH).find("line0.state=calling\n"), std::string::npos)
        << "a number sent is no answer yet";
    sim->modem.set_answer("ATA", {"OK"});
    sim->agent.answered(0);
    advance(1500);
    const StatusReport report = read_status_report(at(now()));
    ASSERT_EQ(report.lines.size(), 1u);
    const LineReport &line = report.lines[0];
    EXPECT_EQ(line.state, "connected");
    ASSERT_TRUE(line.call.has_value());
    EXPECT_EQ(line.call->direction, "gsm-to-voip");
    EXPECT_EQ(line.call->gsm_number, GSM_CALLER);
    EXPECT_EQ(line.call->voip_number, "8001");
    // The time shown belongs to the start of the call; counted from the answer, it would be later
    // than the dialling.
    EXPECT_LE(*line.since, dialled);
    EXPECT_EQ(report.module.state, "registered");
    EXPECT_EQ(report.module.port_open, true);
    EXPECT_EQ(report.module.present, true);
    EXPECT_EQ(report.module.restarts, 0);
    voip_hangs_up();
}

// A number from outside cannot break a line of either file.
TEST_F(CallHistory, ControlCharactersInANumberAreShownAsQuestionMarks) {
    // With no trusted number stored the call is refused, so a record is made without the test
    // having to hang up.
    setsyscfg("L1_FW2PSTN_AUTH_MODE", "TRUSTLIST");
    // The literal is split after \x01 because the digits 34 would otherwise be read as part of the
    // hexadecimal escape. The two control characters, 1 and the tab, each become one question
    // mark.
    voip_call_rings(
        "12\x01"
        "34\t5");
    advance(3000);
    ASSERT_EQ(call_history_size(), 1);
    EXPECT_STREQ(last().voip_number, "12?34?5");
    EXPECT_EQ(last().outcome, CallOutcome::REFUSED);
}

// The history keeps the last 100 calls, the oldest dropped first.
class CallHistoryRing : public FreshStateTest {};

TEST_F(CallHistoryRing, TheLast100CallsAreKept) {
    std::filesystem::create_directories(root.path("/tmp"));
    // With a limit of 100 this adds 105 calls that start at 0 to 104. The first five are dropped,
    // so the oldest kept starts at 5 and the newest at 104.
    for (int n = 0; n < CALL_HISTORY_MAX + 5; ++n) {
        CallRecord call{};
        call.start = n;
        call.direction = CallDirection::GSM_TO_VOIP;
        call.reason = "r";
        call_history_add(call);
    }
    ASSERT_EQ(call_history_size(), CALL_HISTORY_MAX);
    EXPECT_EQ(call_history_at(0).start, 5);
    EXPECT_EQ(call_history_at(CALL_HISTORY_MAX - 1).start, CALL_HISTORY_MAX + 4);
    EXPECT_EQ(file_lines(root.path(CALL_HISTORY_PATH)), CALL_HISTORY_MAX + 1) << "and the header";
}

// The history lives in the board's world-writable "/tmp" too: a link planted there under its
// name, or under a name its writer might use beside it, is not written through.
TEST_F(CallHistoryRing, SymbolicLinksPlantedInTmpAreNotFollowed) {
    std::filesystem::create_directories(root.path("/tmp"));
    const std::string victim = root.path("/etc/passwd");
    root.write_file("/etc/passwd", "root:x:0:0\n");
    // The file's own name and two names that a writer could use for a temporary file all lead to
    // the victim.
    for (const char *name : {"/tmp/ata.calls", "/tmp/ata.calls.new", "/tmp/ata.calls.tmp"})
        std::filesystem::create_symlink(victim, root.path(name));
    CallRecord call{};
    call.reason = "r";
    call_history_add(call);
    // The link itself must have given way to a regular file, which then holds the header and the
    // one call.
    EXPECT_FALSE(std::filesystem::is_symlink(root.path(CALL_HISTORY_PATH)));
    EXPECT_EQ(file_lines(root.path(CALL_HISTORY_PATH)), 2);
    // The victim is compared by length and by content, so that neither an appended line nor an
    // overwritten one goes unseen.
    EXPECT_EQ(file_lines(victim), 1);
    std::ifstream in(victim);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "root:x:0:0");
}

}  // namespace
