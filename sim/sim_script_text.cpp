// Steps written back as script lines, for the timeline and the summary.
#include <iterator>

#include "sim_script.h"

namespace {

struct KindWords {
    StepKind kind;
    const char *words;
};

constexpr KindWords kind_words[] = {
    {StepKind::SAY, "say"},
    {StepKind::WAIT, "wait"},
    {StepKind::GSM_RING, "gsm ring"},
    {StepKind::GSM_ANSWER, "gsm answer"},
    {StepKind::GSM_HANGUP, "gsm hangup"},
    {StepKind::GSM_BUSY, "gsm busy"},
    {StepKind::GSM_NO_ANSWER, "gsm noanswer"},
    {StepKind::GSM_SMS, "gsm sms"},
    {StepKind::GSM_SILENT, "gsm silent"},
    {StepKind::GSM_SPEAK, "gsm speak"},
    {StepKind::GSM_REGISTER, "gsm register"},
    {StepKind::GSM_UNREGISTER, "gsm unregister"},
    {StepKind::GSM_SIGNAL, "gsm signal"},
    {StepKind::VOIP_REGISTER, "voip register"},
    {StepKind::VOIP_UNREGISTER, "voip unregister"},
    {StepKind::VOIP_CALL, "voip call"},
    {StepKind::VOIP_ANSWER, "voip answer"},
    {StepKind::VOIP_HANGUP, "voip hangup"},
    {StepKind::VOIP_BUSY, "voip busy"},
    {StepKind::VOIP_KEYS, "voip keys"},
    {StepKind::VOIP_SEND, "voip send"},
    {StepKind::VOIP_RESTART, "voip restart"},
    {StepKind::DSP_KEYS, "dsp keys"},
    {StepKind::PIPE, "pipe"},
    {StepKind::STORE_SET, "store"},
    {StepKind::EXPECT, "expect"},
    {StepKind::EXPECT_NO, "expect no"},
    {StepKind::EXPECT_REGISTERED, "expect registered"},
    {StepKind::EXPECT_STORE, "expect store"},
    {StepKind::EXPECT_EXIT, "expect exit"},
    {StepKind::STOP, "stop"},
};

// Only a whole number of seconds is written in seconds: 1500 gives "1500ms", 2000 gives "2s",
// 120000 gives "120s" and 0 gives "0s". Minutes are not used, so the text may differ from the
// script's own.
std::string duration_text(uint64_t ms) {
    if (ms % 1000 != 0) return std::to_string(ms) + "ms";
    return std::to_string(ms / 1000) + "s";
}

std::string words_of(StepKind kind) {
    for (const KindWords &row : kind_words)
        if (row.kind == kind) return row.words;
    return "?";
}

// The result brings its own leading blank and is empty for SCRIPT_ALL_LINES (-1), so a caller can
// append it without a check.
std::string line_words(const ScriptStep &step) {
    return step.line >= 0 ? " " + std::to_string(step.line) : "";
}

std::string expected_words(const ScriptStep &step) {
    std::string side = side_name(step.side);
    // Script lines name the side in small letters; only A to Z are changed here.
    for (char &c : side) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::string text = " " + side;
    if (step.line >= 0) text += " line " + std::to_string(step.line);
    // Text that contains a blank is put in double quotes, so that its end can be told from the
    // "within" or "for" that follows.
    const bool blank = step.text.find(' ') != std::string::npos;
    return text + " " + (blank ? "\"" + step.text + "\"" : step.text);
}

// What follows the kind's words.
std::string arguments(const ScriptStep &step) {
    switch (step.kind) {
        case StepKind::SAY:
        case StepKind::PIPE:
        case StepKind::GSM_RING:
            return " " + step.text;
        case StepKind::WAIT:
            return " " + duration_text(step.duration_ms);
        case StepKind::GSM_SMS:
        case StepKind::STORE_SET:
            return " " + step.text + " " + step.value;
        case StepKind::GSM_SIGNAL:
            return " " + std::to_string(step.number);
        case StepKind::VOIP_CALL:
            return line_words(step) + (step.text.empty() ? "" : " " + step.text);
        case StepKind::VOIP_KEYS:
        case StepKind::DSP_KEYS:
        case StepKind::VOIP_SEND:
            return line_words(step) + " " + step.text;
        case StepKind::EXPECT:
            return expected_words(step) + " within " + duration_text(step.duration_ms);
        case StepKind::EXPECT_NO:
            return expected_words(step) + " for " + duration_text(step.duration_ms);
        case StepKind::EXPECT_REGISTERED:
            return " within " + duration_text(step.duration_ms);
        case StepKind::EXPECT_STORE:
            return " " + step.text + "=" + step.value + " within " +
                   duration_text(step.duration_ms);
        case StepKind::EXPECT_EXIT:
            return " " + std::to_string(step.number) + " within " + duration_text(step.duration_ms);
        default:
            return line_words(step);
    }
}

}  // namespace

std::string describe_step(const ScriptStep &step) {
    return words_of(step.kind) + arguments(step);
}
