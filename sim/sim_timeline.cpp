/*
 * Stores each event, prints it as one line and passes it to the listeners, all in the same call.
 * The two ways in, add for traffic and note for remarks, fill an event and give it to push, which
 * stamps the time and uses format for the printed line. The names, script words, peer prefixes and
 * colours come from one table of sides. An event's time is fixed when it is pushed, so the start
 * must be set before the first event that should count from it.
 */
#include "sim_timeline.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdlib>
#include <iterator>

#include "platform/event_loop.h"
#include "sim_transcript.h"

namespace {

struct SideStyle {
    SimSide side;
    const char *name;  // as printed
    const char *word;  // as a script writes it
    const char *peer;  // who speaks to the daemon on this side
    const char *colour;
};

constexpr SideStyle side_styles[] = {
    {SimSide::GSM, "GSM", "gsm", "gsm> ", "\033[36m"},
    {SimSide::VOIP, "VoIP", "voip", "agent> ", "\033[32m"},
    {SimSide::DSP, "DSP", "dsp", "dsp> ", "\033[35m"},
    {SimSide::GPIO, "GPIO", "gpio", "gpio> ", "\033[33m"},
    {SimSide::STORE, "store", "store", "", "\033[34m"},
    {SimSide::ATA, "ata", "ata", "", "\033[1m"},
    {SimSide::SIM, "sim", "sim", "", ""},
};

constexpr const char *RESET = "\033[0m";
constexpr const char *DIM = "\033[2m";
constexpr const char *BOLD = "\033[1m";
constexpr const char *PASS_COLOUR = "\033[1;32m";
constexpr const char *FAIL_COLOUR = "\033[1;31m";

// A side without a row gets the last one, so the sim row, with no peer and no colour, must stay at
// the end of the table.
const SideStyle &style_of(SimSide side) {
    for (const SideStyle &style : side_styles)
        if (style.side == side) return style;
    return side_styles[std::size(side_styles) - 1];
}

// The remainder is padded with zeros to three digits: 6020 ms prints as 6.020, not 6.20.
std::string time_text(uint64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%6" PRIu64 ".%03" PRIu64, ms / 1000, ms % 1000);
    return text;
}

std::string padded(const std::string &text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The text of an event with its mark: what follows the side and line columns.
std::string body(const TimelineEvent &event, bool colour) {
    const auto paint = [colour](const char *code, const std::string &text) {
        return colour ? code + text + RESET : text;
    };
    switch (event.mark) {
        case SimMark::HEADING:
            return paint(BOLD, "== " + event.text + " ==");
        case SimMark::PASS:
            return paint(PASS_COLOUR, "ok") + "    " + event.text;
        case SimMark::FAIL:
            return paint(FAIL_COLOUR, "FAIL  " + event.text);
        case SimMark::PLAIN:
            break;
    }
    // Only plain events get this far; a marked one has returned with neither speaker prefix nor
    // detail.
    const SideStyle &style = style_of(event.side);
    std::string prefix;
    // On the ata side the side column already reads "ata", so the prefix would repeat it.
    if (event.flow == SimFlow::FROM_DAEMON && event.side != SimSide::ATA) prefix = "ata> ";
    if (event.flow == SimFlow::TO_DAEMON) prefix = style.peer;
    // Texts from outside may hold line feeds and other control characters: one line each.
    std::string text = prefix + sim_escape(event.text, true);
    if (!event.detail.empty()) text += "  ~  " + sim_escape(event.detail, true);
    if (event.flow == SimFlow::NOTE && event.side != SimSide::SIM) return paint(DIM, text);
    return text;
}

}  // namespace

const char *side_name(SimSide side) {
    return style_of(side).name;
}

bool side_from_word(const std::string &word, SimSide &side) {
    for (const SideStyle &style : side_styles) {
        // The word "sim" is refused like an unknown one, and `side` keeps its old value whenever
        // the result is false.
        if (word != style.word || style.side == SimSide::SIM) continue;
        side = style.side;
        return true;
    }
    return false;
}

Timeline::Timeline(FILE *out, bool colour) : out_(out), colour_(colour) {}

uint64_t Timeline::now() const {
    const uint64_t loop_ms = loop_now_ms();
    // The subtraction is unsigned: with a start of 5000 and a clock of 4990 it would wrap to a
    // huge number, so an earlier clock reads as 0.
    return loop_ms > start_ms_ ? loop_ms - start_ms_ : 0;
}

void Timeline::add(SimSide side, SimFlow flow, int line, std::string text, std::string detail) {
    TimelineEvent event;
    event.side = side;
    event.flow = flow;
    event.line = line;
    event.text = std::move(text);
    event.detail = std::move(detail);
    push(std::move(event));
}

void Timeline::note(SimSide side, std::string text, SimMark mark) {
    TimelineEvent event;
    event.side = side;
    event.text = std::move(text);
    event.mark = mark;
    push(std::move(event));
}

void Timeline::push(TimelineEvent event) {
    event.ms = now();
    events_.push_back(std::move(event));
    const size_t index = events_.size() - 1;
    if (out_ != nullptr) {
        std::fprintf(out_, "%s\n", format(events_[index], colour_).c_str());
        // Without the flush, output to a file or pipe would sit in the buffer instead of appearing
        // as the event happens.
        std::fflush(out_);
    }
    // A listener may add events of its own: each is handed a copy and the index.
    const TimelineEvent copy = events_[index];
    // An event added by a listener runs through all listeners before this loop goes on, so a later
    // listener can get the inner event, with the higher index, first. A listener that adds an
    // event for every event it gets would never return.
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i](copy, index);
}

std::string Timeline::format(const TimelineEvent &event, bool colour) {
    const SideStyle &style = style_of(event.side);
    const std::string time = time_text(event.ms);
    const std::string side = padded(style.name, 6);
    // "L0 " and the blank are both three characters wide, which keeps the texts aligned for
    // one-digit lines.
    const std::string line = event.line >= 0 ? "L" + std::to_string(event.line) + " " : "   ";
    if (!colour) return time + "  " + side + line + body(event, false);
    // The side is padded before the colour codes go round it, since their bytes take no room on
    // screen but would count towards the width.
    return DIM + time + RESET + "  " + style.colour + side + RESET + line + body(event, true);
}

bool timeline_wants_colour(FILE *stream) {
    const char *no_colour = std::getenv("NO_COLOR");
    // NO_COLOR set to an empty string counts as not set.
    if (no_colour != nullptr && no_colour[0] != '\0') return false;
    return stream != nullptr && isatty(fileno(stream)) == 1;
}
