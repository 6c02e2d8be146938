// The module's serial device going away and coming back: the daemon closes the hung-up port
// instead of spinning on it, opens it again for the restart, and the next call works.
#include <gtest/gtest.h>

#include <algorithm>

#include "call_flow.h"
#include "channel/call_states.h"
#include "gsm/gsm.h"
#include "gsm/gsm_globals.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"

namespace {

class SerialDevice : public CallFlow {
  protected:
    void SetUp() override { bring_up(); }

    bool registered() const { return gsm_login_state() == 1; }
};

TEST_F(SerialDevice, HungUpPortIsClosedAndOpenedAgainForTheRestart) {
    sim->modem.unplug();
    advance(10);
    EXPECT_EQ(gsm_globals().tty_fd, -1) << "the hung-up descriptor is no longer watched";
    EXPECT_EQ(gsm_login_state(), -1) << "the module is being restarted";
    advance(20000);  // the device is away for a while; nothing spins meanwhile
    ASSERT_TRUE(sim->modem.plug());
    EXPECT_TRUE(until([&] { return registered(); }, 120000)) << "registered again";
    EXPECT_GE(gsm_globals().tty_fd, 0);
    advance(90000);  // the settings after registration go out first
    forget();
    connect_gsm_call();
    sim->modem.remote_hangs_up();
    advance(10);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
    expect_both_sides_idle();
}

// A restart for silence opens the port again too: a descriptor that went dead without a
// hang-up (the module was replaced behind the same path) is not kept.
TEST_F(SerialDevice, RestartForSilenceOpensThePortAgain) {
    sim->modem.unplug();
    ASSERT_TRUE(sim->modem.plug());  // a new terminal behind ROOT/dev/ttyS0
    // The daemon's old descriptor may not see the hang-up at all on every kind of device;
    // the silence restart must still reach the new one.
    EXPECT_TRUE(until([&] { return registered() && gsm_globals().tty_fd >= 0; }, 150000));
    advance(40000);
    forget();
    connect_gsm_call();
}

}  // namespace

namespace {

// A restart of the module ends the call it carried: the GSM side is gone with it, so the
// VoIP side is told at once instead of staying connected to nothing.
TEST_F(SerialDevice, RestartDuringACallEndsItOnTheVoipSide) {
    connect_gsm_call();
    sim->modem.set_silent(true);
    advance(60000);
    EXPECT_EQ(agent_got(), (Texts{"HWF", "hu"}));
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    EXPECT_EQ(channel()->voip_offhook, 0);
    sim->modem.set_silent(false);
    EXPECT_TRUE(until([&] { return registered(); }, 120000));
}

}  // namespace

namespace {

// A ring that comes after a restart, before the module reported its registration, marks the
// module registered for the call; the registration it then reports is still published: the
// store says LOGIN again and the agent hears HWS.
TEST_F(SerialDevice, RingBeforeTheRegistrationAfterARestartLeavesItPublished) {
    sim->modem.set_silent(true);
    advance(60000);
    ASSERT_STREQ(getsyscfg("GSM_STATUS"), "LOGOUT");
    sim->modem.set_silent(false);
    advance(4000);  // the power-key pulse: the module is up again
    sim->modem.incoming_call("5551234");
    advance(100);
    sim->modem.remote_hangs_up();
    agent_got();
    const int polls = times_written("AT+CREG?");
    // The ring counted as registered: the settings after registration go out first.
    EXPECT_TRUE(until([&] { return times_written("AT+CREG?") > polls; }, 60000));
    advance(100);
    EXPECT_STREQ(getsyscfg("GSM_STATUS"), "LOGIN");
    const Texts told = agent_got();
    EXPECT_NE(std::find(told.begin(), told.end(), "HWS"), told.end());
}

}  // namespace

namespace {

// A call that rings while the module restarts is admitted, but the power-key pulse that
// follows ends it at the module: the channel ends it on the VoIP side as well.
TEST_F(SerialDevice, CallAdmittedDuringARestartEndsWithThePowerKeyPulse) {
    setsyscfg("L1_FW_NUM_TO_VOIP", "1000");
    sim->modem.set_silent(true);
    advance(60000);  // the restart begins: the power key follows in 1 s
    sim->modem.set_silent(false);
    sim->modem.incoming_call("5551234");
    ASSERT_TRUE(until([&] { return std::string(state()) != FXO_IDLE_STATE_NAME; }, 3000));
    sim->agent.answered(0);
    advance(5000);  // the power key has gone high and low again: the module restarted
    EXPECT_EQ(sim->modem.state.call, SimCall::NONE);
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    EXPECT_EQ(channel()->voip_offhook, 0);
}

}  // namespace
