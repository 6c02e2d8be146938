// Tones and key detection modes on the simulated control device, and the in-band setting
// that chooses between the modes.
#include <gtest/gtest.h>

#include <cstdio>

#include "audio_scenario.h"
#include "media/inband_dtmf.h"
#include "platform/config_store.h"
#include "platform/device.h"
#include "support/log_capture.h"

namespace {

// Lowest byte first, the layout the payload is compared in: 0x0102 gives 02 01 00 00.
Bytes le32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// The arguments of the requests `request` among `messages`, in order.
std::vector<uint32_t> arguments_of(const std::vector<SimMessage> &messages, uint32_t request) {
    std::vector<uint32_t> values;
    for (const SimMessage &m : messages) {
        // A non-fatal check, because a fatal gtest assertion needs a function returning void; the
        // scan goes on after a message of another kind.
        EXPECT_EQ(m.kind, SIM_IOCTL);
        // The size test guards the four indexed bytes below. A request of another size is left
        // out, so it shows up as a value missing from the caller's list.
        if (m.request != request || m.payload.size() != 4) continue;
        // The bytes promote to int, so the top one is cast before its shift: 0x80 << 24 does not
        // fit a signed int.
        values.push_back(static_cast<uint32_t>(m.payload[0] | m.payload[1] << 8 |
                                               m.payload[2] << 16 |
                                               static_cast<uint32_t>(m.payload[3]) << 24));
    }
    return values;
}

using ToneTest = AudioScenario;

TEST_F(ToneTest, EveryToneCodeReachesTheControlDeviceUnchanged) {
    const uint32_t codes[] = {TONE_OFF,      TONE_STOP,     TONE_DIAL,
                              TONE_RINGBACK, TONE_PASSWORD, TONE_VOIP_DIAL};
    for (const uint32_t code : codes) {
        SCOPED_TRACE(code);
        // A new capture for each code, so the count of 1 below covers this pass alone.
        LogCapture log;
        EXPECT_EQ(gen_tone(&record(1), code), 0);
        // One message is expected on every pass, which relies on control_messages not returning
        // those of earlier passes again.
        const std::vector<SimMessage> sent = control_messages(1);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].kind, SIM_IOCTL);
        EXPECT_EQ(sent[0].request, 0x40045601u);
        EXPECT_EQ(sent[0].payload, le32(code));
        char expected[64];
        std::snprintf(expected, sizeof expected, "channel 1 gen tone: %x", code);
        EXPECT_EQ(log.count(4, expected), 1);
    }
    // The tones were for channel 1, so nothing may have gone to channel 0.
    EXPECT_TRUE(control_messages(0).empty());
}

TEST_F(ToneTest, AFailingDriverGivesMinusOneAndASystemErrorLine) {
    device_close(record(0).ctl_fd);
    // The old number could be handed out again by a later open; -1 stays invalid, so the request
    // is sure to fail.
    record(0).ctl_fd = -1;
    LogCapture log;
    EXPECT_EQ(gen_tone(&record(0), TONE_DIAL), -1);
    EXPECT_TRUE(log.contains(1, "SYS ERROR: "));
}

TEST(InbandDtmf, TheEndpointTypeChoosesTheKey) {
    struct Case {
        const char *endpoint;  // null: absent
        const char *inband;
        const char *h323_inband;
        int expected;
    };
    // SIP reads the in-band key; H323, an absent type and lower-case "sip" do not, so a "1" there
    // has no effect. Only the exact text "1" turns the setting on: "1 " gives 0.
    const Case cases[] = {
        {"SIP", "1", nullptr, 1},       {"SIP", "0", "1", 0},      {"SIP", nullptr, "1", 0},
        {"H323", "1", nullptr, 0},      {"H323", nullptr, "1", 1}, {nullptr, nullptr, "1", 1},
        {nullptr, "1", "0", 0},         {"sip", "1", nullptr, 0},  {"SIP", "1 ", nullptr, 0},
        {nullptr, nullptr, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.endpoint ? c.endpoint : "(absent)") << " " << (c.inband ? c.inband : "-")
                     << " " << (c.h323_inband ? c.h323_inband : "-"));
        // A new root for each case, since null settings are skipped below and must not be found
        // left over from the case before.
        TempRoot root;
        if (c.endpoint != nullptr) setsyscfg(ENDPOINT_TYPE_KEY, c.endpoint);
        if (c.inband != nullptr) setsyscfg(INBAND_DTMF_KEY, c.inband);
        if (c.h323_inband != nullptr) setsyscfg(H323_INBAND_DTMF_KEY, c.h323_inband);
        EXPECT_EQ(inband_dtmf(), c.expected);
    }
}

// The modes sent by each call, with DTMF in-band and not (the DSP's own key events are then
// or-ed in with 4).
TEST_F(ToneTest, DetectionModesFollowTheCallAndTheInbandSetting) {
    struct Case {
        bool decode;  // dtmf_decode_detect, else dtmf_encode_detect
        int argument;
        bool inband;
        std::vector<uint32_t> modes;
    };
    // Encoding sends 2, then for argument 1 also 3, or 3 | 4 = 7 when not in-band. Decoding sends
    // 2 and 0 first; argument 1 then ends with 1 whatever the setting, and argument 0 ends with 3
    // or 7.
    const Case cases[] = {
        {false, 1, true, {2, 3}},    {false, 1, false, {2, 7}},  {false, 0, false, {2}},
        {true, 1, false, {2, 0, 1}}, {true, 1, true, {2, 0, 1}}, {true, 0, true, {2, 0, 3}},
        {true, 0, false, {2, 0, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.decode ? "decode " : "encode ") << c.argument
                                          << (c.inband ? " in-band" : " not in-band"));
        // With SIP as the type, the in-band key set next is the one that counts.
        setsyscfg(ENDPOINT_TYPE_KEY, "SIP");
        setsyscfg(INBAND_DTMF_KEY, c.inband ? "1" : "0");
        const int fd = record(0).ctl_fd;
        EXPECT_EQ(
            c.decode ? dtmf_decode_detect(fd, c.argument) : dtmf_encode_detect(fd, c.argument), 0);
        EXPECT_EQ(arguments_of(control_messages(0), 0x4004560Fu), c.modes);
    }
}

// A failing request is logged and the sequence goes on with the next one.
TEST_F(ToneTest, AFailingModeRequestDoesNotEndTheSequence) {
    LogCapture log;
    // Argument 0 makes three requests (2, 0, then 3 or 7), and each fails on descriptor -1.
    // Stopping at the first failure would leave one line instead of three.
    EXPECT_EQ(dtmf_decode_detect(-1, 0), -1);
    int failures = 0;
    for (const LoggedLine &line : log.lines())
        if (line.level == 1 && line.message.rfind("SYS ERROR: ", 0) == 0) ++failures;
    EXPECT_EQ(failures, 3);
}

}  // namespace
