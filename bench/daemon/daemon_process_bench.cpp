// bench_daemon_process: the real `ata` program as a process of its own, with 8 lines and every
// subsystem on, against the simulated board served by this program in real time.  Prints
//   - start-up to the event loop: from the program's start (spawn) until its status file
//     appears, which the daemon writes as the last step before its event loop, over several
//     starts;
//   - the system calls of one start, from the exec to the first wait of the event loop (its
//     first epoll_wait), counted by strace;
//   - the private memory of the idle daemon after start-up (RssAnon, /proc/PID/status);
//   - the playback pump's cost in the process: the daemon's CPU time per second of looped
//     music on line 0 (a VoIP call dialled out over GSM, answered, and "music" from the
//     agent), less its CPU time in the same call without music; beside it the floor of this
//     machine: the CPU time of a bare process that wakes every 40 ms and sends 4 frames to
//     another process (what any pump in a process of its own pays for its wake-ups and
//     messages);
//   - its wake-ups over an idle minute: the context switches of /proc/PID/status (a process
//     that sleeps in epoll_wait and wakes up counts one voluntary switch per wake-up), and the
//     epoll_wait calls under strace where strace is installed, each ended by a timer's
//     deadline or by input (the module's answers on the serial line told apart).
//
//   bench_daemon_process [--starts N] [--settle-seconds N] [--idle-seconds N]
//                        [--pump-seconds N]
//
// --settle-seconds: how long the module's default settings are given to go out after the
// daemon came up (50: the last of them, "AT+CLIR=0", goes out about 45 s after the module
// registered; one still going out would count among the idle minute's wake-ups).  Exits 1 when a
// figure cannot be measured (the daemon does not start, does not come up or does not end cleanly,
// or strace is missing).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_board.h"
#include "platform/config_store.h"
#include "platform/device.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "sim/sim_board.h"

extern char **environ;

namespace {

constexpr int LIMIT_MS = 20000;

// Starts a program with its standard output and error thrown away (the daemon's traces).
pid_t spawn(std::vector<std::string> words) {
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed != 0 ? -1 : pid;
}

pid_t start_ata(const std::string &root) {
    return spawn({ATA_PROGRAM, "--root", root, "--log-level", "1"});
}

bool end_ata(pid_t pid) {
    kill(pid, SIGTERM);
    int status = -1;
    const bool ended =
        serve_real_time([&] { return waitpid(pid, &status, WNOHANG) == pid; }, LIMIT_MS);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Watches the root's tmp folder for the status file's arrival (renamed into place).
struct StatusWatch {
    int fd = -1;
    double seen_ms = 0;
    long arrivals = 0;  // the file written anew (it arrives by a rename, or is made)
};

void status_arrived(void *context, int, int fd) {
    auto *watch = static_cast<StatusWatch *>(context);
    alignas(inotify_event) char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    const double now = monotonic_ms();
    // Each record is a fixed header followed by its name; the header is copied out, since a
    // record after a name of odd length need not be aligned for it.
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const char *name = buffer + at + sizeof event;
        if (event.len > 0 && std::strcmp(name, "ata.status") == 0) {
            ++watch->arrivals;
            if (watch->seen_ms == 0) watch->seen_ms = now;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
}

StatusWatch *watch_status() {
    auto *watch = new StatusWatch;
    watch->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch->fd, root_path("/tmp").c_str(), IN_MOVED_TO | IN_CREATE);
    register_sock(watch->fd, 1, watch, status_arrived);
    return watch;
}

void stop_watching(StatusWatch *watch) {
    unregister_sock(watch->fd);
    close(watch->fd);
    delete watch;
}

bool report_start_up(const std::string &root, int starts) {
    StatusWatch *watch = watch_status();
    std::vector<double> times;
    bool ok = true;
    for (int run = 0; run < starts; ++run) {
        watch->seen_ms = 0;
        const double start = monotonic_ms();
        const pid_t pid = start_ata(root);
        if (pid < 0 || !serve_real_time([&] { return watch->seen_ms != 0; }, LIMIT_MS)) {
            std::printf("start %d: the daemon never reached its loop\n", run);
            ok = false;
        } else {
            times.push_back(watch->seen_ms - start);
        }
        if (pid > 0 && !end_ata(pid)) {
            std::printf("start %d: the daemon did not end cleanly\n", run);
            ok = false;
        }
    }
    stop_watching(watch);
    if (times.empty()) return false;
    std::sort(times.begin(), times.end());
    std::printf(
        "start-up to the event loop (8 lines, %zu starts): median %.1f ms, min %.1f, "
        "max %.1f\n",
        times.size(), times[times.size() / 2], times.front(), times.back());
    return ok;
}

bool have_strace() {
    return std::system("command -v strace >/dev/null 2>&1") == 0;
}

// The program strace started: its only child.
pid_t traced_child(pid_t strace) {
    const std::string path =
        "/proc/" + std::to_string(strace) + "/task/" + std::to_string(strace) + "/children";
    std::ifstream in(path);
    pid_t child = -1;
    in >> child;
    return child;
}

// The system calls in strace's log before the first epoll_wait; -1 when there is none.
long calls_before_first_wait(const std::string &log) {
    std::ifstream in(log);
    std::string line;
    long calls = 0;
    while (std::getline(in, line)) {
        if (line.rfind("epoll_wait(", 0) == 0) return calls;
        if (line.find('(') != std::string::npos && line.rfind("---", 0) != 0) ++calls;
    }
    return -1;
}

// One start under strace: its system calls from the exec to the first wait of the loop.
bool report_start_up_calls(const std::string &root) {
    if (!have_strace()) {
        std::printf("strace is not installed: no count of the start-up's system calls\n");
        return false;
    }
    const std::string log = root + "/strace-start.txt";
    StatusWatch *watch = watch_status();
    const pid_t strace =
        spawn({"strace", "-o", log, ATA_PROGRAM, "--root", root, "--log-level", "1"});
    const bool up = strace > 0 && serve_real_time([&] { return watch->seen_ms != 0; }, LIMIT_MS);
    stop_watching(watch);
    if (strace < 0) return false;
    const pid_t child = traced_child(strace);
    if (child > 0) kill(child, SIGTERM);
    int status = 0;
    const bool ended =
        serve_real_time([&] { return waitpid(strace, &status, WNOHANG) == strace; }, LIMIT_MS);
    if (!ended) {
        kill(strace, SIGKILL);
        waitpid(strace, &status, 0);
    }
    const long calls = calls_before_first_wait(log);
    if (!up || calls < 0) {
        std::printf("start under strace: the daemon never reached its loop\n");
        return false;
    }
    std::printf("start-up system calls (8 lines, exec to the first wait of the loop): %ld\n",
                calls);
    return ended;
}

// A "Name:   value kB" line of /proc/PID/status, or -1.
long proc_status_value(pid_t pid, const char *name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        return std::strtol(line.c_str() + key.size(), nullptr, 10);
    }
    return -1;
}

bool stored(const std::string &key, const char *value) {
    const char *found = getsyscfg(key.c_str());
    return found != nullptr && std::strcmp(found, value) == 0;
}

bool bring_up(SimBoard &board) {
    if (!serve_real_time([] { return stored("GSM_STATUS", "LOGIN"); }, 60000)) return false;
    for (int line = 0; line < BENCH_LINES; ++line) board.agent.registered(line);
    return serve_real_time(
        [] {
            for (int line = 0; line < BENCH_LINES; ++line)
                if (!stored("STATUS_LINE" + std::to_string(line), "LOGIN")) return false;
            return true;
        },
        LIMIT_MS);
}

// strace of the daemon's waits and reads for the idle minute, where strace is installed: -y
// names each descriptor's file, so that a read of the serial line (a pseudo-terminal) tells
// the module's answers from other input.
pid_t start_strace(pid_t pid, const std::string &output) {
    if (!have_strace()) return -1;
    return spawn({"strace", "-y", "-e", "trace=epoll_wait,read,recvfrom,recvmsg", "-o", output,
                  "-p", std::to_string(pid)});
}

// What ended the daemon's waits: a timer's deadline (nothing ready) or input, and of the
// input the waits whose first read was of the serial line.
struct IdleWaits {
    long calls = 0;
    long deadlines = 0;
    long inputs = 0;
    long module = 0;
};

IdleWaits classify_waits(const std::string &log) {
    std::ifstream in(log);
    std::string line;
    IdleWaits waits;
    bool after_input = false;
    while (std::getline(in, line)) {
        if (line.rfind("epoll_wait(", 0) == 0) {
            const size_t result = line.rfind(" = ");
            if (result == std::string::npos) continue;
            const long ready = std::strtol(line.c_str() + result + 3, nullptr, 10);
            if (ready < 0) continue;  // interrupted
            ++waits.calls;
            after_input = ready > 0;
            if (after_input)
                ++waits.inputs;
            else
                ++waits.deadlines;
        } else if (after_input && (line.rfind("read(", 0) == 0 || line.rfind("recv", 0) == 0)) {
            after_input = false;
            if (line.find("</dev/pts/") != std::string::npos) ++waits.module;
        }
    }
    return waits;
}

IdleWaits stop_strace(pid_t strace, const std::string &output) {
    if (strace < 0) return {};
    kill(strace, SIGINT);
    waitpid(strace, nullptr, 0);
    return classify_waits(output);
}

// The context switches of an idle window: a process that sleeps in epoll_wait and wakes up
// makes one voluntary switch per wake-up.
// ... and the status file's writes in the same window.
void count_wake_ups(pid_t pid, int seconds) {
    StatusWatch *watch = watch_status();
    const long voluntary = proc_status_value(pid, "voluntary_ctxt_switches");
    const long forced = proc_status_value(pid, "nonvoluntary_ctxt_switches");
    serve_real_time([] { return false; }, seconds * 1000);
    std::printf("idle %d s: %ld wake-ups (voluntary context switches), %ld preemptions\n", seconds,
                proc_status_value(pid, "voluntary_ctxt_switches") - voluntary,
                proc_status_value(pid, "nonvoluntary_ctxt_switches") - forced);
    std::printf("idle %d s: the status file written %ld times\n", seconds, watch->arrivals);
    stop_watching(watch);
}

// The CPU time the process has used, in ns (the scheduler's own count, /proc/PID/schedstat).
long long cpu_ns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    in >> ns;
    return ns;
}

bool agent_got(SimBoard &board, int line, const char *text) {
    for (const std::string &got : board.agent.take_texts(line))
        if (got == text) return true;
    return false;
}

// A VoIP call on line 0 dialled out over GSM and answered; then the daemon's CPU time per
// second, first without and then with looped music playing on the line.
bool report_pump(pid_t pid, SimBoard &board, int seconds) {
    board.agent.take_texts(0);
    board.agent.dial_on_gsm(0, "5550123");
    board.agent.ringing(0);
    // The call's commands may queue behind the module's settings.
    if (!serve_real_time([&] { return board.modem.state.call == SimCall::OUTGOING; }, 60000)) {
        std::printf("pump: the daemon did not dial out\n");
        return false;
    }
    board.modem.remote_answers();
    if (!serve_real_time([&] { return agent_got(board, 0, "hd"); }, 60000)) {
        std::printf("pump: the call did not connect\n");
        return false;
    }
    const long long quiet_start = cpu_ns(pid);
    serve_real_time([] { return false; }, seconds * 1000);
    const long long quiet = cpu_ns(pid) - quiet_start;
    board.audio.clear(0);
    board.agent.send(0, "music");
    if (!serve_real_time([&] { return !board.audio.line(0).frames.empty(); }, LIMIT_MS)) {
        std::printf("pump: no music reached the line's audio device\n");
        return false;
    }
    board.audio.clear(0);
    const long long playing_start = cpu_ns(pid);
    serve_real_time([] { return false; }, seconds * 1000);
    const long long playing = cpu_ns(pid) - playing_start;
    const size_t frames = board.audio.line(0).frames.size();
    board.audio.clear(0);
    board.agent.hung_up(0);
    const bool ended = serve_real_time([&] { return agent_got(board, 0, "hu"); }, LIMIT_MS);
    if (quiet < 0 || playing < 0) return false;
    std::printf(
        "pump in the process: %.0f us of CPU per second of playback of one line (%zu frames "
        "in %d s; the call without music: %.0f us a second)\n",
        static_cast<double>(playing - quiet) / 1000.0 / seconds, frames, seconds,
        static_cast<double>(quiet) / 1000.0 / seconds);
    return ended && frames > 0;
}

// The CPU time per second, in us, of this process waking every 40 ms for `seconds` and
// sending `frames` frames of 136 bytes at each wake-up to a child that reads them; -1 when it
// cannot be measured.
double wake_cost_us(int seconds, int frames) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    const pid_t reader = fork();
    if (reader == 0) {
        close(ends[0]);
        char frame[256];
        while (recv(ends[1], frame, sizeof frame, 0) > 0) {
        }
        _exit(0);
    }
    close(ends[1]);
    const int waiter = epoll_create1(EPOLL_CLOEXEC);
    uint8_t frame[SIM_HEADER_SIZE + 128] = {};
    const long long start = cpu_ns(getpid());
    for (int tick = 0; tick < seconds * 25; ++tick) {
        epoll_event ignored{};
        epoll_wait(waiter, &ignored, 1, 40);
        for (int n = 0; n < frames; ++n) send(ends[0], frame, sizeof frame, MSG_DONTWAIT);
    }
    const long long used = cpu_ns(getpid()) - start;
    close(waiter);
    close(ends[0]);
    if (reader > 0) waitpid(reader, nullptr, 0);
    if (reader < 0 || used < 0) return -1;
    return static_cast<double>(used) / 1000.0 / seconds;
}

// The floor of the pump's cost on this machine: a bare process that wakes every 40 ms, first
// alone, then sending 4 frames to another process at each wake-up (what any pump in a
// process of its own pays for its wake-ups and messages).
bool report_wake_floor(int seconds) {
    const double alone = wake_cost_us(seconds, 0);
    const double sending = wake_cost_us(seconds, 4);
    if (alone < 0 || sending < 0) return false;
    std::printf(
        "floor of this machine: a bare process waking every 40 ms and sending 4 frames to "
        "another: %.0f us of CPU a second (the wake-ups alone: %.0f us)\n",
        sending, alone);
    return true;
}

// A second idle window under strace (whose stops would count as switches of their own).
bool count_epoll_waits(pid_t pid, const std::string &output, int seconds) {
    const pid_t strace = start_strace(pid, output);
    if (strace < 0) {
        std::printf("(strace is not installed: no count of epoll_wait calls)\n");
        return false;
    }
    serve_real_time([] { return false; }, seconds * 1000);
    const IdleWaits waits = stop_strace(strace, output);
    std::printf(
        "idle %d s under strace: %ld epoll_wait calls: %ld ended at a timer's deadline, %ld by "
        "input (%ld of them the module's answers on the serial line)\n",
        seconds, waits.calls, waits.deadlines, waits.inputs, waits.module);
    return waits.calls > 0;
}

bool report_idle(const std::string &root, SimBoard &board, int settle_seconds, int idle_seconds,
                 int pump_seconds) {
    const pid_t pid = start_ata(root);
    if (pid < 0 || !bring_up(board)) {
        std::printf("the daemon did not come up\n");
        if (pid > 0) end_ata(pid);
        return false;
    }
    // The module's default settings go out.
    serve_real_time([] { return false; }, settle_seconds * 1000);
    std::printf("idle after start-up: RssAnon %ld kB (VmRSS %ld kB, VmHWM %ld kB)\n",
                proc_status_value(pid, "RssAnon"), proc_status_value(pid, "VmRSS"),
                proc_status_value(pid, "VmHWM"));
    count_wake_ups(pid, idle_seconds);
    const bool counted = count_epoll_waits(pid, root + "/strace.txt", idle_seconds);
    const bool pumped = report_pump(pid, board, pump_seconds);
    const bool ended = end_ata(pid);
    if (!ended) std::printf("the daemon did not end cleanly on SIGTERM\n");
    return counted && pumped && ended;
}

int number_after(int argc, char **argv, const char *option, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], option) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

}  // namespace

int main(int argc, char **argv) {
    const int starts = number_after(argc, argv, "--starts", 10);
    const int settle_seconds = number_after(argc, argv, "--settle-seconds", 50);
    const int idle_seconds = number_after(argc, argv, "--idle-seconds", 60);
    const int pump_seconds = number_after(argc, argv, "--pump-seconds", 20);
    if (starts < 1 || settle_seconds < 0 || idle_seconds < 1 || pump_seconds < 1) {
        std::fprintf(stderr,
                     "usage: bench_daemon_process [--starts N] [--settle-seconds N] "
                     "[--idle-seconds N] [--pump-seconds N]\n");
        return 2;
    }
    log_set_threshold(0);
    const std::string root = bench_root();
    if (root.empty()) return 1;
    syscfg_close();  // the daemon's store, read again by this process where needed
    loop_use_monotonic_clock();
    auto board = std::make_unique<SimBoard>(BENCH_LINES);
    if (!board->ok()) {
        std::fprintf(stderr, "the simulated board could not be laid out\n");
        return 1;
    }
    bool ok = report_start_up(root, starts);
    ok = report_start_up_calls(root) && ok;
    ok = report_idle(root, *board, settle_seconds, idle_seconds, pump_seconds) && ok;
    ok = report_wake_floor(std::min(pump_seconds, 10)) && ok;
    board.reset();
    remove_bench_root(root);
    if (!ok) std::fprintf(stderr, "bench_daemon_process: a figure could not be measured\n");
    return ok ? 0 : 1;
}
