/*
 * Drives the simulated agent, module and DSP through the steps of a call and reads back what each
 * side received. Steps move simulated time on until the daemon shows, by its state or its log,
 * that it has handled them, and several return that moment for later time checks. Readers such as
 * prompts() hand out only what is new since they were last called, so forget() simply calls them
 * and drops the results before the next step is judged.
 */
#include "call_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "channel/call_states.h"
#include "channel/voip_to_gsm_states.h"
#include "media/dsp_driver.h"
#include "platform/config_store.h"

namespace {

constexpr const char *PROMPT_NAMES[] = {"passwd", "enter",     "wrong_pw", "login_fail",
                                        "busy",   "not_found", "music"};

// Keys as the DSP reports them: 0-9, 10 star, 11 pound.
int key_code(char key) {
    if (key == '*') return 10;
    if (key == '#') return 11;
    return key - '0';
}

std::vector<uint8_t> padded_to_frames(std::vector<uint8_t> samples) {
    // Rounds up to whole frames: if a frame were 80 samples, 81 samples would become 160, the rest
    // silence. Empty input stays empty.
    const size_t frames = (samples.size() + DSP_PLAY_FRAME_SAMPLES - 1) / DSP_PLAY_FRAME_SAMPLES;
    samples.resize(frames * DSP_PLAY_FRAME_SAMPLES, ALAW_SILENCE);
    return samples;
}

}  // namespace

void set_or_unset(const char *key, const char *value) {
    if (value != nullptr)
        setsyscfg(key, value);
    else
        unsetsyscfg(key);
}

void CallFlow::bring_up(bool logged_in) {
    start();
    bring_up_module();
    if (logged_in) sim->agent.registered(0);
    advance(1);
    forget();
}

bool CallFlow::until(const std::function<bool()> &done, uint64_t limit_ms) {
    // The condition is asked before time moves, so one that already holds costs no time.
    for (uint64_t waited = 0; !done(); ++waited) {
        if (waited >= limit_ms) return false;
        advance(1);
    }
    return true;
}

uint64_t CallFlow::until_state(const char *state_name, uint64_t limit_ms) {
    // A miss is recorded but does not stop the test; the current moment is returned even then.
    EXPECT_TRUE(until([&] { return std::string(state()) == state_name; }, limit_ms))
        << "never reached " << state_name << ", still in " << state();
    return now();
}

uint64_t CallFlow::gsm_call_rings(const std::string &number) {
    // The log reaches back to the start of the test, so only a count above this one proves that
    // the new call arrived.
    const int before = log.count(4, "GSM incoming call");
    sim->modem.incoming_call(number);
    EXPECT_TRUE(until([&] { return log.count(4, "GSM incoming call") > before; }))
        << "the ringing call never reached the channel";
    return now();
}

uint64_t CallFlow::voip_call_rings(const std::string &caller) {
    if (!caller.empty()) sim->agent.caller(0, caller, "Caller");
    sim->agent.ringing(0);
    // The offer must be handled first: a line still idle is also not in the prepare state, and the
    // wait below would end at once.
    advance(1);
    EXPECT_TRUE(until([&] { return std::string(state()) != PREPARE_OUTGOING_CALL_STATE_NAME; }))
        << "the module never answered";
    return now();
}

void CallFlow::gsm_keys(const std::string &keys) {
    for (const char key : keys) {
        sim->dsp.key(0, key_code(key));
        // Handles each key before the next is sent, without letting time pass.
        advance(0);
    }
}

void CallFlow::voip_keys(const std::string &keys) {
    for (const char key : keys) {
        sim->agent.key(0, key);
        advance(0);
    }
}

void CallFlow::voip_hangs_up() {
    sim->agent.hung_up(0);
    expect_both_sides_idle();
    forget();
}

void CallFlow::voip_side_ends(const char *message) {
    sim->agent.send(0, message);
    advance(1);
    EXPECT_STREQ(state(), FXO_IDLE_STATE_NAME);
    EXPECT_EQ(agent_got(), (Texts{"hu"}));
    advance(3000);
    forget();
}

bool CallFlow::module_written(const std::string &command, uint64_t since) const {
    // The transcript is only read here, not used up, so commands already taken by forget() are
    // still found; `since` keeps out those of earlier calls.
    for (const SimTranscript::Entry &entry : sim->modem.transcript().entries())
        if (entry.direction == SimTranscript::Direction::TO_SIMULATOR && entry.ms >= since &&
            entry.bytes.find(command) != std::string::npos)
            return true;
    return false;
}

Values CallFlow::tones() {
    return sim->dsp.values(0, SIM_DSP_TONE_REQUEST);
}

Values CallFlow::detection_modes() {
    return sim->dsp.values(0, SIM_DSP_DETECT_MODE_REQUEST);
}

std::string CallFlow::identify(size_t first, size_t end) const {
    const std::vector<uint8_t> &samples = sim->audio.line(0).samples;
    for (const char *name : PROMPT_NAMES) {
        const std::vector<uint8_t> prompt = padded_to_frames(read_prompt(name));
        // A prompt may have been cut short, so only the part that was played is compared: of 800
        // samples stopped after 320, the first 320 count.
        const size_t compared = std::min(prompt.size(), end - first);
        // Comparing nothing would succeed, and the first name would be returned for an empty
        // playback.
        if (compared == 0) continue;
        if (std::equal(prompt.begin(), prompt.begin() + static_cast<long>(compared),
                       samples.begin() + static_cast<long>(first)))
            return name;
    }
    return "?";
}

Texts CallFlow::prompts() {
    const SimAudioLine &line = sim->audio.line(0);
    Texts names;
    for (; playbacks_seen_ < line.playbacks.size(); ++playbacks_seen_) {
        const size_t first = line.playbacks[playbacks_seen_].first;
        // A playback ends where the next one starts, and the last one at the samples recorded so
        // far, so a prompt still playing is named by its beginning and not reported again.
        const size_t end = playbacks_seen_ + 1 < line.playbacks.size()
                               ? line.playbacks[playbacks_seen_ + 1].first
                               : line.samples.size();
        names.push_back(identify(first, end));
    }
    return names;
}

std::vector<uint8_t> CallFlow::readout(const std::string &text, const std::string &language) const {
    std::vector<uint8_t> expected;
    for (const char c : text) {
        const std::string name = c == '.' ? "dot" : std::string(1, c);
        std::ifstream in(root.path("/usr/au/digit/") + name + "." + language, std::ios::binary);
        // Each character is padded by itself, so silence can also stand between characters, not
        // just at the end.
        const std::vector<uint8_t> one =
            padded_to_frames(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
        expected.insert(expected.end(), one.begin(), one.end());
    }
    return expected;
}

// Clearing the DSP's record empties tones() and detection_modes() together; prompts() moves its
// own position past the playbacks seen.
void CallFlow::forget() {
    for (int line = 0; line < sim->lines(); ++line) {
        agent_got(line);
        sim->dsp.clear(line);
    }
    module_got();
    prompts();
}
