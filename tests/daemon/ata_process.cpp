/*
 * Runs the program as a child process while the test's own event loop keeps turning. The simulated
 * board lives on that loop, so waiting happens through serve_until, including the wait for the
 * child's end in stop_ata; a plain blocking wait would leave the child without answers from the
 * board.
 */
#include "ata_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <vector>

#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "platform/spawn.h"
#include "support/emulation.h"

bool serve_until(const std::function<bool()> &done, int limit_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        loop_run_once(10);
    }
    return true;
}

pid_t start_ata(const std::string &root) {
    std::vector<std::string> words;
    // Without an emulator the stream is empty and adds no words, so the program itself becomes
    // argv[0].
    std::istringstream emulator(test_emulator() != nullptr ? test_emulator() : "");
    for (std::string word; emulator >> word;) words.push_back(word);
    for (const char *word : {ATA_PROGRAM, "--root", root.c_str(), "--log-level", "2"})
        words.emplace_back(word);
    // The pointers refer into `words`, which must not change from here on.
    std::vector<const char *> argv;
    for (const std::string &word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    return spawn_program(argv[0], argv.data());
}

bool stop_ata(pid_t ata) {
    if (kill(ata, SIGTERM) != 0) return false;
    int status = -1;
    const bool ended = serve_until([&] { return waitpid(ata, &status, WNOHANG) == ata; });
    if (!ended) {
        // A child that ignored SIGTERM is killed and reaped, so none outlives the test.
        kill(ata, SIGKILL);
        waitpid(ata, nullptr, 0);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool stored(const char *key, const char *value) {
    const char *found = getsyscfg(key);
    return found != nullptr && std::string(found) == value;
}
