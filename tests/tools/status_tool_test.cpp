// ata-tool status against prepared roots: the store's published keys and a status file as the
// daemon writes it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/config_store.h"
#include "status_report.h"
#include "support/temp_root.h"
#include "tool_run.h"

namespace {

// Runs ata-tool status against a temporary root that each test fills with store keys and a status
// file, then compares the text and JSON output. The helpers set up the two sources: store() writes
// configuration and published values, status_file() writes what a daemon would leave, headed by
// its process id. That id decides whether the rest of the file counts, so tests use their own id
// for a running daemon and gone_pid() for a dead one. A last test covers parse_status_file()
// alone.
class StatusToolTest : public ::testing::Test {
  protected:
    ToolRun status(std::vector<std::string> args) {
        // The test writes its keys in the same process the command runs in, so the store is closed
        // first and the command starts without the test's open one.
        syscfg_close();
        // Goes in front of the test's own arguments, so every run through this helper stays inside
        // the temporary root.
        args.insert(args.begin(), {"--root", root.dir()});
        return run_tool(status_command, "status", std::move(args));
    }
    void store(const std::vector<std::pair<const char *, const char *>> &keys) {
        // ASSERT_EQ leaves only this helper when a key cannot be stored; the test that called it
        // runs on, already marked as failed.
        for (const auto &[key, value] : keys) ASSERT_EQ(setsyscfg(key, value), 0) << key;
    }
    void status_file(int pid, const std::string &rest) {
        root.write_file("/tmp/ata.status", "pid=" + std::to_string(pid) + "\n" + rest);
    }
    // A gateway in the middle of a call on line 1, a group client and an SMS server.
    void busy_gateway() {
        // The quotes in the operator's name are there for the JSON test, which needs a value that
        // has to be escaped.
        store({{"STATUS_LINE0", "LOGIN"},
               {"STATUS_LINE1", "LOGIN"},
               {"GSM_STATUS", "LOGIN"},
               {"GSM_SIGNAL", "23"},
               {"GSM_CUR_OPER", "Operator \"One\""},
               {"GSM_SIM", "INSERTED"},
               {"GSM_MODULE", "SIMCOM_SIM800"},
               {"WD_TIMER", "1000"},
               {"GROUP_MODE", "CLI"},
               {"SMS_SERVER", "192.0.2.7"},
               {"SMS_PORT", "9000"}});
        // The test's own process id belongs to a live process, so the command takes the daemon as
        // running and uses the values below.
        status_file(getpid(),
                    "lines=2\n"
                    "line0.state=FXO IDLE STATE\nline0.hook=0\nline0.agent=0\nline0.login=1\n"
                    "line0.ringing=0\n"
                    "line1.state=FXO CALLING STATE\nline1.hook=1\nline1.agent=1\nline1.login=1\n"
                    "line1.ringing=1\n"
                    "gsm.state=GSM IN CALL STATE\ngsm.login=1\ngsm.queue=3\n"
                    "group.mode=client\ngroup.members=0\ngroup.forwarded=\n"
                    "group.server=192.0.2.1:45001\n"
                    "sms.server=192.0.2.7:9000\nsms.sends=2\nsms.busy=1\n");
    }
    // A process id that no process has now.
    static int gone_pid() {
        const pid_t child = fork();
        // _exit() ends the child without the exit handlers and stream buffers it inherited from
        // the test program.
        if (child == 0) _exit(0);
        int status = 0;
        // Until it is waited for, an ended child keeps its process id, and a check for the process
        // would still find it.
        waitpid(child, &status, 0);
        return child;
    }

    // GoogleTest builds a new fixture object for each test, so no keys or files carry over from
    // one test to another.
    TempRoot root;
};

TEST_F(StatusToolTest, TextShowsTheStoreAndTheDaemonsOwnState) {
    busy_gateway();
    const ToolRun run = status({});
    ASSERT_EQ(run.status, 0) << run.err;
    // Compares the whole report, so column widths count too. Hook and agent values of 1 read "off
    // hook", line1.ringing adds "(GSM ringing)" behind the state, and sms.busy adds "one at the
    // module".
    EXPECT_EQ(run.out, "ata status under " + root.dir() +
                           "\n"
                           "daemon          running, pid " +
                           std::to_string(getpid()) +
                           "\n"
                           "lines\n"
                           "  line  login    hook      agent     call state\n"
                           "  0     LOGIN    on hook   on hook   FXO IDLE STATE\n"
                           "  1     LOGIN    off hook  off hook  FXO CALLING STATE (GSM ringing)\n"
                           "GSM module\n"
                           "  state         GSM IN CALL STATE\n"
                           "  registration  LOGIN\n"
                           "  signal        23\n"
                           "  operator      Operator \"One\"\n"
                           "  SIM           INSERTED\n"
                           "  model         SIMCOM_SIM800\n"
                           "  AT queue      3 waiting\n"
                           "links\n"
                           "  group         client, server 192.0.2.1:45001\n"
                           "  SMS server    192.0.2.7:9000, 2 messages being sent, one at the "
                           "module\n"
                           "watchdog        1000\n");
}

TEST_F(StatusToolTest, JsonIsOneObjectWithTheSameValues) {
    busy_gateway();
    const ToolRun run = status({"--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Values from the store stay strings, such as the signal "23", while the daemon's counters and
    // flags become numbers and booleans: gsm.queue=3 gives 3 and line1.hook=1 gives true. The
    // empty group.forwarded turns into null.
    EXPECT_EQ(run.out,
              "{\"root\":\"" + root.dir() +
                  "\",\"daemon\":{\"running\":true,\"pid\":" + std::to_string(getpid()) +
                  "},\"lines\":["
                  "{\"line\":0,\"login\":\"LOGIN\",\"off_hook\":false,\"agent_off_hook\":false,"
                  "\"state\":\"FXO IDLE STATE\",\"ringing\":false},"
                  "{\"line\":1,\"login\":\"LOGIN\",\"off_hook\":true,\"agent_off_hook\":true,"
                  "\"state\":\"FXO CALLING STATE\",\"ringing\":true}],"
                  "\"gsm\":{\"state\":\"GSM IN CALL STATE\",\"registration\":\"LOGIN\","
                  "\"signal\":\"23\",\"operator\":\"Operator \\\"One\\\"\",\"sim\":\"INSERTED\","
                  "\"model\":\"SIMCOM_SIM800\",\"at_queue\":3},"
                  "\"links\":{\"group\":{\"configured\":\"CLI\",\"mode\":\"client\","
                  "\"members\":0,\"forwarded_to\":null,\"server\":\"192.0.2.1:45001\"},"
                  "\"sms\":{\"configured\":\"192.0.2.7:9000\",\"server\":\"192.0.2.7:9000\","
                  "\"sends\":2,\"busy\":true}},"
                  "\"watchdog\":\"1000\"}\n");
}

// Without a daemon only the store speaks: the configured lines, the last published values.
TEST_F(StatusToolTest, WithoutADaemonTheStoreAloneIsShown) {
    struct Case {
        const char *what;
        bool stale_file;
    };
    // Both passes use the same root, so the case without a file has to come first; the second pass
    // then leaves one behind.
    for (const Case c : {Case{"no status file", false}, Case{"a file left behind", true}}) {
        SCOPED_TRACE(c.what);
        store({{"TELPORT", "2"}, {"STATUS_LINE1", "DOWN"}, {"GSM_STATUS", "LOGOUT"}});
        const int pid = gone_pid();
        if (c.stale_file) {
            // Each value here contradicts the store or fills a gap in it: one line instead of two,
            // a call state, a queue of 9. If any of them showed up, the dead daemon's file would
            // have been used.
            status_file(pid, "lines=1\nline0.state=FXO CALLING STATE\nline0.hook=1\ngsm.queue=9\n");
        }
        const ToolRun run = status({"--json"});
        ASSERT_EQ(run.status, 0) << run.err;
        // The process id is still reported for a file left behind, so the user can tell that case
        // from a daemon that never wrote one.
        const std::string daemon = c.stale_file
                                       ? "{\"running\":false,\"pid\":" + std::to_string(pid) + "}"
                                       : "{\"running\":false,\"pid\":null}";
        EXPECT_NE(run.out.find("\"daemon\":" + daemon), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\"lines\":[{\"line\":0,\"login\":null,\"off_hook\":null,"
                               "\"agent_off_hook\":null,\"state\":null,\"ringing\":null},"
                               "{\"line\":1,\"login\":\"DOWN\","),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("\"registration\":\"LOGOUT\""), std::string::npos);
        EXPECT_NE(run.out.find("\"at_queue\":null"), std::string::npos);
        const ToolRun text = status({});
        EXPECT_NE(text.out.find(c.stale_file ? "daemon          not running (status file of pid " +
                                                   std::to_string(pid) + " left)\n"
                                             : "daemon          not running\n"),
                  std::string::npos)
            << text.out;
        // Text shows a dash where JSON has null; the login alone comes from the store.
        EXPECT_NE(text.out.find("  1     DOWN     -         -         -\n"), std::string::npos)
            << text.out;
    }
}

TEST_F(StatusToolTest, ReadingChangesNothingUnderTheRoot) {
    const ToolRun run = status({});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("  group         off\n  SMS server    off\n"), std::string::npos);
    // The root starts without a store, and reading the status must not create the database as a
    // side effect.
    EXPECT_FALSE(std::filesystem::exists(root.path("/etc/syscfg/syscfg.db")));
}

TEST_F(StatusToolTest, MalformedStatusLinesAreLeftOut) {
    // The good state line among the bad ones shows that a malformed line costs only its own value.
    // A hook value must be 0 or 1, so 7 gives null, and so does a queue length that is negative.
    status_file(getpid(),
                "lines=1\nno equals sign\n=empty key\nline0.state=FXO IDLE STATE\n"
                "line0.hook=7\ngsm.queue=x\ngsm.queue=-4\n");
    const ToolRun run = status({"--json"});
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\"off_hook\":null,\"agent_off_hook\":null,"
                           "\"state\":\"FXO IDLE STATE\""),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"at_queue\":null"), std::string::npos) << run.out;
}

TEST_F(StatusToolTest, UsageAndRootErrors) {
    // These runs call the command directly, because status() would put a valid --root in front.
    EXPECT_EQ(run_tool(status_command, "status", {"--root"}).status, 2);
    EXPECT_EQ(run_tool(status_command, "status", {"--yaml"}).status, 2);
    const ToolRun help = run_tool(status_command, "status", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: ata-tool status"), std::string::npos);
    // A root that does not exist is a failure at run time with status 1, apart from the 2 for a
    // wrong command line, and the message names the folder.
    const ToolRun missing =
        run_tool(status_command, "status", {"--root", root.dir() + "/no-such-folder"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no-such-folder"), std::string::npos);
}

TEST(StatusFileText, KeysAndValuesSplitAtTheFirstEquals) {
    // "b=x=y" keeps its second equals sign in the value, and "c=" is kept with an empty one. The
    // blank line, "d" without an equals sign and "=e" without a key are dropped. The later a=2
    // replaces a=1, and counts although no newline follows it.
    const auto values = parse_status_file("a=1\nb=x=y\n\nc=\nd\n=e\na=2");
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"a", "2"}, {"b", "x=y"}, {"c", ""}}));
}

}  // namespace
