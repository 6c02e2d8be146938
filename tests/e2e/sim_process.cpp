/*
 * Runs the simulator as a child process inside a temporary folder and hands back its exit status
 * and texts. A run writes the script to that folder, sends the child's output to a file there,
 * polls for its end and stops it by force after the limit. The output is read into memory only
 * once the child is done, while the daemon's log is read anew at each call. The folder goes with
 * the object, so logs must be fetched before that.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/spawn.h"

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string file_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for `pid` at most `limit_ms`: true with `status` set once it has ended.
bool wait_for(pid_t pid, int limit_ms, int &status) {
    // The steady clock keeps the limit independent of changes to the system time. Success also
    // reaps the child, so its pid must not be waited for again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The daemon's pid from ata-sim's "started, pid N" line; 0 when not found.
pid_t daemon_pid(const std::string &output) {
    const size_t at = output.find("started, pid ");
    // 13 is the length of "started, pid ", so the conversion starts at the first digit.
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::atoi(output.c_str() + at + 13));
}

}  // namespace

SimProcess::SimProcess() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/ata-e2e-XXXXXX";
    const char *made = mkdtemp(pattern);
    dir_ = made != nullptr ? made : "/tmp/ata-e2e-failed";
}

SimProcess::~SimProcess() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

int SimProcess::run(const std::string &script, const std::vector<std::string> &arguments,
                    int limit_s) {
    const std::string script_path = dir_ + "/script";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the child starts.
    std::ofstream(script_path) << script;
    const std::string output_path = dir_ + "/output";
    const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> words{"ata-sim",   "--root",      root(),        "--script",
                                   script_path, "--no-colour", "--audio-dir", dir_ + "/audio",
                                   "--ata",     ATA_DAEMON};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<const char *> argv;
    // These pointers refer into the strings of words, which must not change from here until the
    // spawn.
    for (const std::string &word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    SpawnOptions options;
    options.output_fd = out;
    const pid_t pid = spawn_program_with(ATA_SIM_PROGRAM, argv.data(), options);
    close(out);
    int status = 0;
    bool ended = pid > 0 && wait_for(pid, limit_s * 1000, status);
    if (pid > 0 && !ended) {
        // Interrupted, it ends the daemon itself; killed, it leaves the daemon to be killed.
        kill(pid, SIGINT);
        ended = wait_for(pid, 10000, status);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            // Read from the file because output_ is not filled yet.
            const pid_t daemon = daemon_pid(file_text(output_path));
            if (daemon > 0) kill(daemon, SIGKILL);
        }
    }
    output_ = file_text(output_path);
    // Also covers a child that never started or was ended by a signal.
    if (!ended || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string SimProcess::daemon_log() const {
    return file_text(root_path("/var/log/ata.log"));
}

bool held(const std::string &output, const std::string &expectation) {
    return output.find("ok    " + expectation) != std::string::npos;
}
