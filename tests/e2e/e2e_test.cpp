// The real `ata` under the real `ata-sim`, as separate processes, in real time: start-up to
// registered, an end by SIGTERM in the middle of a call, a call dialled by keys, a short
// silence of the module, two INFO commands by SMS, four lines.  Each takes a few seconds (the
// dialled call up to 40, behind the module's settings; the SMS commands up to a minute); the
// module's restart after a whole minute of silence is in e2e_long_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>

#include "sim_process.h"
#include "support/emulation.h"

namespace {

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (running_emulated()) GTEST_SKIP() << "the daemon runs as a process of its own";
    }

    // Fails with everything ata-sim printed and the daemon's log.
    void expect_clean_run(int status) {
        EXPECT_EQ(status, 0) << sim.output() << "\n--- ata's log ---\n" << sim.daemon_log();
    }

    SimProcess sim;
};

TEST_F(EndToEnd, StartUpToRegistered) {
    expect_clean_run(
        sim.run("expect registered within 20s\n"
                "expect store GSM_MODULE=SIMCOM_S100* within 1s\n"
                "expect store GSM_SIM=INSERTED within 1s\n"
                "expect voip line 0 HWS within 1s\n"));
    EXPECT_TRUE(held(sim.output(), "expect registered within 20s"));
    EXPECT_NE(sim.output().find("ata      exited with status 0"), std::string::npos);
}

// A call placed in the half-minute after the registration waits behind the module's settings
// (the queue sends them in order, with their pauses): the tests that place calls let the
// settings go out first ("AT+COPS=?" is the last), so that their bounds do not depend on the
// machine's speed.
TEST_F(EndToEnd, SigtermDuringACallEndsTheDaemonCleanly) {
    expect_clean_run(
        sim.run("expect registered within 20s\n"
                "expect gsm AT+COPS=? within 60s\n"
                "gsm ring +15550100\n"
                "expect voip line 0 hd within 10s\n"
                "expect voip line 0 1000 within 2s\n"
                "voip answer 0\n"
                "wait 500ms\n"
                "stop\n"
                "expect voip line 0 hu within 2s\n"
                "expect gsm ATH within 2s\n"
                "expect exit 0 within 10s\n"));
    EXPECT_TRUE(held(sim.output(), "expect exit 0 within 10s"));
    EXPECT_FALSE(std::filesystem::exists(sim.root_path("/tmp/.ippui0")))
        << "the daemon's socket file stays behind";
}

// The GSM caller is answered and dials the VoIP number with keys; the VoIP side answers a
// call the module answered already: the call stays up, as the module rings and answers as a
// real one does, until the GSM party hangs up.
TEST_F(EndToEnd, CallDialledByKeysStaysUpUntilTheGsmPartyHangsUp) {
    expect_clean_run(
        sim.run("store L1_FW_NUM_TO_VOIP \"\"\n"
                "store L1_V_DIGIT_MAP 8xxx|\n"
                "expect registered within 20s\n"
                "expect gsm AT+COPS=? within 60s\n"
                "gsm ring +15550100\n"
                "expect voip line 0 hd within 10s\n"
                "dsp keys 0 8001\n"
                "expect voip line 0 8001 within 5s\n"
                "expect gsm \"ATA ~ OK\" within 40s\n"
                "voip answer 0\n"
                "expect no voip line 0 hu for 6s\n"
                "expect no gsm ATA for 1s\n"
                "gsm hangup\n"
                "expect voip line 0 hu within 5s\n"));
    EXPECT_NE(sim.output().find("calls: 1 of 1 connected"), std::string::npos) << sim.output();
}

TEST_F(EndToEnd, AShortSilenceOfTheModuleIsRiddenOut) {
    // The module answers nothing for a few seconds: the daemon keeps asking, keeps the
    // registration, and hears the answers again once the module speaks.  A command of the
    // settings after registration may hold the queue for 10 s, so the next command (the one
    // that shows the silence, or the answer after it) can be that long in coming.
    expect_clean_run(
        sim.run("expect registered within 20s\n"
                "gsm silent\n"
                "expect gsm \"* ~ (no answer)\" within 15s\n"
                "expect no voip HWF for 500ms\n"
                "expect store GSM_STATUS=LOGIN within 1s\n"
                "gsm speak\n"
                "expect gsm \"* ~ *OK\" within 15s\n"));
}

// The module prompts for the PDU as the SMS standard has it (CR LF "> " after the echo): each
// INFO command is answered, and its result frees the module's queue at once, so a second
// command that comes right after is answered within a few queue steps.  The first reply may
// wait behind the settings sent after registration.
TEST_F(EndToEnd, InfoCommandsAreAnsweredOneAfterAnother) {
    expect_clean_run(
        sim.run("expect registered within 20s\n"
                "gsm sms +15550100 INFO\n"
                "expect gsm \"SMS to +15550100:* ~ *OK\" within 50s\n"
                "gsm sms +15550111 info\n"
                "expect gsm \"SMS to +15550111:* ~ *OK\" within 10s\n",
                {}, 100));
    EXPECT_TRUE(held(sim.output(), "expect gsm \"SMS to +15550111:* ~ *OK\" within 10s"))
        << sim.output();
}

TEST_F(EndToEnd, FourLines) {
    expect_clean_run(
        sim.run("expect registered within 20s\n"
                "expect voip line 0 hu within 1s\n"
                "expect voip line 1 hu within 1s\n"
                "expect voip line 2 hu within 1s\n"
                "expect voip line 3 hu within 1s\n"
                "expect gsm AT+COPS=? within 60s\n"
                "voip call 2 5550123\n"
                "expect gsm ATD5550123; within 10s\n"
                "voip hangup 2\n"
                "expect voip line 2 hu within 5s\n",
                {"--lines", "4"}));
    EXPECT_TRUE(held(sim.output(), "expect gsm ATD5550123; within 10s"));
}

}  // namespace
