/*
 * Ties the simulated devices of the board to one timeline. start() installs the callbacks through
 * which pins, DSP requests, agent datagrams and watched files reach their handlers; until then
 * nothing the daemon does is noted by these handlers. Most handlers only add an entry, but the
 * power key pin also drives the modem, and a new daemon socket makes the agent log in. The methods
 * that play an event add their own entries, with a note when the daemon could not be reached.
 * Modem traffic is left to gsm_watch_, which is flushed where its entries must keep their place
 * among the others.
 */
#include "sim_bench.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "media/audio_dev.h"
#include "media/dsp_driver.h"
#include "platform/device.h"
#include "platform/paths.h"
#include "sim_programs.h"

namespace {

struct NamedValue {
    uint32_t value;
    const char *name;
};

constexpr NamedValue tone_names[] = {
    {TONE_STOP, "stop"},         {TONE_OFF, "off"},           {TONE_DIAL, "dial"},
    {TONE_RINGBACK, "ringback"}, {TONE_PASSWORD, "password"}, {TONE_VOIP_DIAL, "VoIP dial"},
};

constexpr NamedValue detect_names[] = {
    {DSP_DETECT_OFF, "off"},
    {DSP_DETECT_VOIP_SIDE, "VoIP side"},
    {DSP_DETECT_RESET, "reset"},
    {DSP_DETECT_LINE, "line"},
};

constexpr const char *CONTROL_PIPE = "/etc/ipin";
constexpr const char *AGENT_SOCKET_PREFIX = ".ippui";

// Gives null for a value that is not in the table; the callers then print the number in
// hexadecimal.
const char *name_of(const NamedValue *table, size_t size, uint32_t value) {
    for (size_t i = 0; i < size; ++i)
        if (table[i].value == value) return table[i].name;
    return nullptr;
}

// Needs at least four bytes; on_dsp_message() checks the size before calling.
uint32_t le32(const std::vector<uint8_t> &bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The line of a daemon socket name ".ippui%d", or -1.
int agent_socket_line(const std::string &name) {
    // Exactly one character may follow the prefix. This keeps out the agent's own sockets, such as
    // ".ippui_cli0", which appear in the same folder and would otherwise look like a daemon
    // starting.
    const size_t prefix = std::strlen(AGENT_SOCKET_PREFIX);
    if (name.size() != prefix + 1 || name.compare(0, prefix, AGENT_SOCKET_PREFIX) != 0) return -1;
    const char digit = name[prefix];
    return digit >= '0' && digit <= '7' ? digit - '0' : -1;
}

// A key as the DSP reports it: 0-9, 10 star, 11 pound.
int dsp_key_code(char key) {
    // Expects a digit, star or pound; other characters are not refused.
    if (key == '*') return 10;
    if (key == '#') return 11;
    return key - '0';
}

}  // namespace

std::string dsp_request_text(uint32_t request, uint32_t value) {
    if (request == DSP_TONE_REQUEST) {
        const char *name = name_of(tone_names, std::size(tone_names), value);
        // The temporary string behind c_str() lives until the end of the whole statement, so the
        // pointer is still valid when it is appended.
        return std::string("tone ") + (name != nullptr ? name : hex32(value).c_str());
    }
    if (request == DSP_DETECT_MODE_REQUEST) {
        // The flag is taken out before the lookup because the table holds bare modes; it comes
        // back as a remark after the name.
        const uint32_t mode = value & ~DSP_DETECT_NOT_INBAND;
        const char *name = name_of(detect_names, std::size(detect_names), mode);
        std::string text = std::string("detect ") + (name != nullptr ? name : hex32(mode).c_str());
        if ((value & DSP_DETECT_NOT_INBAND) != 0) text += " (keys not in-band)";
        return text;
    }
    return "request " + hex32(request) + " " + std::to_string(value);
}

SimBench::SimBench(int lines, Timeline &timeline)
    : timeline_(timeline),
      board_(lines),
      gsm_watch_(board_.modem, timeline),
      store_(files_, timeline) {}

SimBench::~SimBench() {
    // Both callbacks lead into this object, so they are removed before its members go away.
    sim_gpio_on_pin(nullptr, nullptr);
    board_.modem.on_unsolicited = nullptr;
}

bool SimBench::ok(std::string &error) const {
    if (!board_.ok())
        error = "cannot lay the simulated board out under " + root_dir() + ": " + board_.error();
    else if (!files_.ok())
        error = "cannot watch the files under " + root_dir();
    else
        return true;
    return false;
}

void SimBench::start() {
    // Recordings count from here, not from the making of the board, so that they line up with the
    // run.
    board_.audio.set_start(loop_now_ms());
    gsm_watch_.attach();
    board_.modem.on_unsolicited = [this] { gsm_watch_.flush(); };
    sim_gpio_on_pin(on_pin, this);
    for (int line = 0; line < lines(); ++line) {
        // Each watch is allocated on its own because the hook keeps its address while the vector
        // grows.
        dsp_watches_.push_back(std::make_unique<DspWatch>(DspWatch{this, line}));
        board_.dsp.device(line).add_message_hook(on_dsp_message, dsp_watches_.back().get());
    }
    board_.agent.set_message_hook(
        [this](const AgentMessage &message) { on_agent_message(message); });
    // Binding a Unix socket creates its file, so this event tells that the daemon's end of a line
    // has appeared.
    files_.watch(root_path("/tmp"), IN_CREATE,
                 [this](const std::string &name, uint32_t) { on_tmp_created(name); });
    const std::string log = root_path(SIM_PROGRAM_LOG);
    const std::string folder = log.substr(0, log.rfind('/'));
    // The folder is watched, not the file, so the log need not exist yet. Events carry a bare file
    // name, which is compared with the end of the full path.
    files_.watch(folder, IN_MODIFY | IN_CLOSE_WRITE,
                 [this, log](const std::string &name, uint32_t) {
                     if (log.size() > name.size() &&
                         log.compare(log.size() - name.size(), name.size(), name) == 0)
                         on_program_log();
                 });
    store_.start();
}

void SimBench::agent_send(int line, const std::string &text) {
    // Added before the send, so that the daemon's reaction comes after its cause in the timeline.
    timeline_.add(SimSide::VOIP, SimFlow::TO_DAEMON, line, text);
    if (!board_.agent.send(line, text))
        timeline_.note(SimSide::VOIP, "the daemon's socket is not there");
}

void SimBench::agent_stop() {
    // Unbinding first takes the datagrams still waiting, so the daemon's last messages appear
    // before the note.
    for (int line = 0; line < lines(); ++line) board_.agent.unbind(line);
    agent_running_ = false;
    timeline_.note(SimSide::VOIP, "the agent ends: its sockets are gone");
}

void SimBench::agent_start() {
    for (int line = 0; line < lines(); ++line) board_.agent.rebind(line);
    agent_running_ = true;
    timeline_.note(SimSide::VOIP, "the agent starts again");
    // Logs every line in again, which also covers daemon sockets created while the agent was away:
    // on_tmp_created() ignores those.
    for (int line = 0; line < lines(); ++line) agent_send(line, "SVRD");
}

void SimBench::dsp_key(int line, char key) {
    timeline_.add(SimSide::DSP, SimFlow::TO_DAEMON, line, std::string("key ") + key);
    if (!board_.dsp.key(line, dsp_key_code(key)))
        timeline_.note(SimSide::DSP, "the daemon has not opened the line's DSP");
}

void SimBench::pipe_line(const std::string &text) {
    const std::string path = root_path(CONTROL_PIPE);
    // Without O_NONBLOCK, opening a pipe that nobody reads would block the simulator; with it,
    // open() fails at once and the reason is noted below.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const std::string bytes = text + "\n";
    const bool sent =
        fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // Saved before close(), which may change errno. It means something only if the open or the
    // write failed.
    const int error = errno;
    if (fd >= 0) close(fd);
    timeline_.add(SimSide::ATA, SimFlow::TO_DAEMON, -1, "pipe: " + text);
    if (!sent)
        timeline_.note(SimSide::ATA, "the control pipe: " + std::string(std::strerror(error)));
}

void SimBench::gsm_ring(const std::string &caller) {
    board_.modem.incoming_call(caller);
    gsm_watch_.flush();
}

void SimBench::gsm_note(const std::string &text) {
    // Brings out the modem's earlier traffic first, so that the note comes after it.
    gsm_watch_.flush();
    timeline_.add(SimSide::GSM, SimFlow::NOTE, -1, text);
}

void SimBench::on_dsp_message(void *context, const SimMessage &message) {
    const auto *watch = static_cast<DspWatch *>(context);
    // The input poll reads the pins every 500 ms: not worth a line each.
    if (message.kind != SIM_IOCTL || message.request == SIM_STATE_REQUEST) return;
    if (message.payload.size() != 4) return;
    const std::string text = dsp_request_text(message.request, le32(message.payload));
    watch->bench->timeline_.add(SimSide::DSP, SimFlow::FROM_DAEMON, watch->line, text);
}

void SimBench::on_pin(void *context, int pin, int level) {
    auto *bench = static_cast<SimBench *>(context);
    // The pin's entry comes before the modem is told, so whatever the modem does in response
    // follows it.
    bench->timeline_.add(SimSide::GPIO, SimFlow::FROM_DAEMON, -1,
                         "pin " + std::to_string(pin) + " = " + std::to_string(level));
    if (pin != SIM_POWER_KEY_PIN) return;
    bench->board_.modem.power_key(level);
    bench->gsm_watch_.flush();
}

void SimBench::on_agent_message(const AgentMessage &message) {
    std::string text = message.text;
    if (!message.line_feed) text += " (no line feed)";
    timeline_.add(SimSide::VOIP, SimFlow::FROM_DAEMON, message.line, text);
}

void SimBench::on_tmp_created(const std::string &name) {
    const int line = agent_socket_line(name);
    // The agent logs a line in as soon as the daemon's end of it is there.
    if (line < 0 || line >= lines() || !agent_running_) return;
    agent_send(line, "SVRD");
}

void SimBench::on_program_log() {
    std::ifstream in(root_path(SIM_PROGRAM_LOG), std::ios::binary);
    // The file is opened anew for each event and read from the end of the last whole line, so no
    // run is listed twice.
    in.seekg(static_cast<std::streamoff>(program_log_read_));
    const std::string &root = root_dir();
    std::string run;
    // Only whole lines: a stand-in that is still writing its line is read at its next change.
    while (std::getline(in, run) && !in.eof()) {
        // The extra 1 is the line feed that getline() drops: a line of 20 characters moves the
        // offset by 21. This must happen before the root is cut off, as the offset counts bytes of
        // the file.
        program_log_read_ += run.size() + 1;
        if (run.compare(0, root.size(), root) == 0) run.erase(0, root.size());
        timeline_.add(SimSide::ATA, SimFlow::FROM_DAEMON, -1, "ran " + run);
    }
}
