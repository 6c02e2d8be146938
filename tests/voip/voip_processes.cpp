/*
 * Runs /bin/sleep under a chosen argv[0], so that a search by program name has a real process to
 * find, and collects the signal that ended it.
 */
#include "voip_processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/spawn.h"

bool wait_for_command_line(pid_t pid, const char *argv0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
    while (std::chrono::steady_clock::now() < deadline) {
        // Opened afresh on each pass: until the child has executed the new program, its entry can
        // still show the parent's command line.
        std::ifstream in(path);
        std::string first;
        std::getline(in, first, '\0');
        if (first == argv0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

Sleeper::Sleeper(const std::string &argv0) {
    const char *const argv[] = {argv0.c_str(), "60", nullptr};
    pid_ = spawn_program("/bin/sleep", argv);
    if (pid_ <= 0 || !wait_for_command_line(pid_, argv0.c_str()))
        ADD_FAILURE() << "stand-in " << argv0 << " never ran";
}

Sleeper::~Sleeper() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int Sleeper::wait_for_end() {
    int status = 0;
    // Once reaped, the pid may be given to another process, so this flag keeps the destructor from
    // signalling it.
    reaped_ = waitpid(pid_, &status, 0) == pid_;
    return reaped_ && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}
