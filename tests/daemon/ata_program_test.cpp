// The real `ata` program as a process of its own against the simulated board, in real time:
// it comes up, registers the module, logs its line in, and SIGTERM ends it cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "sim/sim_board.h"
#include "support/emulation.h"
#include "support/temp_root.h"

extern char **environ;

namespace {

constexpr int LIMIT_MS = 15000;

// Serves the board in real time until `done`, at most `limit_ms`.
bool serve_until(const std::function<bool()> &done, int limit_ms = LIMIT_MS) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        loop_run_once(10);
    }
    return true;
}

// Starts `ata --root DIR` (through the emulator when the tests run emulated).
pid_t start_ata(const std::string &root) {
    std::vector<std::string> words;
    std::istringstream emulator(test_emulator() != nullptr ? test_emulator() : "");
    for (std::string word; emulator >> word;) words.push_back(word);
    for (const char *word : {ATA_PROGRAM, "--root", root.c_str(), "--log-level", "2"})
        words.emplace_back(word);
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

bool stored(const char *key, const char *value) {
    const char *found = getsyscfg(key);
    return found != nullptr && std::string(found) == value;
}

TEST(AtaProgram, ComesUpOnTheSimulatedBoardAndEndsOnSigterm) {
    TempRoot root;
    loop_use_monotonic_clock();
    setsyscfg("TELPORT", "1");
    syscfg_close();
    SimBoard board(1);
    ASSERT_TRUE(board.ok());

    const pid_t ata = start_ata(root.dir());
    ASSERT_GT(ata, 0);
    const std::string socket = root.path("/tmp/.ippui0");
    EXPECT_TRUE(serve_until([&] { return !board.agent.texts(0).empty(); }))
        << "the line never went on hook towards the agent";
    EXPECT_TRUE(std::filesystem::exists(socket));
    ASSERT_FALSE(board.agent.texts(0).empty());
    EXPECT_EQ(board.agent.texts(0).front(), "hu");

    EXPECT_TRUE(serve_until([] { return stored("GSM_STATUS", "LOGIN"); }))
        << "the module never registered";
    board.agent.registered(0);
    EXPECT_TRUE(serve_until([] { return stored("STATUS_LINE0", "LOGIN"); }))
        << "the line was never logged in";

    ASSERT_EQ(kill(ata, SIGTERM), 0);
    int status = -1;
    EXPECT_TRUE(serve_until([&] { return waitpid(ata, &status, WNOHANG) == ata; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(std::filesystem::exists(socket)) << "the socket file stays behind";
    if (!WIFEXITED(status)) {
        kill(ata, SIGKILL);
        waitpid(ata, nullptr, 0);
    }
}

}  // namespace
