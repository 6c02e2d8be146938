// The administrator's SMS commands: INFO answers anyone; RESET and REBOOT need the exact
// ADMIN_PASSWORD, and the password never reaches the log.
#include <gtest/gtest.h>

#include <string>

#include "platform/config_store.h"
#include "sms/pdu_buffers.h"
#include "sms/sms_receive.h"
#include "sms_fixture.h"
#include "sms_pdus.h"

namespace {

// Serves both as the ADMIN_PASSWORD setting and as the text password_logged() looks for, so it
// must be a string that no harmless log line contains.
constexpr const char *ADMIN = "s3cret";
constexpr const char *SENDER = "+15550100123";

class SmsCommands : public SmsTest {
  protected:
    void receive(const std::string &text) { SmsTest::receive(SENDER, text); }
    // Looks for the password as a substring of each captured line, whatever its level, so a leak
    // inside a longer message counts too.
    bool password_logged() const {
        for (const LoggedLine &line : log.lines()) {
            if (line.message.find(ADMIN) != std::string::npos) return true;
        }
        return false;
    }
};

// Builds the expected INFO field from the same settings the reply draws on, so the tests hold
// whatever version and addresses the host has; a null value appears in the reply as "unknown".
std::string value_or_unknown(const char *key) {
    const char *value = getsyscfg(key);
    return value != nullptr ? value : "unknown";
}

TEST_F(SmsCommands, InfoInAnyCaseAnswersTheSenderWithoutPassword) {
    start_modem();
    set("ENDPOINT_TYPE", "SIP");
    set("SIP_PHONE_NUMBER", "5000");
    set("STATUS_LINE0", "LOGIN");
    receive("info");
    run_for(5000);
    ASSERT_EQ(modem->pdus().size(), 1u) << trace();
    const SubmittedSms reply = read_submit(modem->pdus()[0].hex);
    EXPECT_EQ(reply.number, SENDER);
    EXPECT_EQ(reply.dcs, 0x08);
    // With all three looked-up values "unknown" this is 72 characters long, so the cut at 70 drops
    // just the final line feed and space; longer values push the end of STATUS out as well.
    const std::string whole =
        value_or_unknown("@version") + "\n LAN=" + value_or_unknown("@eth0_ip") +
        "\n PC=" + value_or_unknown("@eth1_ip") + "\n PROTOCAL=SIP\n NUM=5000\n STATUS=LOGIN\n ";
    // One UCS-2 message carries the first 70 characters.
    EXPECT_EQ(reply.text, whole.substr(0, 70));
}

TEST_F(SmsCommands, InfoWithoutSipShowsTheH323LineAndUnknownValues) {
    start_modem();
    receive("INFO please");
    run_for(5000);
    ASSERT_EQ(modem->pdus().size(), 1u) << trace();
    const std::string text = read_submit(modem->pdus()[0].hex).text;
    const std::string version = value_or_unknown("@version");
    EXPECT_EQ(text.substr(0, version.size() + 2), version + "\n ");
    // Searched for, not compared at a fixed place, because the fields before it vary in length.
    // With three "unknown" values it ends at character 60, which leaves ten to spare before the
    // 70-character cut.
    EXPECT_NE(text.find("PROTOCAL=H323\n NUM=unknown"), std::string::npos) << text;
}

struct PasswordCase {
    // Becomes the suffix of the generated test's name, so it must be unique and made of letters,
    // digits or underscores.
    const char *name;
    const char *admin;  // ADMIN_PASSWORD; null: absent
    const char *text;
    bool acts;
};

class SmsCommandPassword : public SmsCommands,
                           public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(SmsCommandPassword, ActsOnlyOnTheExactPassword) {
    const PasswordCase &c = GetParam();
    // Gives the factory settings a visible mark: SMS_MODE is set nowhere else here, so finding it
    // afterwards shows that the restore took place.
    root.write_file("/etc/syscfg/defaults", "SMS_MODE=DIAL\n");
    if (c.admin != nullptr) set("ADMIN_PASSWORD", c.admin);
    // Knows just these two spellings; a case such as "Reset ..." that acts would be taken for a
    // REBOOT and expected to reboot at once.
    const bool reset =
        std::string(c.text).substr(0, 5) == "RESET" || std::string(c.text).substr(0, 5) == "reset";
    receive(c.text);
    // Stops 10 ms short of the two seconds, so that a RESET that reboots too early is caught; the
    // next run reaches exactly 2000 ms.
    run_for(1990);
    // REBOOT reboots at once; RESET restores the factory settings and reboots 2 s later.
    const size_t at_once = c.acts && !reset ? 1 : 0;
    EXPECT_EQ(reboots.size(), at_once);
    run_for(10);
    EXPECT_EQ(reboots.size(), c.acts ? 1u : 0u);
    if (c.acts && reset) {
        EXPECT_EQ(reboots[0], 2000u);
    }
    const char *mode = getsyscfg("SMS_MODE");
    EXPECT_EQ(mode != nullptr, c.acts && reset);
    EXPECT_EQ(log.count(4, "reseting..."), c.acts && reset ? 1 : 0);
    EXPECT_EQ(log.count(4, "rebooting..."), c.acts && !reset ? 1 : 0);
    EXPECT_FALSE(password_logged());
    EXPECT_EQ(sms_send_queue_length(), 0);  // no reply in any case
    EXPECT_TRUE(agent_texts.empty());
}

// One character after the word is skipped as separator, whatever it is, and the rest must match to
// the last byte. "RESET " leaves an empty rest, which must not act even when ADMIN_PASSWORD is
// empty or absent.
INSTANTIATE_TEST_SUITE_P(
    Commands, SmsCommandPassword,
    ::testing::Values(PasswordCase{"ResetRight", ADMIN, "RESET s3cret", true},
                      PasswordCase{"ResetLowerCaseWord", ADMIN, "reset s3cret", true},
                      PasswordCase{"ResetAnySeparator", ADMIN, "RESET:s3cret", true},
                      PasswordCase{"ResetWrong", ADMIN, "RESET s3creT", false},
                      PasswordCase{"ResetTrailingBlank", ADMIN, "RESET s3cret ", false},
                      PasswordCase{"ResetTrailingReturn", ADMIN, "RESET s3cret\r", false},
                      PasswordCase{"ResetNoPassword", ADMIN, "RESET", false},
                      PasswordCase{"ResetAdminAbsent", nullptr, "RESET ", false},
                      PasswordCase{"ResetAdminEmpty", "", "RESET ", false},
                      PasswordCase{"ResetAdminEmptyBareWord", "", "RESET", false},
                      PasswordCase{"RebootRight", ADMIN, "REBOOT s3cret", true},
                      PasswordCase{"RebootMixedCaseWord", ADMIN, "ReBoot s3cret", true},
                      PasswordCase{"RebootWrong", ADMIN, "REBOOT secret", false},
                      PasswordCase{"RebootTrailingBlank", ADMIN, "REBOOT s3cret ", false},
                      PasswordCase{"RebootTrailingReturn", ADMIN, "REBOOT s3cret\r", false},
                      PasswordCase{"RebootNoPassword", ADMIN, "REBOOT", false},
                      PasswordCase{"RebootAdminAbsent", nullptr, "REBOOT ", false},
                      PasswordCase{"RebootAdminEmpty", "", "REBOOT ", false}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(SmsCommands, TheReceptionLineShowsOnlyTheCommandWord) {
    set("ADMIN_PASSWORD", ADMIN);
    // Here the password's first letter stands where the separator belongs, leaving "3cret", so
    // nothing matches; the log must still hide the rest, since a mistyped command can carry the
    // real password.
    receive("RESETs3cret");
    receive("rebooting s3cret");
    EXPECT_EQ(log.count(4, std::string("src num is: ") + SENDER + "\nSMS=[RESET]"), 1);
    EXPECT_EQ(log.count(4, std::string("src num is: ") + SENDER + "\nSMS=[reboot]"), 1);
    EXPECT_FALSE(password_logged());
}

TEST_F(SmsCommands, OtherTextsAreLoggedWhole) {
    receive("hello there");
    EXPECT_EQ(log.count(4, std::string("src num is: ") + SENDER + "\nSMS=[hello there]"), 1);
}

// "resetting" is a RESET command whose password is the text from its seventh character on.
TEST_F(SmsCommands, TheWordsArePrefixes) {
    set("ADMIN_PASSWORD", "ing");
    // The second "t" is skipped as the separator, which leaves "ing" to match.
    receive("resetting");
    run_for(2000);
    EXPECT_EQ(reboots.size(), 1u);
}

}  // namespace
