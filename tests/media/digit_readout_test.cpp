// Reading a text out digit by digit on a simulated line: each character's prompt in turn, in
// the line's language, then the device is closed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "audio_scenario.h"
#include "support/log_capture.h"

namespace {

class DigitReadoutTest : public AudioScenario {
  protected:
    // Writes a prompt for every read-out character with `suffix`, each of its own length and
    // bytes, and keeps what each holds.
    void write_digit_prompts(const char *suffix, uint8_t seed) {
        for (const char c : std::string("0123456789.")) {
            const std::string name = c == '.' ? "dot" : std::string(1, c);
            const Bytes bytes = prompt_bytes(100 + 37 * static_cast<size_t>(c % 11),
                                             static_cast<uint8_t>(seed + c));
            write_prompt(("/usr/au/digit/" + name + "." + suffix).c_str(), bytes);
            prompts[suffix][c] = bytes;
        }
    }

    // What the device receives for `text` read out in the prompts of `suffix`.
    Bytes expected_readout(const std::string &text, const char *suffix) {
        Bytes expected;
        for (const char c : text) {
            const Bytes one = padded_to_frames(prompts[suffix][c]);
            expected.insert(expected.end(), one.begin(), one.end());
        }
        return expected;
    }

    std::map<std::string, std::map<char, Bytes>> prompts;
};

TEST_F(DigitReadoutTest, AnAddressIsReadOutAndTheDeviceClosedAfterIt) {
    write_digit_prompts("au", 1);
    EXPECT_EQ(dsp_play_digit(&record(0), "192.168.1.10"), 0);
    run_for(5000);
    EXPECT_EQ(sim.line(0).samples, expected_readout("192.168.1.10", "au"));
    EXPECT_EQ(sim.line(0).closes, 1);
    EXPECT_EQ(record(0).data_fd, -1);
    EXPECT_FALSE(pump_running());
    // The read-out first ends the tone of the line.
    const std::vector<SimMessage> control = control_messages(0);
    ASSERT_EQ(control.size(), 1u);
    EXPECT_EQ(control[0].request, 0x40045601u);
    EXPECT_EQ(control[0].payload, (Bytes{0, 0, 0, 0}));
}

TEST_F(DigitReadoutTest, TheLineLanguageChoosesThePrompts) {
    write_digit_prompts("au", 1);
    write_digit_prompts("en_US", 2);
    write_digit_prompts("zh_CN", 3);
    for (const char *lang : {"en_US", "zh_CN"}) {
        SCOPED_TRACE(lang);
        sim.clear(0);
        std::snprintf(record(0).lang, sizeof record(0).lang, "%s", lang);
        EXPECT_EQ(dsp_play_digit(&record(0), "10.0.0.1"), 0);
        run_for(5000);
        EXPECT_EQ(sim.line(0).samples, expected_readout("10.0.0.1", lang));
    }
}

// The read-out ends at the first character without a prompt, or whose prompt is missing.
TEST_F(DigitReadoutTest, TheReadOutStopsAtACharacterItCannotSpeak) {
    write_digit_prompts("au", 1);
    std::filesystem::remove(root.path("/usr/au/digit/7.au"));
    struct Case {
        std::string text;
        std::string spoken;
        const char *log_line;  // null: none expected
    };
    const Case cases[] = {
        {"19a2", "19", nullptr},
        {"1.27.3", "1.2", "load file /usr/au/digit/7 failed!"},
        {std::string(200, '1'), std::string(127, '1'), nullptr},  // the text is cut to 127
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        sim.clear(0);
        LogCapture log;
        EXPECT_EQ(dsp_play_digit(&record(0), c.text.c_str()), 0);
        run_for(10000);
        EXPECT_EQ(sim.line(0).samples, expected_readout(c.spoken, "au"));
        EXPECT_EQ(sim.line(0).closes, 1);
        if (c.log_line != nullptr) {
            EXPECT_EQ(log.count(4, c.log_line), 1);
        }
    }
}

TEST_F(DigitReadoutTest, ATextWhoseFirstPromptFailsPlaysNothing) {
    for (const char *text : {"", "x1", "7"}) {
        SCOPED_TRACE(text);
        LogCapture log;
        EXPECT_EQ(dsp_play_digit(&record(0), text), -1);
        EXPECT_EQ(log.count(4, "load digit failed!"), 1);
        run_for(200);
        EXPECT_EQ(record(0).data_fd, -1);
        EXPECT_FALSE(pump_running());
        EXPECT_TRUE(sim.line(0).samples.empty());
    }
}

}  // namespace
