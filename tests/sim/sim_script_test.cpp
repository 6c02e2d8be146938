// The script format of ata-sim: every kind of step from its line, and the lines it refuses
// with the reason and the line number.
#include "sim/sim_script.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_root.h"

namespace {

// Takes script text through the parser and compares the steps, or the refusals, with tables;
// further tests cover durations, the way back from a step to its line, and reading from a file.
// This helper parses one line and hands back its single step, and the table of good lines and the
// description test both go through it. The number of telephone lines passed to the parser matters:
// it sets which line numbers are accepted, and whether a number after "voip send" is a line or the
// start of the text. Failures are mostly recorded without stopping, so one run shows all the rows
// that are wrong.
ScriptStep only_step(const std::string &line, int lines = 4) {
    std::vector<ScriptStep> steps;
    ScriptError error;
    EXPECT_TRUE(parse_script(line, lines, steps, error)) << line << ": " << error.message;
    // Guards the access to steps[0]: a refused line may leave the vector empty, and the caller
    // then compares a default step and carries on.
    if (steps.size() != 1) {
        ADD_FAILURE() << line << " gave " << steps.size() << " steps";
        return {};
    }
    return steps[0];
}

struct StepCase {
    const char *line;
    StepKind kind;
    int telephone_line;
    const char *text;
    const char *value;
    uint64_t duration_ms;
};

TEST(SimScript, EveryStepFromItsLine) {
    // Free text keeps its inner spaces, and quotes keep the outer ones and are themselves dropped.
    // An expectation without "within" gets the default, written once as the constant and elsewhere
    // as 5000, so a change of the default touches those rows too.
    const StepCase cases[] = {
        {"say A GSM call  forwarded", StepKind::SAY, -1, "A GSM call  forwarded", "", 0},
        {"wait 1.5s", StepKind::WAIT, -1, "", "", 1500},
        {"gsm ring +15550100", StepKind::GSM_RING, -1, "+15550100", "", 0},
        {"gsm answer", StepKind::GSM_ANSWER, -1, "", "", 0},
        {"gsm hangup", StepKind::GSM_HANGUP, -1, "", "", 0},
        {"gsm busy", StepKind::GSM_BUSY, -1, "", "", 0},
        {"gsm noanswer", StepKind::GSM_NO_ANSWER, -1, "", "", 0},
        {"gsm sms +15550100 INFO please  now", StepKind::GSM_SMS, -1, "+15550100",
         "INFO please  now", 0},
        {"gsm sms 123 \" padded \"", StepKind::GSM_SMS, -1, "123", " padded ", 0},
        {"gsm silent", StepKind::GSM_SILENT, -1, "", "", 0},
        {"gsm speak", StepKind::GSM_SPEAK, -1, "", "", 0},
        {"gsm register", StepKind::GSM_REGISTER, -1, "", "", 0},
        {"gsm unregister", StepKind::GSM_UNREGISTER, -1, "", "", 0},
        {"voip register", StepKind::VOIP_REGISTER, -1, "", "", 0},
        {"voip register 3", StepKind::VOIP_REGISTER, 3, "", "", 0},
        {"voip unregister 0", StepKind::VOIP_UNREGISTER, 0, "", "", 0},
        {"voip call 1", StepKind::VOIP_CALL, 1, "", "", 0},
        {"voip call 0 *31#5550123", StepKind::VOIP_CALL, 0, "*31#5550123", "", 0},
        {"voip answer 2", StepKind::VOIP_ANSWER, 2, "", "", 0},
        {"voip hangup 0", StepKind::VOIP_HANGUP, 0, "", "", 0},
        {"voip busy 0", StepKind::VOIP_BUSY, 0, "", "", 0},
        {"voip keys 0 12*#AD", StepKind::VOIP_KEYS, 0, "12*#AD", "", 0},
        {"voip restart", StepKind::VOIP_RESTART, -1, "", "", 0},
        {"voip send SVRD", StepKind::VOIP_SEND, 0, "SVRD", "", 0},
        {"voip send 2 PDIAL  5550123", StepKind::VOIP_SEND, 2, "PDIAL  5550123", "", 0},
        {"voip send 7 DTMF 5", StepKind::VOIP_SEND, 0, "7 DTMF 5", "", 0},  // no line 7 of 4
        {"voip send 3", StepKind::VOIP_SEND, 0, "3", "", 0},                // a text alone
        {"voip send 1 \"DTMF 5\"", StepKind::VOIP_SEND, 1, "DTMF 5", "", 0},
        {"dsp keys 1 0#", StepKind::DSP_KEYS, 1, "0#", "", 0},
        {"pipe AT+CSQ", StepKind::PIPE, -1, "AT+CSQ", "", 0},
        {"store L1_FW_NUM_TO_VOIP 1000", StepKind::STORE_SET, -1, "L1_FW_NUM_TO_VOIP", "1000", 0},
        {"store SMS_PREFIX", StepKind::STORE_SET, -1, "SMS_PREFIX", "", 0},
        {"expect voip hd", StepKind::EXPECT, -1, "hd", "", SCRIPT_DEFAULT_WITHIN_MS},
        {"expect voip line 2 hd within 500ms", StepKind::EXPECT, 2, "hd", "", 500},
        {"expect gsm ATD5550123; within 10s", StepKind::EXPECT, -1, "ATD5550123;", "", 10000},
        {"expect gsm \"AT+CMGS=*\" within 1m", StepKind::EXPECT, -1, "AT+CMGS=*", "", 60000},
        {"expect dsp tone dial", StepKind::EXPECT, -1, "tone dial", "", 5000},
        {"expect no voip hu for 3s", StepKind::EXPECT_NO, -1, "hu", "", 3000},
        {"expect registered within 20s", StepKind::EXPECT_REGISTERED, -1, "", "", 20000},
        {"expect store GSM_STATUS=LOGIN", StepKind::EXPECT_STORE, -1, "GSM_STATUS", "LOGIN", 5000},
        {"expect store KEY=", StepKind::EXPECT_STORE, -1, "KEY", "", 5000},
        {"expect exit 0 within 2s", StepKind::EXPECT_EXIT, -1, "", "", 2000},
        {"stop", StepKind::STOP, -1, "", "", 0},
    };
    for (const StepCase &c : cases) {
        const ScriptStep step = only_step(c.line);
        EXPECT_EQ(step.kind, c.kind) << c.line;
        EXPECT_EQ(step.line, c.telephone_line) << c.line;
        EXPECT_EQ(step.text, c.text) << c.line;
        EXPECT_EQ(step.value, c.value) << c.line;
        EXPECT_EQ(step.duration_ms, c.duration_ms) << c.line;
    }
    // `number` and `side` have no column in the table, so they are checked here.
    EXPECT_EQ(only_step("gsm signal 17").number, 17);
    EXPECT_EQ(only_step("expect exit 143").number, 143);
    EXPECT_EQ(only_step("expect gpio pin 5 = 1").side, SimSide::GPIO);
    // The " = " stays part of the text looked for; the split into key and value belongs to "expect
    // store".
    EXPECT_EQ(only_step("expect gpio pin 5 = 1").text, "pin 5 = 1");
}

TEST(SimScript, CommentsBlankLinesAndLineEndsAreSkipped) {
    std::vector<ScriptStep> steps;
    ScriptError error;
    ASSERT_TRUE(parse_script("# start\n\n   \r\nwait 1s\r\n  # indented\n  gsm answer  \n", 1,
                             steps, error));
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].source_line, 4);
    EXPECT_EQ(steps[1].kind, StepKind::GSM_ANSWER);
    EXPECT_EQ(steps[1].source_line, 6);
}

// A line to refuse, with just enough of the message to tell the reason, so that the wording around
// it can change.
struct RefusedCase {
    const char *line;
    const char *reason;  // a part of the message
};

TEST(SimScript, MalformedLinesAreRefusedWithTheirLineAndReason) {
    // Several rows sit next to an accepted form: "+" may lead a number but not stand inside it,
    // voip keys take A and D but not E while dsp keys refuse A as well, and "expect no" has no
    // default duration, unlike "expect".
    const RefusedCase cases[] = {
        {"dance", "'dance' is no step"},
        {"wait", "needs a duration"},
        {"wait 5", "needs a duration"},
        {"wait 5h", "needs a duration"},
        {"wait 1.5ms", "needs a duration"},
        {"wait 2000m", "needs a duration"},  // beyond a day
        {"gsm", "needs what happens"},
        {"gsm fly", "does not know 'fly'"},
        {"gsm ring", "caller's number"},
        {"gsm ring 12a", "caller's number"},
        {"gsm ring 1+2", "caller's number"},
        {"gsm answer now", "one word too many"},
        {"gsm sms 123", "sender's number and a text"},
        {"gsm signal 100", "level of 0 to 99"},
        {"voip call", "line number is missing"},
        {"voip call 4", "no line of 0 to 3"},
        {"voip call -1", "no line of 0 to 3"},
        {"voip call 0 12x", "is no number"},
        {"voip answer", "line number is missing"},
        {"voip keys 0 12E", "keys are"},
        {"voip send", "needs the agent's text"},
        {"voip send 1 \"a\" b", "one word too many"},
        {"dsp keys 0 A", "keys are 0-9 * #"},
        {"dsp play 0", "dsp knows only keys"},
        {"pipe", "pipe needs a text"},
        {"store", "store needs a key"},
        {"expect", "what to expect"},
        {"expect phone hd", "needs a side"},
        {"expect voip", "the text to look for"},
        {"expect voip line 1", "the text to look for"},
        {"expect voip hd within soon", "is no duration"},
        {"expect no voip hd", "'for DURATION'"},
        {"expect store GSM_STATUS", "KEY=VALUE"},
        {"expect store =LOGIN", "KEY=VALUE"},
        {"expect exit 256", "status of 0 to 255"},
        {"say \"open", "quote is not closed"},
    };
    for (const RefusedCase &c : cases) {
        std::vector<ScriptStep> steps;
        ScriptError error;
        const std::string script = "wait 1s\n" + std::string(c.line) + "\n";
        EXPECT_FALSE(parse_script(script, 4, steps, error)) << c.line;
        EXPECT_EQ(error.source_line, 2) << c.line;
        EXPECT_NE(error.message.find(c.reason), std::string::npos)
            << c.line << ": " << error.message;
    }
}

TEST(SimScript, DurationsInTheirUnits) {
    // Fractions must come out exact: 1.005 has no exact binary form, and cutting off 1.005 * 1000
    // in doubles would give 1004. The largest value is one day, 1440 * 60000 = 86400000 ms.
    const std::pair<const char *, uint64_t> good[] = {
        {"0ms", 0},       {"250ms", 250}, {"5s", 5000},    {"0.5s", 500},       {"1.25s", 1250},
        {"1.005s", 1005}, {"2m", 120000}, {"1.5m", 90000}, {"1440m", 86400000},
    };
    for (const auto &[text, ms] : good) {
        // Starts at 1 so that "0ms" passes only if the zero is really written.
        uint64_t parsed = 1;
        EXPECT_TRUE(parse_duration(text, parsed)) << text;
        EXPECT_EQ(parsed, ms) << text;
    }
    // Among these are a digit finer than a millisecond (1.2345s), the first minute beyond a day
    // (1441m), a count of seconds far above the limit, and a unit in the wrong case.
    for (const char *bad :
         {"", "s", ".5s", "5", "5 s", "1.s", "1.2345s", "-1s", "1441m", "9999999999s", "5S"}) {
        uint64_t parsed = 0;
        EXPECT_FALSE(parse_duration(bad, parsed)) << bad;
    }
}

TEST(SimScript, StepsAreDescribedAsTheirLines) {
    for (const char *line :
         {"wait 1500ms", "gsm ring +15550100", "gsm sms 123 INFO", "voip call 0 5550123",
          "voip keys 1 12#", "dsp keys 0 5", "expect voip line 0 hd within 5s",
          "expect gsm \"a b\" within 1s", "expect no voip hu for 3s",
          "expect registered within 20s", "expect store GSM_STATUS=LOGIN within 5s",
          "expect exit 0 within 5s", "voip restart", "stop"}) {
        EXPECT_EQ(describe_step(only_step(line)), line);
    }
}

TEST(SimScript, FilesAreReadWholeAndMissingOnesNamed) {
    TempRoot root;
    root.write_file("/script", "gsm ring 1\nexpect voip hd\n");
    std::vector<ScriptStep> steps;
    ScriptError error;
    ASSERT_TRUE(load_script(root.path("/script"), 1, steps, error)) << error.message;
    EXPECT_EQ(steps.size(), 2u);
    // Uses the same vector again; what it holds after the failed load is not looked at.
    EXPECT_FALSE(load_script(root.path("/missing"), 1, steps, error));
    EXPECT_NE(error.message.find("cannot read"), std::string::npos);
}

}  // namespace
