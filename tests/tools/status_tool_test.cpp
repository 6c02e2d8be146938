// ata-tool status against prepared roots: the store's published keys and a status file as the
// daemon writes it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/config_store.h"
#include "status_report.h"
#include "support/temp_root.h"
#include "tool_run.h"

namespace {

std::string read_text(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string replaced(std::string text, const std::string &mark, const std::string &value) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
        text.replace(at, mark.size(), value);
    return text;
}

const std::string GOLDEN_STATUS = std::string(ATA_TEST_GOLDEN_DIR) + "/status.json";
const std::string TOOL_MAN_PAGE = std::string(ATA_SOURCE_DIR) + "/packaging/man/ata-tool.1";

class StatusToolTest : public ::testing::Test {
  protected:
    ToolRun status(std::vector<std::string> args) {
        syscfg_close();
        args.insert(args.begin(), {"--root", root.dir()});
        return run_tool(status_command, "status", std::move(args));
    }
    void store(const std::vector<std::pair<const char *, const char *>> &keys) {
        for (const auto &[key, value] : keys) ASSERT_EQ(setsyscfg(key, value), 0) << key;
    }
    void status_file(int pid, const std::string &rest) {
        root.write_file("/tmp/ata.status", "pid=" + std::to_string(pid) + "\n" + rest);
    }
    // A group server in the middle of a call on line 1 (the last call of line 0 was busy),
    // its module registered, the SMS server client registered.
    void busy_gateway() {
        store({{"STATUS_LINE0", "LOGIN"},
               {"STATUS_LINE1", "LOGIN"},
               {"GSM_STATUS", "LOGIN"},
               {"GSM_SIGNAL", " 23"},
               {"GSM_CUR_OPER", "Operator \"One\""},
               {"GSM_OPER_C", "2"},
               {"GSM_OPER1", "Other"},
               {"GSM_OPER_CODE1", "26202"},
               {"GSM_OPER2", "Operator \"One\""},
               {"GSM_OPER_CODE2", "26201"},
               {"GSM_SIM", "INSERTED"},
               {"GSM_MODULE", "SIMCOM_S100\r"},
               {"WD_TIMER", "1000"},
               {"GROUP_MODE", "SVR"},
               {"SMS_SERVER", "192.0.2.7"},
               {"SMS_PORT", "9000"}});
        status_file(getpid(),
                    "started=1800000000\nlines=2\n"
                    "line0.state=idle\nline0.machine=FXO IDLE STATE\nline0.hook=0\n"
                    "line0.agent=0\nline0.login=1\nline0.ringing=0\nline0.since=1800000300\n"
                    "line0.direction=\nline0.gsm_number=\nline0.voip_number=\n"
                    "line0.last_end=busy\nline0.last_reason=the VoIP side is busy\n"
                    "line1.state=connected\nline1.machine=FXO CALLING STATE\nline1.hook=1\n"
                    "line1.agent=1\nline1.login=1\nline1.ringing=0\nline1.since=1800000500\n"
                    "line1.direction=gsm-to-voip\nline1.gsm_number=+4930123\n"
                    "line1.voip_number=100\nline1.last_end=\nline1.last_reason=\n"
                    "gsm.port=1\ngsm.present=1\ngsm.state=registered\n"
                    "gsm.machine=GSM IN CALL STATE\ngsm.login=1\ngsm.started=1800000010\n"
                    "gsm.restarts=1\n"
                    "group.mode=server\ngroup.members=2\ngroup.member0.number=+4911\n"
                    "group.member0.state=0\ngroup.member0.forward=1\n"
                    "group.member1.number=+4922\ngroup.member1.state=1\n"
                    "group.member1.forward=0\ngroup.forwarded=+4911\ngroup.server=\n"
                    "sms.server=192.0.2.7:9000\nsms.heard=1\nsms.sends=2\nsms.busy=1\n"
                    "count.calls.gsm_hung_up=4\ncount.calls.voip_hung_up=3\n"
                    "count.calls.busy=1\ncount.calls.no_answer=0\ncount.calls.refused=2\n"
                    "count.calls.failed=0\ncount.sms.received=5\ncount.sms.sent=6\n"
                    "count.sms.failed=1\ncount.refused.strangers=7\n"
                    "count.refused.malformed=8\n");
    }
    // A process id that no process has now.
    static int gone_pid() {
        const pid_t child = fork();
        if (child == 0) _exit(0);
        int status = 0;
        waitpid(child, &status, 0);
        return child;
    }

    // GoogleTest builds a new fixture object for each test, so no keys or files carry over from
    // one test to another.
    TempRoot root;
};

TEST_F(StatusToolTest, JsonIsTheGoldenObject) {
    busy_gateway();
    const ToolRun run = status({"--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string golden = replaced(replaced(read_text(GOLDEN_STATUS), "@ROOT@", root.dir()),
                                        "@PID@", std::to_string(getpid()));
    EXPECT_EQ(run.out, golden);
}

// The words set in bold in a manual page (".B", ".BR", ".RB" lines), hyphens unescaped.
std::set<std::string> bold_words(const std::string &page) {
    std::set<std::string> words;
    std::istringstream lines(page);
    std::string line;
    const std::regex word("[A-Za-z_][A-Za-z0-9_]*");
    while (std::getline(lines, line)) {
        if (line.rfind(".B ", 0) != 0 && line.rfind(".BR ", 0) != 0 && line.rfind(".RB ", 0) != 0)
            continue;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), word);
             it != std::sregex_iterator(); ++it)
            words.insert(it->str());
    }
    return words;
}

// Every member name of the JSON object is documented in ata-tool(1).
TEST_F(StatusToolTest, TheManualPageListsEveryJsonMember) {
    const std::set<std::string> documented = bold_words(read_text(TOOL_MAN_PAGE));
    const std::string golden = read_text(GOLDEN_STATUS);
    const std::regex member("\"([a-z_]+)\":");
    int names = 0;
    for (auto it = std::sregex_iterator(golden.begin(), golden.end(), member);
         it != std::sregex_iterator(); ++it, ++names)
        EXPECT_EQ(documented.count((*it)[1]), 1u) << (*it)[1] << " is not listed";
    EXPECT_GT(names, 40);
}

TEST_F(StatusToolTest, TextAnswersWhoIsOnWhichLineAndHowWellTheModuleIsRegistered) {
    busy_gateway();
    ASSERT_EQ(status({}).status, 0);
    // The text at a known moment, 10 minutes after the daemon's start.
    const std::string text = status_text(read_status_report(1800000600));
    for (const char *expected : {
             "daemon          running, pid ",
             ", since 2027-01-15 08:00:00 (10 min ago)\n",
             "GSM module      registered\n",
             "  serial port   open, the module answers\n",
             "  signal        23 (-67 dBm, 74 %)\n",
             "  operator      Operator \"One\" (26201)\n",
             "  SIM           inserted\n",
             "  model         SIMCOM_S100\n",
             "  powered up    2027-01-15 08:00:10 (9 min 50 s ago); restarts since the start: 1\n",
             "  0     idle                   2027-01-15 08:05:00  logged in   last call: the VoIP "
             "side is busy\n",
             "  1     connected              2027-01-15 08:08:20  logged in   GSM +4930123 -> "
             "VoIP 100\n",
             "  group         server, 2 members\n",
             "    member      +4911, idle, forward target\n",
             "    member      +4922, in use\n",
             "  SMS server    registered with 192.0.2.7:9000, 2 messages being sent, one at the "
             "module\n",
             "  calls         1 busy, 0 failed, 4 gsm_hung_up, 0 no_answer, 2 refused, 3 "
             "voip_hung_up\n",
             "  SMS           5 received, 6 sent, 1 failed\n",
             "  refused       7 datagrams from strangers, 8 malformed\n",
             "watchdog        1000 ms\n",
         })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

// Without a daemon only the store speaks (the configured lines, the last published values),
// and the exit status says so as an init script's status does.
TEST_F(StatusToolTest, WithoutADaemonTheExitStatusAndTheTextSaySo) {
    struct Case {
        const char *what;
        const char *file;  // null: none
        int exit;
        const char *daemon_json;
        const char *daemon_text;
    };
    const int pid = gone_pid();
    const std::string stale = "pid=" + std::to_string(pid) + "\nlines=1\ngsm.state=registered\n";
    const std::string stale_json = "{\"running\":false,\"pid\":" + std::to_string(pid) +
                                   ",\"started\":null,\"status_file\":\"left behind\"}";
    const std::string stale_text =
        "not running (its status file, of pid " + std::to_string(pid) + ", was left behind)";
    const Case cases[] = {
        {"no status file", nullptr, 3,
         "{\"running\":false,\"pid\":null,\"started\":null,\"status_file\":\"none\"}",
         "not running\n"},
        {"a file left behind", stale.c_str(), 3, stale_json.c_str(), stale_text.c_str()},
        {"a broken file", "lines=1\nno pid here\n", 1,
         "{\"running\":false,\"pid\":null,\"started\":null,\"status_file\":\"broken\"}",
         "unknown: the status file is broken"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(root.path("/tmp/ata.status"));
        if (c.file != nullptr) root.write_file("/tmp/ata.status", c.file);
        store({{"TELPORT", "2"}, {"STATUS_LINE1", "DOWN"}, {"GSM_STATUS", "LOGOUT"}});
        const ToolRun run = status({"--json"});
        EXPECT_EQ(run.status, c.exit);
        EXPECT_NE(run.out.find(std::string("\"daemon\":") + c.daemon_json), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("\"state\":null,\"machine_state\":null,\"registered\":false"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("{\"line\":1,\"state\":null"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\"registration\":\"down\""), std::string::npos) << run.out;
        const ToolRun text = status({});
        EXPECT_EQ(text.status, c.exit);
        EXPECT_NE(text.out.find(std::string("daemon          ") + c.daemon_text), std::string::npos)
            << text.out;
        EXPECT_NE(text.out.find("GSM module      last known not registered\n"), std::string::npos)
            << text.out;
    }
}

TEST_F(StatusToolTest, ReadingChangesNothingUnderTheRoot) {
    const ToolRun run = status({});
    ASSERT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.out.find("  group         off: GROUP_MODE is not set\n  SMS server    off: "
                           "SMS_SENDER is not 1\n"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(std::filesystem::exists(root.path("/etc/syscfg/syscfg.db")));
}

TEST_F(StatusToolTest, MalformedStatusLinesAreLeftOut) {
    status_file(getpid(),
                "lines=1\nno equals sign\n=empty key\nline0.state=idle\n"
                "line0.hook=7\ngsm.restarts=x\ngsm.restarts=-4\nline0.since=12abc\n");
    const ToolRun run = status({"--json"});
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("{\"line\":0,\"state\":\"idle\",\"machine_state\":null,"
                           "\"off_hook\":null,\"ringing\":null,\"since\":null,"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"restarts\":null"), std::string::npos) << run.out;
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

// "+CSQ" 0 is -113 dBm, each step 2 dBm, 31 is -51 dBm; 99 is not known.
TEST(StatusStoreValues, SignalInCsqDbmAndPercent) {
    struct Case {
        const char *stored;
        std::optional<int> csq, dbm, percent;
    };
    const Case cases[] = {
        {" 23", 23, -67, 74}, {"0", 0, -113, 0},  {"31", 31, -51, 100},
        {"99", 99, {}, {}},   {"32", {}, {}, {}}, {"abc", {}, {}, {}},
        {"", {}, {}, {}},     {"-1", {}, {}, {}}, {"23,0", {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        const std::optional<SignalReport> signal = signal_of(c.stored);
        ASSERT_EQ(signal.has_value(), c.csq.has_value());
        if (!signal) continue;
        EXPECT_EQ(signal->csq, *c.csq);
        EXPECT_EQ(signal->dbm, c.dbm);
        EXPECT_EQ(signal->percent, c.percent);
    }
    EXPECT_EQ(model_of("SIMCOM_S100\r"), "SIMCOM_S100");
    EXPECT_EQ(model_of(" MTK 6261\r\n"), "MTK 6261");
}

TEST(StatusStoreValues, TheSmsServerIsOffForTheFirstKeyItMisses) {
    TempRoot root;
    struct Case {
        std::vector<std::pair<const char *, const char *>> keys;
        std::optional<std::string> reason;
    };
    const std::vector<std::pair<const char *, const char *>> all = {{"SMS_SENDER", "1"},
                                                                    {"SMS_SERVER", "192.0.2.7"},
                                                                    {"SMS_PORT", "9000"},
                                                                    {"SMS_CLI_ID", "gw1"},
                                                                    {"SMS_CLI_PASSWD", "secret"}};
    const Case cases[] = {
        {{{"SMS_SENDER", nullptr}}, "SMS_SENDER is not 1"},
        {{{"SMS_SENDER", "0"}}, "SMS_SENDER is not 1"},
        {{{"SMS_CLI_ID", ""}}, "SMS_CLI_ID is not set"},
        {{{"SMS_CLI_PASSWD", nullptr}}, "SMS_CLI_PASSWD is not set"},
        {{{"SMS_PORT", "70000"}}, "SMS_PORT is no port"},
        {{{"SMS_PORT", "x"}}, "SMS_PORT is no port"},
        {all, std::nullopt},
    };
    for (const Case &c : cases) {
        for (const auto &[key, value] : all) setsyscfg(key, value);
        for (const auto &[key, value] : c.keys) {
            if (value == nullptr)
                unsetsyscfg(key);
            else
                setsyscfg(key, value);
        }
        EXPECT_EQ(sms_off_reason(), c.reason) << c.reason.value_or("on");
    }
}

}  // namespace

namespace {

TEST(StatusStoreValues, GroupModeIsOffForTheKeyItMisses) {
    TempRoot root;
    struct Case {
        const char *mode;    // null: absent
        const char *number;  // GSM_NUMBER; null: absent
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {nullptr, nullptr, "GROUP_MODE is not set"},
        {"client", nullptr, "GROUP_MODE is no mode (SVR or CLI)"},
        {"CLI", nullptr, "GSM_NUMBER is not set"},
        {"CLI", "5550100", std::nullopt},
        {"SVR", nullptr, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode != nullptr ? c.mode : "absent");
        for (const auto &[key, value] : {std::pair{"GROUP_MODE", c.mode}, {"GSM_NUMBER", c.number}})
            value != nullptr ? setsyscfg(key, value) : unsetsyscfg(key);
        EXPECT_EQ(group_off_reason(), c.reason);
    }
}

}  // namespace
