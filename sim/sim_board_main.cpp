// sim-board: the simulated board served by hand, for running `ata --root DIR` against it.
//
//   sim-board DIR [LINES]
//
// Lays the board out under DIR (1 to 8 lines, default 1) and serves it until SIGINT or
// SIGTERM.  It prints what the daemon sends to each line's agent ("agent 0 < hu") and the AT
// commands the GSM module receives ("gsm < AT+CPAS"), and takes commands on standard input:
//
//   agent N TEXT    the agent of line N sends TEXT   ("agent 0 SVRD", "agent 0 DTMF 5")
//   pipe TEXT       TEXT is written into the control pipe ("pipe STATE")
//   ring NUMBER     a GSM call from NUMBER rings (again every 3 s until answered)
//   hangup          the GSM party hangs up
//   key N CODE      the DSP of line N reports key CODE (0-9, 10 star, 11 pound)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/config_number.h"
#include "platform/event_loop.h"
#include "platform/paths.h"
#include "sim/sim_board.h"

namespace {

constexpr uint64_t PRINT_INTERVAL_MS = 100;

struct Console {
    SimBoard *board;
    size_t agent_printed = 0;
    std::string input;
};

int number_of(const std::string &text, int max) {
    const auto value = parse_config_number(text.c_str(), 10, 0, max, "number");
    return value ? static_cast<int>(*value) : -1;
}

void run_command(Console &console, const std::string &line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string rest;
    std::getline(words >> std::ws, rest);
    SimBoard &board = *console.board;
    if (command == "agent" || command == "key") {
        std::istringstream args(rest);
        std::string target;
        args >> target;
        std::string text;
        std::getline(args >> std::ws, text);
        const int n = number_of(target, board.lines() - 1);
        if (n < 0) {
            std::printf("no such line: %s\n", target.c_str());
        } else if (command == "agent") {
            board.agent.send(n, text);
        } else {
            board.dsp.key(n, number_of(text, 255));
        }
    } else if (command == "pipe") {
        board.control(rest);
    } else if (command == "ring") {
        board.modem.incoming_call(rest);
    } else if (command == "hangup") {
        board.modem.remote_hangs_up();
    } else if (!command.empty()) {
        std::printf("commands: agent N TEXT, pipe TEXT, ring NUMBER, hangup, key N CODE\n");
    }
}

void on_input(void *context, int, int fd) {
    auto &console = *static_cast<Console *>(context);
    char buffer[512];
    const ssize_t length = read(fd, buffer, sizeof buffer);
    if (length <= 0) {
        unregister_sock(fd);
        return;
    }
    console.input.append(buffer, static_cast<size_t>(length));
    for (size_t end; (end = console.input.find('\n')) != std::string::npos;) {
        run_command(console, console.input.substr(0, end));
        console.input.erase(0, end + 1);
    }
}

void print_news(void *context) {
    auto &console = *static_cast<Console *>(context);
    const auto &messages = console.board->agent.messages();
    for (; console.agent_printed < messages.size(); ++console.agent_printed) {
        const AgentMessage &message = messages[console.agent_printed];
        std::printf("agent %d < %s\n", message.line, message.text.c_str());
    }
    std::string command;
    while (console.board->modem.next_command(command)) std::printf("gsm < %s\n", command.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: sim-board DIR [LINES]\n");
        return 2;
    }
    const int lines = argc == 3 ? number_of(argv[2], SIM_BOARD_LINES) : 1;
    if (lines < 1) {
        std::fprintf(stderr, "sim-board: LINES is 1 to %d\n", SIM_BOARD_LINES);
        return 2;
    }
    set_root_dir(argv[1]);
    loop_use_monotonic_clock();
    SimBoard board(lines);
    if (!board.ok()) {
        std::fprintf(stderr, "sim-board: the board cannot be laid out under %s\n", argv[1]);
        return 1;
    }
    Console console{&board, 0, {}};
    register_sock(STDIN_FILENO, 1, &console, on_input);
    TimerHandle printer = create_timer(PRINT_INTERVAL_MS, &console, print_news);
    start_timer(printer, -1);
    std::printf("sim-board: %d line(s) under %s; start: ata --root %s\n", lines, argv[1], argv[1]);
    std::fflush(stdout);
    return app_run();
}
