/*
 * Turns the text of a simulator script into a list of steps, one for each line that is neither
 * blank nor a comment. load_script reads a file and hands its text to parse_script, which wraps
 * each line in a LineParse; split_words cuts it into words, and parse_line picks a parser by the
 * first word. The parsers fill in one ScriptStep, or leave a message in the LineParse and return
 * false. The first bad line ends the parse, and its number goes out with the message.
 */
#include "sim_script.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/chars.h"
#include "platform/config_number.h"

namespace {

// The longest script line taken.
constexpr size_t MAX_SCRIPT_LINE = 4096;
// The largest script file read.
constexpr size_t MAX_SCRIPT_BYTES = 1024 * 1024;

// The quoted flag lets a script use a keyword such as line or within as plain text. For a quoted
// word, end lies behind the closing quote.
struct Word {
    std::string text;
    size_t end = 0;  // just after the word in the line
    bool quoted = false;
};

// One script line being parsed: its words, and the error when it fails.
struct LineParse {
    // Already trimmed and not empty when parse_script sets it, so split_words finds at least one
    // word and word(0) exists. word(i) itself checks no range.
    std::string raw;
    std::vector<Word> words;
    int lines = 1;  // telephone lines of the run
    std::string error;

    bool fail(const std::string &message) {
        error = message;
        return false;
    }
    size_t count() const { return words.size(); }
    const std::string &word(size_t i) const { return words[i].text; }
    // The raw text after word `i`, blanks around it removed.
    std::string rest_after(size_t i) const;
};

std::string trimmed(const std::string &text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && char_is_space(text[begin])) ++begin;
    while (end > begin && char_is_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Keeps the inner blanks and quotes as written: for say a  "b c" the rest after word 0 is a  "b
// c", with both blanks.
std::string LineParse::rest_after(size_t i) const {
    return trimmed(raw.substr(words[i].end));
}

// Splits a line into words; a word that begins with '"' runs to the next '"'.
bool split_words(LineParse &parse) {
    const std::string &raw = parse.raw;
    size_t at = 0;
    while (at < raw.size()) {
        if (char_is_space(raw[at])) {
            ++at;
            continue;
        }
        Word word;
        if (raw[at] == '"') {
            // There is no escape, so quoted text cannot hold a quote itself. Only a quote at the
            // start of a word counts: KEY="a b" becomes the two words KEY="a and b". An unclosed
            // one fails the line whatever its step, even say.
            const size_t close = raw.find('"', at + 1);
            if (close == std::string::npos) return parse.fail("a quote is not closed");
            word.text = raw.substr(at + 1, close - at - 1);
            word.quoted = true;
            at = close + 1;
        } else {
            const size_t begin = at;
            while (at < raw.size() && !char_is_space(raw[at])) ++at;
            word.text = raw.substr(begin, at - begin);
        }
        word.end = at;
        parse.words.push_back(std::move(word));
    }
    return true;
}

// Nine digits at most, so the largest value, 999999999, still fits an int. Signs and blanks are
// refused here, before the number is converted.
bool all_digits(const std::string &text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (!char_is_digit(c)) return false;
    return true;
}

// Takes 0 to max. On failure out keeps its value, so parse_voip_send can use this to try whether a
// word is a line number.
bool parse_small_number(const std::string &text, int64_t max, int &out) {
    if (!all_digits(text)) return false;
    const auto value = parse_config_number(text.c_str(), 10, 0, max, "script number");
    if (!value) return false;
    out = static_cast<int>(*value);
    return true;
}

// One to 64 characters, with a plus sign only in front: +49123 and *100# pass, while 49+1 and a
// lone + do not.
bool phone_number_ok(const std::string &number) {
    if (number.empty() || number.size() > 64) return false;
    for (size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (char_is_digit(c) || c == '*' || c == '#' || (c == '+' && i == 0)) continue;
        return false;
    }
    return number != "+";
}

// The letters A to D, capitals only, are for voip keys; dsp keys refuses them. An empty text must
// fail, since the runner presses the first key without looking at the length.
bool keys_ok(const std::string &keys, bool letters) {
    if (keys.empty() || keys.size() > 64) return false;
    for (char c : keys) {
        const bool letter = c >= 'A' && c <= 'D';
        if (!char_is_digit(c) && c != '*' && c != '#' && !(letters && letter)) return false;
    }
    return true;
}

bool take_line(LineParse &parse, size_t i, ScriptStep &step) {
    if (i >= parse.count()) return parse.fail("a line number is missing");
    if (!parse_small_number(parse.word(i), parse.lines - 1, step.line))
        return parse.fail("'" + parse.word(i) + "' is no line of 0 to " +
                          std::to_string(parse.lines - 1));
    return true;
}

// The argument i is the number of words the step may have, so word(i) is the first one too many.
bool no_more(LineParse &parse, size_t i) {
    if (parse.count() > i) return parse.fail("'" + parse.word(i) + "' is one word too many");
    return true;
}

// ---- gsm ... -------------------------------------------------------------------------

struct SimpleWord {
    const char *word;
    StepKind kind;
};

constexpr SimpleWord gsm_simple[] = {
    {"answer", StepKind::GSM_ANSWER},
    {"hangup", StepKind::GSM_HANGUP},
    {"busy", StepKind::GSM_BUSY},
    {"silent", StepKind::GSM_SILENT},
    {"speak", StepKind::GSM_SPEAK},
    {"register", StepKind::GSM_REGISTER},
    {"unregister", StepKind::GSM_UNREGISTER},
    {"noanswer", StepKind::GSM_NO_ANSWER},
};

bool parse_gsm(LineParse &parse, ScriptStep &step) {
    if (parse.count() < 2) return parse.fail("gsm needs what happens");
    const std::string &what = parse.word(1);
    for (const SimpleWord &simple : gsm_simple) {
        if (what != simple.word) continue;
        step.kind = simple.kind;
        return no_more(parse, 2);
    }
    if (what == "ring") {
        step.kind = StepKind::GSM_RING;
        if (parse.count() < 3 || !phone_number_ok(parse.word(2)))
            return parse.fail("gsm ring needs the caller's number");
        step.text = parse.word(2);
        return no_more(parse, 3);
    }
    if (what == "sms") {
        step.kind = StepKind::GSM_SMS;
        if (parse.count() < 4 || !phone_number_ok(parse.word(2)))
            return parse.fail("gsm sms needs the sender's number and a text");
        step.text = parse.word(2);
        // Unquoted text comes from the raw line rather than from the words, so a message with two
        // blanks in a row keeps them.
        step.value = parse.words[3].quoted ? parse.word(3) : parse.rest_after(2);
        return true;
    }
    if (what == "signal") {
        step.kind = StepKind::GSM_SIGNAL;
        if (parse.count() < 3 || !parse_small_number(parse.word(2), 99, step.number))
            return parse.fail("gsm signal needs a level of 0 to 99");
        return no_more(parse, 3);
    }
    return parse.fail("gsm does not know '" + what + "'");
}

// ---- voip ... and dsp ... ------------------------------------------------------------

constexpr SimpleWord voip_line_words[] = {
    {"answer", StepKind::VOIP_ANSWER},
    {"hangup", StepKind::VOIP_HANGUP},
    {"busy", StepKind::VOIP_BUSY},
};

bool parse_voip_call(LineParse &parse, ScriptStep &step) {
    step.kind = StepKind::VOIP_CALL;
    if (!take_line(parse, 2, step)) return false;
    // The number is optional; without it step.text stays empty, and the runner rings the line
    // without sending PDIAL.
    if (parse.count() < 4) return true;
    if (!phone_number_ok(parse.word(3))) return parse.fail("'" + parse.word(3) + "' is no number");
    step.text = parse.word(3);
    return no_more(parse, 4);
}

bool parse_keys(LineParse &parse, ScriptStep &step, bool letters) {
    if (!take_line(parse, 2, step)) return false;
    if (parse.count() < 4 || !keys_ok(parse.word(3), letters))
        return parse.fail(letters ? "keys are 0-9 * # A-D" : "keys are 0-9 * #");
    step.text = parse.word(3);
    return no_more(parse, 4);
}

// voip send [LINE] TEXT: a first word that is a line number, with more after it, is the line.
bool parse_voip_send(LineParse &parse, ScriptStep &step) {
    step.kind = StepKind::VOIP_SEND;
    step.line = 0;
    size_t text = 2;
    int line = 0;
    if (parse.count() > 3 && !parse.words[2].quoted &&
        parse_small_number(parse.word(2), parse.lines - 1, line)) {
        step.line = line;
        text = 3;
    }
    if (parse.count() <= text) return parse.fail("voip send needs the agent's text");
    step.text = parse.words[text].quoted ? parse.word(text) : parse.rest_after(text - 1);
    return !parse.words[text].quoted || no_more(parse, text + 1);
}

bool parse_voip(LineParse &parse, ScriptStep &step) {
    if (parse.count() < 2) return parse.fail("voip needs what happens");
    const std::string &what = parse.word(1);
    for (const SimpleWord &simple : voip_line_words) {
        if (what != simple.word) continue;
        step.kind = simple.kind;
        return take_line(parse, 2, step) && no_more(parse, 3);
    }
    if (what == "register" || what == "unregister") {
        step.kind = what == "register" ? StepKind::VOIP_REGISTER : StepKind::VOIP_UNREGISTER;
        // A line is optional here; the runner takes a negative step.line to mean every line.
        if (parse.count() > 2 && !take_line(parse, 2, step)) return false;
        return no_more(parse, 3);
    }
    if (what == "call") return parse_voip_call(parse, step);
    if (what == "keys") {
        step.kind = StepKind::VOIP_KEYS;
        return parse_keys(parse, step, true);
    }
    if (what == "send") return parse_voip_send(parse, step);
    if (what == "restart") {
        step.kind = StepKind::VOIP_RESTART;
        return no_more(parse, 2);
    }
    return parse.fail("voip does not know '" + what + "'");
}

bool parse_dsp(LineParse &parse, ScriptStep &step) {
    if (parse.count() < 2 || parse.word(1) != "keys") return parse.fail("dsp knows only keys");
    step.kind = StepKind::DSP_KEYS;
    return parse_keys(parse, step, false);
}

// ---- expect ... ----------------------------------------------------------------------

// Takes a trailing "WORD DURATION" (within, for): false when it is malformed.  `found` tells
// whether it was there.
bool take_trailing_duration(LineParse &parse, const char *word, ScriptStep &step, bool &found) {
    found = false;
    const size_t n = parse.count();
    // Only an unquoted keyword in the last place but one counts. Once it is there, the word after
    // it must be a duration: expect ata within reach is an error, not a text, unless within is
    // quoted.
    if (n < 2 || parse.words[n - 2].quoted || parse.word(n - 2) != word) return true;
    if (!parse_duration(parse.word(n - 1), step.duration_ms))
        return parse.fail("'" + parse.word(n - 1) + "' is no duration (500ms, 5s, 2m)");
    // Cuts both words off so that they do not become part of the expected text: expect voip hd
    // within 5s goes on as expect voip hd. The raw line keeps them.
    parse.words.resize(n - 2);
    found = true;
    return true;
}

// SIDE [line N] TEXT from word `i` on.
bool parse_expected_event(LineParse &parse, size_t i, ScriptStep &step) {
    if (i >= parse.count() || !side_from_word(parse.word(i), step.side))
        return parse.fail("expect needs a side: gsm, voip, dsp, gpio, store or ata");
    ++i;
    // The word line is a keyword only when unquoted and followed by another word, so expect voip
    // line looks for the text line. To look for a longer text that begins with it, quote it.
    if (i + 1 < parse.count() && parse.word(i) == "line" && !parse.words[i].quoted) {
        if (!take_line(parse, i + 1, step)) return false;
        i += 2;
    }
    if (i >= parse.count()) return parse.fail("expect needs the text to look for");
    std::string text;
    // Joined from the words, because rest_after would bring back a duration that was already cut
    // off. Runs of blanks between unquoted words therefore shrink to one, and quotes disappear.
    for (size_t w = i; w < parse.count(); ++w) text += (w > i ? " " : "") + parse.word(w);
    if (text.empty()) return parse.fail("expect needs the text to look for");
    step.text = text;
    return true;
}

bool parse_expect_state(LineParse &parse, ScriptStep &step) {
    const std::string &what = parse.word(1);
    if (what == "registered") {
        step.kind = StepKind::EXPECT_REGISTERED;
        return no_more(parse, 2);
    }
    if (what == "exit") {
        step.kind = StepKind::EXPECT_EXIT;
        if (parse.count() < 3 || !parse_small_number(parse.word(2), 255, step.number))
            return parse.fail("expect exit needs a status of 0 to 255");
        return no_more(parse, 3);
    }
    step.kind = StepKind::EXPECT_STORE;
    // The first equals sign divides key and value, so A=b=c is key A with value b=c. KEY= is
    // allowed and gives an empty value; =x is refused for want of a key. A value with blanks needs
    // the whole word quoted, as in "KEY=a b".
    const size_t equals = parse.count() > 2 ? parse.word(2).find('=') : std::string::npos;
    if (parse.count() != 3 || equals == 0 || equals == std::string::npos)
        return parse.fail("expect store needs KEY=VALUE");
    step.text = parse.word(2).substr(0, equals);
    step.value = parse.word(2).substr(equals + 1);
    return true;
}

bool parse_expect(LineParse &parse, ScriptStep &step) {
    if (parse.count() < 2) return parse.fail("expect needs what to expect");
    bool found = false;
    if (parse.word(1) == "no") {
        step.kind = StepKind::EXPECT_NO;
        // Must come before the text is gathered. There is no default duration for expect no, since
        // its passing depends on how long nothing may be seen.
        if (!take_trailing_duration(parse, "for", step, found)) return false;
        if (!found) return parse.fail("expect no needs 'for DURATION' at the end");
        return parse_expected_event(parse, 2, step);
    }
    // Stands unless a trailing within overwrites it.
    step.duration_ms = SCRIPT_DEFAULT_WITHIN_MS;
    if (!take_trailing_duration(parse, "within", step, found)) return false;
    const std::string &what = parse.word(1);
    if (what == "registered" || what == "exit" || what == "store")
        return parse_expect_state(parse, step);
    step.kind = StepKind::EXPECT;
    return parse_expected_event(parse, 1, step);
}

// ---- the rest ------------------------------------------------------------------------

bool parse_other(LineParse &parse, ScriptStep &step) {
    const std::string &first = parse.word(0);
    if (first == "say") {
        step.kind = StepKind::SAY;
        step.text = parse.rest_after(0);
        return true;
    }
    if (first == "wait") {
        step.kind = StepKind::WAIT;
        if (parse.count() < 2 || !parse_duration(parse.word(1), step.duration_ms))
            return parse.fail("wait needs a duration (500ms, 5s, 2m)");
        return no_more(parse, 2);
    }
    if (first == "pipe") {
        step.kind = StepKind::PIPE;
        // Quoting is the way to send blanks at either end, which rest_after would remove.
        step.text =
            parse.count() > 1 && parse.words[1].quoted ? parse.word(1) : parse.rest_after(0);
        if (step.text.empty()) return parse.fail("pipe needs a text");
        return true;
    }
    if (first == "store") {
        step.kind = StepKind::STORE_SET;
        if (parse.count() < 2) return parse.fail("store needs a key");
        step.text = parse.word(1);
        // Key and value are separate words here, unlike in expect store: store KEY a b sets KEY to
        // a b, and store KEY alone sets it to an empty value.
        step.value =
            parse.count() > 2 && parse.words[2].quoted ? parse.word(2) : parse.rest_after(1);
        return true;
    }
    if (first == "stop") {
        step.kind = StepKind::STOP;
        return no_more(parse, 1);
    }
    return parse.fail("'" + first + "' is no step");
}

bool parse_line(LineParse &parse, ScriptStep &step) {
    if (!split_words(parse)) return false;
    const std::string &first = parse.word(0);
    if (first == "gsm") return parse_gsm(parse, step);
    if (first == "voip") return parse_voip(parse, step);
    if (first == "dsp") return parse_dsp(parse, step);
    if (first == "expect") return parse_expect(parse, step);
    return parse_other(parse, step);
}

}  // namespace

// Needs a unit and gives milliseconds: 1.5s is 1000 + 500 = 1500, and 0.25m is 250 thousandths
// times 60 = 15000. On failure ms keeps its value.
bool parse_duration(const std::string &text, uint64_t &ms) {
    size_t at = 0;
    uint64_t whole = 0;
    uint64_t thousandths = 0;
    uint64_t scale = 100;
    // Stops after nine digits, which keeps the later multiplication by 60000 far inside 64 bits. A
    // tenth digit stays in front of the unit, which then matches nothing; a fourth decimal fails
    // in the same way.
    while (at < text.size() && char_is_digit(text[at]) && at < 9)
        whole = whole * 10 + static_cast<uint64_t>(text[at++] - '0');
    if (at == 0) return false;
    if (at < text.size() && text[at] == '.') {
        const size_t digits_from = ++at;
        while (at < text.size() && char_is_digit(text[at]) && at - digits_from < 3) {
            thousandths += static_cast<uint64_t>(text[at++] - '0') * scale;
            scale /= 10;
        }
        if (at == digits_from) return false;
    }
    const std::string unit = text.substr(at);
    uint64_t result = 0;
    // Fractions of a millisecond are refused: 1.5ms fails, while 1.0ms passes as 1.
    if (unit == "ms" && thousandths == 0)
        result = whole;
    else if (unit == "s")
        result = whole * 1000 + thousandths;
    else if (unit == "m")
        result = whole * 60000 + thousandths * 60;
    else
        return false;
    if (result > SCRIPT_MAX_DURATION_MS) return false;
    ms = result;
    return true;
}

bool parse_script(const std::string &text, int lines, std::vector<ScriptStep> &steps,
                  ScriptError &error) {
    // Any steps from an earlier call go. After a failure the list holds the steps ahead of the bad
    // line, so it is complete only when the result is true.
    steps.clear();
    std::istringstream in(text);
    int number = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        // Lets a script with CRLF line ends parse like one with plain newlines.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (raw.size() > MAX_SCRIPT_LINE) {
            error = {number, "the line is longer than " + std::to_string(MAX_SCRIPT_LINE)};
            return false;
        }
        const std::string content = trimmed(raw);
        // Skipped lines have been counted already, so error and step numbers match the file. A #
        // further along the line is no comment, because keys and numbers use it.
        if (content.empty() || content[0] == '#') continue;
        LineParse parse;
        parse.raw = content;
        parse.lines = lines;
        ScriptStep step;
        step.source_line = number;
        if (!parse_line(parse, step)) {
            error = {number, parse.error};
            return false;
        }
        steps.push_back(std::move(step));
    }
    return true;
}

bool load_script(const std::string &path, int lines, std::vector<ScriptStep> &steps,
                 ScriptError &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = {0, "cannot read " + path};
        return false;
    }
    std::string text;
    char buffer[4096];
    // The last, short read fails but still delivers bytes, hence the test of gcount: a file of
    // 5000 bytes comes as 4096, then 904, and the third read gives 0 and ends the loop. An empty
    // file is no error and gives no steps.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > MAX_SCRIPT_BYTES) {
            error = {0, path + " is larger than " + std::to_string(MAX_SCRIPT_BYTES) + " bytes"};
            return false;
        }
    }
    return parse_script(text, lines, steps, error);
}
