// ata-tool dtmf detect, run in-process on generated A-law recordings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../media/dtmf_tones.h"
#include "commands.h"
#include "media/dtmf_resonators.h"
#include "platform/config_store.h"
#include "platform/paths.h"
#include "support/temp_root.h"
#include "tool_run.h"

namespace {

// Builds short recordings from tones and silence, passes them to the dtmf command, and compares
// the exit status and both output streams with what the sound should give. A test writes its
// samples under the temporary root, run_dtmf returns the run's status, out and err, and
// parse_lines turns out into records that expect_one_key checks for order, code and timing. The
// recordings share one file name, so a run has to finish before the next recording is written.
// Tests that store a gap setting remove it again or keep it in a store under another root.
ToolRun run_dtmf(std::vector<std::string> args) {
    return run_tool(dtmf_command, "dtmf", std::move(args));
}

// One printed line: "mute N", "unmute N" or "key CODE N".
struct Line {
    std::string what;
    // Stays -1 for mute and unmute, whose rows carry no code.
    int code = -1;
    long long sample = -1;
};

// The first word of a row decides how many numbers follow: "key 11 1440" gives code 11 and sample
// 1440, "mute 160" only a sample. A malformed row fails the test but is still added, so the size
// of the result equals the number of rows printed.
std::vector<Line> parse_lines(const std::string &text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string row;
    while (std::getline(in, row)) {
        std::istringstream fields(row);
        Line line;
        fields >> line.what;
        if (line.what == "key") fields >> line.code;
        fields >> line.sample;
        // The last number must end the row: a missing number fails the stream, and anything after
        // it, even a blank, leaves eof unset.
        EXPECT_TRUE(fields && fields.eof()) << "line \"" << row << "\"";
        lines.push_back(line);
    }
    return lines;
}

class DtmfToolTest : public ::testing::Test {
  protected:
    // A recording of `key` for 100 ms, then 300 ms of silence.
    std::string write_key_recording(char key) const {
        AlawSamples samples = key_tone(key, 100);
        samples += silence(300);
        return write_recording(samples);
    }
    // Stores the samples byte for byte. A second call in the same test replaces the first
    // recording.
    std::string write_recording(const AlawSamples &samples) const {
        root.write_file("/rec.alaw", std::string(samples.begin(), samples.end()));
        return root.path("/rec.alaw");
    }
    TempRoot root;
};

// The three lines of one key; the key's delay after the unmute (both counted from the key's
// last sample) shows the gap in use: 8 samples per ms beyond the 40 ms of the unmute.
void expect_one_key(const ToolRun &run, int code, int gap_ms) {
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<Line> lines = parse_lines(run.out);
    // Has to stop here on any other count, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0].what, "mute");
    // At 8 samples per ms this is from 10 ms up to, but not including, 100 ms, so the mute must
    // come while the tone still sounds.
    EXPECT_GE(lines[0].sample, 80);
    EXPECT_LT(lines[0].sample, 800);
    // The unmute is due at 40 ms, so a gap of 20 or 30 puts the key before it and a gap of 45 or
    // more puts the key after it.
    const Line &unmute = gap_ms < 40 ? lines[2] : lines[1];
    const Line &key = gap_ms < 40 ? lines[1] : lines[2];
    EXPECT_EQ(unmute.what, "unmute");
    EXPECT_EQ(key.what, "key");
    EXPECT_EQ(key.code, code);
    // Negative when the key comes first: a gap of 20 gives 8 * (20 - 40) = -160 samples, the
    // default of 60 gives 160, and 100 gives 480.
    EXPECT_EQ(key.sample - unmute.sample, 8 * (gap_ms - 40)) << run.out;
    EXPECT_EQ(unmute.sample % 8, 0);
}

TEST_F(DtmfToolTest, PrintsTheMuteTheUnmuteAndTheKey) {
    expect_one_key(run_dtmf({"detect", write_key_recording('#')}), 11, 60);
}

TEST_F(DtmfToolTest, GapHasTheLimitsOfTheSetting) {
    struct GapCase {
        const char *gap;
        int gap_ms;
    };
    const std::string file = write_key_recording('8');
    // Values are brought into 20 to 100 instead of being refused: 5 and -1 become 20, 250 becomes
    // 100, and 45 and 99 pass unchanged. The -1 also shows that the word after --gap is taken as
    // its value, not as an option.
    for (const GapCase c : {GapCase{"5", 20}, GapCase{"20", 20}, GapCase{"45", 45},
                            GapCase{"99", 99}, GapCase{"250", 100}, GapCase{"-1", 20}}) {
        SCOPED_TRACE(c.gap);
        expect_one_key(run_dtmf({"detect", "--gap", c.gap, file}), 8, c.gap_ms);
    }
}

TEST_F(DtmfToolTest, GapDefaultsToTheStoredSetting) {
    const std::string file = write_key_recording('C');
    ASSERT_EQ(setsyscfg("DTMF_MIN_T_GAP", "250"), 0);
    // The stored 250 is limited to 100 just as an option would be; the option then wins over the
    // store, and without either the gap is 60.
    expect_one_key(run_dtmf({"detect", file}), 19, 100);
    expect_one_key(run_dtmf({"detect", "--gap", "30", file}), 19, 30);
    ASSERT_EQ(unsetsyscfg("DTMF_MIN_T_GAP"), 0);
    expect_one_key(run_dtmf({"detect", file}), 19, 60);
}

TEST_F(DtmfToolTest, RootNamesTheStoreToRead) {
    const std::string file = write_key_recording('4');
    const std::string other = root.dir() + "/other";
    std::filesystem::create_directories(other);
    // The store is closed before each change of root, so that the 80 is written under the other
    // root and not into a store still open under the first.
    syscfg_close();
    set_root_dir(other);
    ASSERT_EQ(setsyscfg("DTMF_MIN_T_GAP", "80"), 0);
    syscfg_close();
    set_root_dir(root.dir());
    expect_one_key(run_dtmf({"detect", "--root", other, file}), 4, 80);
    // The command runs in this process, so a root it left changed would carry over; the run after
    // this must find no setting and use 60 again.
    EXPECT_EQ(root_dir(), root.dir());
    expect_one_key(run_dtmf({"detect", file}), 4, 60);
}

TEST_F(DtmfToolTest, ReadsStandardInputForADash) {
    const std::string file = write_key_recording('0');
    const ToolRun from_file = run_dtmf({"detect", file});
    const int saved = dup(STDIN_FILENO);
    const int input = open(file.c_str(), O_RDONLY);
    ASSERT_GE(input, 0);
    ASSERT_GE(dup2(input, STDIN_FILENO), 0);
    close(input);
    // The stdin stream is shared with the command, and an end-of-file mark left on it would make
    // the next read stop at once. It is cleared before the run and again after the descriptor is
    // restored.
    clearerr(stdin);
    const ToolRun from_stdin = run_dtmf({"detect", "-"});
    dup2(saved, STDIN_FILENO);
    close(saved);
    clearerr(stdin);
    expect_one_key(from_stdin, 0, 60);
    EXPECT_EQ(from_stdin.out, from_file.out);
}

TEST_F(DtmfToolTest, KeysFollowingEachOtherAreEachPrinted) {
    AlawSamples samples = key_tone('1', 100);
    samples += silence(150);
    samples += key_tone('D', 100);
    // With the default gap of 60 ms the second key is due after these 50 ms, so finding code 20
    // below shows that detection is carried on past the last sample.
    samples += silence(50);  // the recording ends before the last key is out
    const std::vector<Line> lines = parse_lines(run_dtmf({"detect", write_recording(samples)}).out);
    std::vector<int> keys;
    for (const Line &line : lines)
        if (line.what == "key") keys.push_back(line.code);
    EXPECT_EQ(keys, (std::vector<int>{1, 20}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().what, "unmute");  // 100 ms after the second tone
}

TEST_F(DtmfToolTest, SilencePrintsNothing) {
    const ToolRun run = run_dtmf({"detect", write_recording(silence(500))});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    // A recording of no bytes at all is valid input too, not an error.
    const ToolRun empty = run_dtmf({"detect", write_recording({})});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "");
}

TEST_F(DtmfToolTest, BadUsageExitsWith2) {
    const std::string file = write_recording(silence(10));
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"detect"},
        {"listen", file},
        {"detect", "--gap"},
        {"detect", file, "--gap"},
        {"detect", "--gap", "", file},
        {"detect", "--gap", "fast", file},
        {"detect", "--gap", "50ms", file},
        {"detect", "--root"},
        {"detect", "--fast", file},
        {"detect", "--lanes"},
        {"detect", "--lanes", "neon", file},
        {"detect", file, file},
    };
    for (const std::vector<std::string> &args : cases) {
        std::string shown;
        for (const std::string &arg : args) shown += " '" + arg + "'";
        SCOPED_TRACE(shown);
        const ToolRun run = run_dtmf(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage: ata-tool dtmf detect"), std::string::npos) << run.err;
    }
}

// Every form of the resonators prints the same lines; the form in use before comes back.
TEST_F(DtmfToolTest, EveryFormOfTheResonatorsPrintsTheSameLines) {
    AlawSamples samples = key_tone('5', 80);
    samples += silence(120);
    samples += key_tone('#', 50, 20000);
    samples += silence(300);
    const std::string file = write_recording(samples);
    const DtmfLanes before = dtmf_lanes();
    const ToolRun automatic = run_dtmf({"detect", file});
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_EQ(parse_lines(automatic.out).size(), 6u) << automatic.out;  // two keys
    const ToolRun scalar = run_dtmf({"detect", "--lanes", "scalar", file});
    EXPECT_EQ(scalar.status, 0);
    EXPECT_EQ(scalar.out, automatic.out);
    EXPECT_EQ(dtmf_lanes(), before);
    const ToolRun vector = run_dtmf({"detect", "--lanes", "vector", file});
    if (dtmf_use_lanes(DtmfLanes::VECTOR)) {
        dtmf_use_lanes(before);
        EXPECT_EQ(vector.status, 0);
        EXPECT_EQ(vector.out, automatic.out);
    } else {
        EXPECT_EQ(vector.status, 1);
        EXPECT_NE(vector.err.find("no vector form"), std::string::npos) << vector.err;
    }
    EXPECT_EQ(dtmf_lanes(), before);
}

TEST_F(DtmfToolTest, HelpAndUnreadableFiles) {
    const ToolRun help = run_dtmf({"--help"});
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the start, so the help must open with
    // the usage line. It goes to standard output, while usage errors go to standard error.
    EXPECT_EQ(help.out.rfind("usage: ata-tool dtmf detect [--gap MS]", 0), 0u) << help.out;
    EXPECT_EQ(run_dtmf({"detect", "-h"}).status, 0);

    const ToolRun missing = run_dtmf({"detect", root.path("/none.alaw")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;

    // A directory can be opened for reading but not read, so this reaches the read error and not
    // the open error above.
    const ToolRun folder = run_dtmf({"detect", root.dir()});
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("cannot read"), std::string::npos) << folder.err;
}

}  // namespace
