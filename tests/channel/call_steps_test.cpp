// The admission decision of both call directions, and collecting keys.
#include "channel/call_steps.h"

#include <gtest/gtest.h>

#include <string>

#include "channel/admission.h"
#include "channel_fixture.h"

namespace {

// One row of the decision table: the three inputs and the outcome they must give.
struct DecisionCase {
    int mode;
    bool trusted;
    bool has_password;
    Admission decision;
};

TEST(AdmissionDecision, ModeTrustAndPasswordDecide) {
    // A missing password has opposite effects: with AUTH_PASSWORD alone the call is admitted, but
    // with AUTH_PASSWORD_OR_TRUST_LIST an untrusted caller is refused. A password does not help
    // under AUTH_TRUST_LIST. The last row uses a mode outside the four constants, which admits
    // like AUTH_NONE.
    const DecisionCase cases[] = {
        {AUTH_NONE, false, false, Admission::ADMIT},
        {AUTH_NONE, false, true, Admission::ADMIT},
        {AUTH_PASSWORD, false, true, Admission::PASSWORD},
        {AUTH_PASSWORD, true, true, Admission::PASSWORD},
        {AUTH_PASSWORD, false, false, Admission::ADMIT},
        {AUTH_TRUST_LIST, true, false, Admission::ADMIT},
        {AUTH_TRUST_LIST, false, true, Admission::REFUSE},
        {AUTH_TRUST_LIST, false, false, Admission::REFUSE},
        {AUTH_PASSWORD_OR_TRUST_LIST, true, true, Admission::ADMIT},
        {AUTH_PASSWORD_OR_TRUST_LIST, false, true, Admission::PASSWORD},
        {AUTH_PASSWORD_OR_TRUST_LIST, false, false, Admission::REFUSE},
        {7, false, false, Admission::ADMIT},
    };
    for (const DecisionCase &c : cases) {
        // Names the row in a failure message, since the expectation alone would not tell which
        // inputs failed.
        SCOPED_TRACE(std::to_string(c.mode) + (c.trusted ? " trusted" : "") +
                     (c.has_password ? " password" : ""));
        EXPECT_EQ(admission_decision(c.mode, c.trusted, c.has_password), c.decision);
    }
}

class CollectingKeys : public ChannelFixture {};

TEST_F(CollectingKeys, KeysAreAppendedUpTo127Characters) {
    FxoChannel *channel = create();
    ASSERT_NE(channel, nullptr);
    append_key(channel, "1");
    append_key(channel, "*");
    // Neither a null key nor an empty one changes what has been collected.
    append_key(channel, nullptr);
    append_key(channel, "");
    EXPECT_STREQ(channel->sm.digits, "1*");
    // The two keys already held count towards the limit: 2 + 125 nines make 127, and the other 75
    // are discarded.
    for (int i = 0; i < 200; ++i) append_key(channel, "9");
    EXPECT_EQ(std::string(channel->sm.digits), "1*" + std::string(125, '9'));
}

}  // namespace
