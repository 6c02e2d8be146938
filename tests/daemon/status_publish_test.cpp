// The daemon's status file: what it holds, and when it is written (only after a change, at
// most once a second, whole, never from a timer of its own while nothing changes).
#include "daemon/status_publish.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/coordinator.h"
#include "daemon/status_clock.h"
#include "daemon/status_file.h"
#include "daemon/status_snapshot.h"
#include "group/group_state.h"
#include "platform/event_loop.h"
#include "sms/sms_client.h"
#include "status_report.h"
#include "support/fresh_process_state.h"

namespace {

// Fills the tables below, which need at least one handler. The tests change the lines directly and
// send them no events.
int ignore(LineChannel *, const char *, const char *) {
    return 0;
}

// A table ends at the pair of nulls. The name shown in the status file is the text given to
// ata_load_state(), not something taken from the table.
const EventBinding<LineChannel> still_state[] = {{"Nothing", ignore}, {nullptr, nullptr}};
const EventBinding<LineChannel> talking_state[] = {{"Nothing", ignore}, {nullptr, nullptr}};

class StatusPublishTest : public FreshStateTest {
  protected:
    StatusPublishTest() {
        status_clock_anchor(1800000000);
        std::filesystem::create_directories(root.path("/tmp"));
        for (int index : {0, 2}) {
            LineChannel &line = lines[index];
            line.line = index;
            ata_state_machine_init(&line.sm);
            ata_load_state(&line, "STILL STATE", still_state, -1, 0, nullptr);
            register_channel(index, &line);
        }
    }
    ~StatusPublishTest() override {
        status_publish_reset_for_tests();
        for (LineChannel &line : lines) ata_state_machine_release(&line.sm);
    }

    std::string file() const {
        std::ifstream in(root.path(STATUS_FILE_PATH));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool file_holds(const std::string &line) const {
        return file().find(line + "\n") != std::string::npos;
    }
    // One turn of the loop after a change made by the test, as if a callback had made it.
    // A turn of the loop in which a callback ran, as every change of the daemon comes from one.
    static void turn() {
        TimerHandle callback = create_timer(0, nullptr, [](void *) {});
        start_timer(callback, 1);
        loop_advance(0);
        destroy_timer(callback);
    }

    LineChannel lines[3]{};
};

TEST_F(StatusPublishTest, TheLoopsFirstTurnWritesEveryLineAndTheModule) {
    lines[2].hook_state = 1;
    lines[2].login = 1;
    status_publish_start();
    EXPECT_FALSE(std::filesystem::exists(root.path(STATUS_FILE_PATH)));
    turn();
    EXPECT_EQ(status_publish_writes(), 1);
    const std::string text = file();
    EXPECT_EQ(text.rfind("pid=" + std::to_string(getpid()) + "\nstarted=1800000000\nlines=2\n", 0),
              0u)
        << text;
    EXPECT_NE(text.find("line0.state=STILL STATE\nline0.machine=STILL STATE\nline0.hook=0\n"
                        "line0.agent=0\nline0.login=0\nline0.ringing=0\nline0.since=0\n"
                        "line0.direction=\nline0.gsm_number=\nline0.voip_number=\n"
                        "line0.last_end=\nline0.last_reason=\n"
                        "line2.state=STILL STATE\nline2.machine=STILL STATE\nline2.hook=1\n"
                        "line2.agent=0\nline2.login=1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("gsm.port=0\ngsm.present=0\ngsm.state=no module\ngsm.machine=\n"),
              std::string::npos)
        << text;
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(root.path("/tmp"))) {
        EXPECT_EQ(entry.path().filename(), "ata.status") << "left beside the file";
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// "/tmp" is writable by every local user: names prepared there as symbolic links to a file of
// root's are never written through.
TEST_F(StatusPublishTest, SymbolicLinksPlantedInTmpAreNotFollowed) {
    const std::string victim = root.path("/etc/shadow");
    root.write_file("/etc/shadow", "root:secret\n");
    for (const char *name : {"/tmp/ata.status.new", "/tmp/ata.status.tmp"})
        std::filesystem::create_symlink(victim, root.path(name));
    status_publish_start();
    turn();
    EXPECT_EQ(status_publish_writes(), 1);
    std::ifstream in(victim);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "root:secret\n");
    EXPECT_TRUE(file_holds("lines=2"));

    // A link put in place of the file itself is replaced, not written through.
    std::filesystem::remove(root.path(STATUS_FILE_PATH));
    std::filesystem::create_symlink(victim, root.path(STATUS_FILE_PATH));
    loop_advance(2000);
    lines[0].hook_state = 1;
    turn();
    EXPECT_EQ(status_publish_writes(), 2);
    EXPECT_FALSE(std::filesystem::is_symlink(root.path(STATUS_FILE_PATH)));
    std::ifstream again(victim);
    std::ostringstream kept;
    kept << again.rdbuf();
    EXPECT_EQ(kept.str(), "root:secret\n");
    EXPECT_EQ(std::filesystem::status(root.path(STATUS_FILE_PATH)).permissions(),
              std::filesystem::perms(0644));
}

TEST_F(StatusPublishTest, NothingChangedNothingWrittenAndNoTimerRuns) {
    status_publish_start();
    turn();
    // Nearly 100 seconds pass in steps, many times the one-second limit, and still there is only
    // the first write.
    for (int i = 0; i < 100; ++i) loop_advance(997);
    EXPECT_EQ(status_publish_writes(), 1);
    // UINT64_MAX means that the loop has no timer waiting.
    EXPECT_EQ(loop_next_deadline_ms(), UINT64_MAX);
}

TEST_F(StatusPublishTest, AChangeIsWrittenAtOnceOrWhenItsSecondIsOver) {
    status_publish_start();
    turn();
    // Times count from the first write at 0 ms. The change at 5000 ms is written at once, which
    // makes 6000 ms the earliest time for the next write.
    loop_advance(5000);
    lines[0].hook_state = 1;
    turn();
    EXPECT_EQ(status_publish_writes(), 2) << "more than a second after the last write";
    EXPECT_TRUE(file_holds("line0.hook=1"));

    loop_advance(300);
    // This change comes at 5300 ms, too soon after the write at 5000 ms, so it has to wait.
    ata_load_state(&lines[0], "TALKING STATE", talking_state, -1, 0, nullptr);
    turn();
    loop_advance(399);
    // At 5699 ms a second change joins the one already waiting. It must not push the write back:
    // that stays due at 6000 ms, not 6699 ms.
    ata_load_state(&lines[2], "TALKING STATE", talking_state, -1, 0, nullptr);
    loop_advance(300);  // 5999 ms
    EXPECT_EQ(status_publish_writes(), 2);
    EXPECT_TRUE(file_holds("line0.state=STILL STATE"));
    loop_advance(1);  // 6000 ms: one write with both changes
    EXPECT_EQ(status_publish_writes(), 3);
    EXPECT_TRUE(file_holds("line0.state=TALKING STATE"));
    EXPECT_TRUE(file_holds("line2.state=TALKING STATE"));
    EXPECT_EQ(loop_next_deadline_ms(), UINT64_MAX);
}

TEST_F(StatusPublishTest, AChangeUndoneWithinTheSecondWritesNothing) {
    status_publish_start();
    turn();
    loop_advance(100);
    lines[0].voip_offhook = 1;
    turn();
    loop_advance(200);
    // At 300 ms the line is again as the file shows it. The first change, at 100 ms, could not be
    // written before 1000 ms, and by then nothing differs from the last write.
    lines[0].voip_offhook = 0;
    turn();
    loop_advance(5000);
    EXPECT_EQ(status_publish_writes(), 1);
}

TEST_F(StatusPublishTest, StopRemovesTheFileAndWritesNoMore) {
    status_publish_start();
    turn();
    ASSERT_TRUE(std::filesystem::exists(root.path(STATUS_FILE_PATH)));
    status_publish_stop();
    EXPECT_FALSE(std::filesystem::exists(root.path(STATUS_FILE_PATH)));
    lines[0].hook_state = 1;
    // Five seconds is well past the one-second limit, so a write still waiting or started by the
    // change would have shown up.
    loop_advance(5000);
    EXPECT_FALSE(std::filesystem::exists(root.path(STATUS_FILE_PATH)));
    EXPECT_EQ(status_publish_writes(), 1);
}

// A folder that cannot be written gives one log line, and is tried again at the next change,
// never on a timer of its own.
TEST_F(StatusPublishTest, AnUnwritableFolderIsLoggedOnceAndTriedAtTheNextChange) {
    // The constructor made this folder. Without it the file cannot be created, so the first try
    // fails.
    std::filesystem::remove_all(root.path("/tmp"));
    status_publish_start();
    turn();
    EXPECT_TRUE(log.contains(2, "FAILED: status file"));
    // A second change while the folder is still missing. Whatever comes of it must add no log
    // line, so the count below stays at one.
    lines[0].hook_state = 1;
    turn();
    loop_advance(3000);
    EXPECT_EQ(loop_next_deadline_ms(), UINT64_MAX);
    int failures = 0;
    for (const LoggedLine &line : log.lines())
        failures += line.message.find("FAILED: status file") != std::string::npos ? 1 : 0;
    EXPECT_EQ(failures, 1);
    // Failed tries are not counted as writes.
    EXPECT_EQ(status_publish_writes(), 0);

    std::filesystem::create_directories(root.path("/tmp"));
    // This puts back the value from the first failed try. It still counts as a change, and with
    // the folder there again it leads to the first successful write.
    lines[0].hook_state = 0;
    turn();
    EXPECT_EQ(status_publish_writes(), 1);
    EXPECT_TRUE(file_holds("line0.hook=0"));
}

TEST_F(StatusPublishTest, SnapshotTakesTheGroupAndSmsLinks) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(45001);
    inet_pton(AF_INET, "192.0.2.1", &server.sin_addr);
    GroupState &group = group_state();
    group.clients.push_back(nullptr);  // a client exists; the snapshot reads no client
    group.svr_addr = &server;
    SmsClient client{};
    SmsSendRecord first{};
    SmsSendRecord second{};
    first.next = &second;
    client.records = &first;
    client.busy = 1;
    client.server = server;
    client.server.sin_port = htons(9000);
    sms_client = &client;

    const DaemonSnapshot snapshot = take_snapshot();
    group = GroupState{};
    sms_client = nullptr;
    EXPECT_EQ(snapshot.group_mode, GroupMode::CLIENT);
    char text[STATUS_FILE_MAX];
    format_snapshot(snapshot, 7, text, sizeof text);
    EXPECT_NE(
        std::string(text).find("group.mode=client\ngroup.members=0\ngroup.forwarded=\n"
                               "group.server=192.0.2.1:45001\n"
                               "sms.server=192.0.2.1:9000\nsms.heard=0\nsms.sends=2\nsms.busy=1\n"),
        std::string::npos)
        << text;
}

// What the daemon writes is what ata-tool status reads.
TEST_F(StatusPublishTest, TheToolReadsWhatTheDaemonWrote) {
    lines[2].hook_state = 1;
    lines[2].voip_offhook = 1;
    lines[2].login = 1;
    ata_load_state(&lines[2], "TALKING STATE", talking_state, -1, 0, nullptr);
    status_publish_start();
    turn();
    const StatusReport report = read_status_report(1800000060);
    EXPECT_TRUE(report.running);
    EXPECT_EQ(report.pid, static_cast<int>(getpid()));
    EXPECT_EQ(report.started, 1800000000);
    ASSERT_EQ(report.lines.size(), 2u);
    EXPECT_EQ(report.lines[0].line, 0);
    EXPECT_EQ(report.lines[0].state, "STILL STATE");
    EXPECT_EQ(report.lines[0].off_hook, false);
    EXPECT_EQ(report.lines[0].agent_logged_in, false);
    EXPECT_EQ(report.lines[1].line, 2);
    EXPECT_EQ(report.lines[1].state, "TALKING STATE");
    EXPECT_EQ(report.lines[1].off_hook, true);
    EXPECT_EQ(report.lines[1].agent_off_hook, true);
    EXPECT_EQ(report.lines[1].agent_logged_in, true);
    EXPECT_EQ(report.module.port_open, false);
    EXPECT_EQ(report.module.state, "no module");
    EXPECT_EQ(report.group.role, "off");
    EXPECT_EQ(report.sms.state, "off");
    EXPECT_EQ(report.counts.calls.at("busy"), 0);
    EXPECT_EQ(status_exit(report), STATUS_RUNNING);
    status_publish_stop();
    EXPECT_FALSE(read_status_report(0).running);
}

TEST(StatusSnapshotText, EveryValueOnItsLineAndCutToTheBuffer) {
    DaemonSnapshot s{};
    s.started = 1800000000;
    s.lines = 1;
    LineSnapshot &line = s.line[7];
    line.present = true;
    line.words = "connected";
    line.machine = "FXO CALLING STATE";
    line.hook = line.agent = line.login = 1;
    line.in_call = true;
    line.since = 1800000100;
    line.call.direction = CallDirection::GSM_TO_VOIP;
    std::snprintf(line.call.gsm_number, sizeof line.call.gsm_number, "+4930123");
    std::snprintf(line.call.voip_number, sizeof line.call.voip_number, "100");
    s.gsm = GsmSnapshot{true, true, "registered", "GSM IN CALL STATE", 1, 2, 1800000050};
    s.group_mode = GroupMode::SERVER;
    s.members = 1;
    std::snprintf(s.member[0].number, sizeof s.member[0].number, "+4912345");
    s.member[0].state = 1;
    s.member[0].forward_target = 1;
    std::snprintf(s.forwarded, sizeof s.forwarded, "+4912345");
    s.counts.calls[static_cast<int>(CallOutcome::BUSY)] = 3;
    s.counts.sms_received = 4;
    s.counts.strangers = 5;
    const std::string expected =
        "pid=42\nstarted=1800000000\nlines=1\n"
        "line7.state=connected\nline7.machine=FXO CALLING STATE\nline7.hook=1\nline7.agent=1\n"
        "line7.login=1\nline7.ringing=0\nline7.since=1800000100\n"
        "line7.direction=gsm-to-voip\nline7.gsm_number=+4930123\nline7.voip_number=100\n"
        "line7.last_end=\nline7.last_reason=\n"
        "gsm.port=1\ngsm.present=1\ngsm.state=registered\ngsm.machine=GSM IN CALL STATE\n"
        "gsm.login=1\ngsm.started=1800000050\ngsm.restarts=2\n"
        "group.mode=server\ngroup.members=1\ngroup.member0.number=+4912345\n"
        "group.member0.state=1\ngroup.member0.forward=1\ngroup.forwarded=+4912345\n"
        "group.server=\n"
        "sms.server=\nsms.heard=0\nsms.sends=0\nsms.busy=0\n"
        "count.calls.gsm_hung_up=0\ncount.calls.voip_hung_up=0\ncount.calls.busy=3\n"
        "count.calls.no_answer=0\ncount.calls.refused=0\ncount.calls.failed=0\n"
        "count.sms.received=4\ncount.sms.sent=0\ncount.sms.failed=0\n"
        "count.refused.strangers=5\ncount.refused.malformed=0\n";
    char text[STATUS_FILE_MAX];
    EXPECT_EQ(format_snapshot(s, 42, text, sizeof text), expected.size());
    EXPECT_EQ(text, expected);
    char small[20];
    EXPECT_EQ(format_snapshot(s, 42, small, sizeof small), sizeof small - 1);
    EXPECT_EQ(std::string(small), expected.substr(0, sizeof small - 1));
}

}  // namespace

namespace {

// The cache formats again only what changed, and its text is always the whole text.
TEST(StatusTextCacheTest, EveryTextEqualsTheWholeFormatting) {
    DaemonSnapshot s{};
    s.lines = 2;
    for (int index : {0, 5}) {
        s.line[index].present = true;
        s.line[index].words = "idle";
    }
    StatusTextCache cache;
    const std::vector<std::function<void(DaemonSnapshot &)>> changes = {
        [](DaemonSnapshot &) {},
        [](DaemonSnapshot &c) { c.line[5].words = "connected"; },
        [](DaemonSnapshot &c) {
            c.line[0].in_call = true;
            std::snprintf(c.line[0].call.gsm_number, sizeof c.line[0].call.gsm_number, "555");
        },
        [](DaemonSnapshot &c) { c.counts.calls[1] = 7; },
        [](DaemonSnapshot &c) {
            c.members = 1;
            std::snprintf(c.member[0].number, sizeof c.member[0].number, "+49");
        },
        [](DaemonSnapshot &c) { c.member[0].state = 1; },
        [](DaemonSnapshot &c) { c.line[5].present = false; },
    };
    for (size_t step = 0; step < changes.size(); ++step) {
        SCOPED_TRACE(step);
        changes[step](s);
        char whole[STATUS_FILE_MAX];
        char cached[STATUS_FILE_MAX];
        const size_t length = format_snapshot(s, 9, whole, sizeof whole);
        EXPECT_EQ(cache.format(s, 9, cached, sizeof cached), length);
        EXPECT_STREQ(cached, whole);
    }
}

}  // namespace
