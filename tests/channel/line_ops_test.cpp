// The line operations towards the agent: hook changes, the caller's number, the fixed
// forward and dialling out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "channel/fxo_channel.h"
#include "channel_fixture.h"
#include "device/led.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"

namespace {

using Texts = std::vector<std::string>;

class LineOpsTest : public ChannelFixture {
  protected:
    LineOpsTest() : channel(create(0)) {}

    // The channel's number is a heap string that the line operations drop by themselves, so the
    // test gives it a fresh strdup copy and frees the old one first.
    void caller(const char *number) {
        std::free(channel->caller_id);
        channel->caller_id = strdup(number);
    }

    // The loop has to turn once before the agent's texts are read, since the simulated agent
    // receives them there. Texts fetched here do not show up in the next call.
    Texts sent() {
        loop_advance(0);
        return agent_texts(0);
    }

    FxoChannel *channel;
};

TEST_F(LineOpsTest, OffHookAndOnHook) {
    setsyscfg("TELPORT", "2");
    channel->fixed_forward = 1;
    // The last argument decides whether the agent is told: 1 sends "hd", 0 changes the hook
    // without a text. Going off hook also ends a fixed forward.
    fxo_hook_up(channel, 1);
    EXPECT_EQ(sent(), (Texts{"hd"}));
    EXPECT_EQ(channel->hook_state, 1);
    EXPECT_EQ(channel->voip_offhook, 1);
    EXPECT_EQ(channel->fixed_forward, 0);
    fxo_hook_up(channel, 0);
    EXPECT_EQ(sent(), Texts{}) << "off hook without telling the agent";

    caller("5551234");
    channel->gsm_ringing = 1;
    fxo_hook_down(channel);
    EXPECT_EQ(sent(), (Texts{"hu"}));
    EXPECT_EQ(channel->hook_state, 0);
    EXPECT_EQ(channel->caller_id, nullptr) << "the caller's number is forgotten";
    EXPECT_EQ(channel->gsm_ringing, 0);
}

// One row of settings and the texts expected from them. A null pointer means the key is not set at
// all, which differs from being set to an empty string.
struct CidCase {
    const char *endpoint;
    const char *sip_mode;
    const char *h323;
    const char *prefix;
    std::vector<std::string> expected;
};

void set_or_unset(const char *key, const char *value) {
    if (value != nullptr)
        setsyscfg(key, value);
    else
        unsetsyscfg(key);
}

TEST_F(LineOpsTest, CallerNumberForwardingFollowsItsSettings) {
    const CidCase cases[] = {
        {nullptr, nullptr, nullptr, nullptr, {"RPID 123"}},
        {"SIP", "1", nullptr, "00", {"RPID 00123"}},
        {"SIP", nullptr, nullptr, "00", {"RPID 00123"}},
        {"SIP", "2", nullptr, "00", {"RPID 123"}},
        {"SIP", "1", nullptr, "", {"RPID 123"}},
        {"SIP", "DISABLE", nullptr, "00", {}},
        {"H323", nullptr, nullptr, "00", {"RPID 123"}},
        {"H323", "DISABLE", "0", "00", {}},
        {"H323", "DISABLE", "1", "00", {"RPID 123"}},
    };
    // Each row writes or removes all four keys, so nothing leaks in from the row before. With SIP,
    // the mode decides: unset or 1 puts the prefix in front (00 and 123 give 00123), 2 leaves it
    // out, DISABLE sends nothing. With H323, H323_CID_FW decides instead, where 0 stops the
    // number, and the prefix is not used.
    for (const CidCase &c : cases) {
        set_or_unset("ENDPOINT_TYPE", c.endpoint);
        set_or_unset("SIP_CID_FW_MODE", c.sip_mode);
        set_or_unset("H323_CID_FW", c.h323);
        set_or_unset("CID_FW_PREFIX", c.prefix);
        caller("123");
        channel->gsm_ringing = 1;
        send_call_party_id(channel);
        EXPECT_EQ(sent(), c.expected)
            << (c.endpoint ? c.endpoint : "-") << " " << (c.sip_mode ? c.sip_mode : "-");
        // Checked for the disabled rows too: the number is dropped even when nothing was sent, so
        // it cannot turn up in a later call.
        EXPECT_EQ(channel->caller_id, nullptr) << "forwarded at most once, sent or not";
        EXPECT_EQ(channel->gsm_ringing, 0);
    }
}

TEST_F(LineOpsTest, WithoutACallerNumberNothingIsSent) {
    channel->gsm_ringing = 1;
    send_call_party_id(channel);
    EXPECT_EQ(sent(), Texts{});
    EXPECT_EQ(channel->gsm_ringing, 0);
}

TEST_F(LineOpsTest, FixedForwardSendsHookNumberAndCaller) {
    // An unset forward number and an empty one both return 0 before the hook is touched or a text
    // is sent.
    EXPECT_EQ(fxo_mode_predefined_dial(channel), 0);
    setsyscfg("L1_FW_NUM_TO_VOIP", "");
    EXPECT_EQ(fxo_mode_predefined_dial(channel), 0);
    EXPECT_EQ(sent(), Texts{});
    EXPECT_EQ(channel->hook_state, 0);

    setsyscfg("L1_FW_NUM_TO_VOIP", "8001");
    caller("5551234");
    EXPECT_EQ(fxo_mode_predefined_dial(channel), 1);
    // The order matters: off hook first, then the caller's number, then the number to dial. The
    // hook state becomes 2 here, unlike the 1 that fxo_hook_up sets.
    EXPECT_EQ(sent(), (Texts{"hd", "RPID 5551234", "8001"}));
    EXPECT_EQ(channel->hook_state, 2);
    EXPECT_EQ(channel->fixed_forward, 1);
    EXPECT_STREQ(channel->led->state_name, LED_NO_BLINKING_STATE_NAME) << "the LED is not told";
}

TEST_F(LineOpsTest, DiallingOutRewritesWithTheVoipPlan) {
    char empty[STATE_TEXT_SIZE] = "";
    EXPECT_EQ(fxo_dial_out(channel, empty, sizeof empty), -1);
    caller("5551234");
    EXPECT_EQ(sent(), Texts{}) << "no digits: not even the caller's number";

    // The rule matches a 9 and three more digits, takes the 9 away and puts 0049 in front: 9123
    // becomes 123 and then 0049123. The result counts the octets sent, 7 + 1 = 8.
    setsyscfg("L1_V_DIGIT_MAP", "9xxx:-9+0049|");
    char digits[STATE_TEXT_SIZE] = "9123";
    EXPECT_EQ(fxo_dial_out(channel, digits, sizeof digits), 8) << "seven digits and the line feed";
    EXPECT_EQ(sent(), (Texts{"RPID 5551234", "0049123"}));
    EXPECT_EQ(channel->dial_matched_rule[0], '\0');
    EXPECT_TRUE(log.contains(4, "fxo dial out0049123"));
}

TEST_F(LineOpsTest, StarCommandIsNeverDialledTowardsTheAgent) {
    char digits[STATE_TEXT_SIZE] = "*00";
    // The result 0 sets a star command apart from both a failure, -1, and a number sent, which
    // returns its length.
    EXPECT_EQ(fxo_dial_out(channel, digits, sizeof digits), 0);
    EXPECT_EQ(sent(), Texts{});
}

TEST_F(LineOpsTest, DiallingOutToAVanishedAgentFails) {
    // With the agent's end unbound before dialling, the send itself fails and the result is -1
    // instead of a length.
    agent.unbind(0);
    char digits[STATE_TEXT_SIZE] = "100";
    EXPECT_EQ(fxo_dial_out(channel, digits, sizeof digits), -1);
}

}  // namespace
