/*
 * Checks process launching by running real shell scripts written under a temporary root. A script
 * records what it sees, such as its arguments, signal state or process group, in a file under the
 * root's /tmp; the test waits for the child and then reads that file back. Waiting first matters,
 * because the file is complete only after the script has ended. The remaining tests look at the
 * exit status, at a child held up on a FIFO, and at refused calls.
 */
#include "platform/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_root.h"

namespace {

// The status shells use for a command that was not found.
constexpr int EXIT_CANNOT_RUN = 127;

class SpawnTest : public ::testing::Test {
  protected:
    // The scripts redirect into this folder and the FIFO is made there, so it must exist before a
    // test body runs.
    SpawnTest() { std::filesystem::create_directories(root.path("/tmp")); }

    // Writes an executable shell script at the fixed path under the root.
    std::string write_script(const char *fixed_path, const std::string &body) {
        // The script is executed directly, so it needs the "#!" line to name its interpreter as
        // well as the execute permission set below.
        root.write_file(fixed_path, "#!/bin/sh\n" + body);
        const std::string path = root.path(fixed_path);
        chmod(path.c_str(), 0755);
        return path;
    }

    std::vector<std::string> lines_of(const char *fixed_path) {
        std::ifstream in(root.path(fixed_path));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    TempRoot root;
};

// The exit status of the child, or -1 when it did not exit normally.
int wait_for_exit(pid_t pid) {
    int status = 0;
    // A child killed by a signal gives -1, which cannot be confused with an exit status, since
    // those run from 0 to 255.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(SpawnTest, ArgumentsReachTheProgramVerbatim) {
    const std::string out = root.path("/tmp/arguments");
    // Each argument is printed in brackets on its own line, so an empty one shows as "[]" and one
    // split at a space would add a line. If a shell came in between, "$HOME" and "*" would be
    // expanded and "; exit 3" would run as a command.
    const std::string program = write_script(
        "/usr/bin/set_gain",
        "for argument in \"$@\"; do printf '[%s]\\n' \"$argument\"; done > '" + out + "'\n");
    const char *const argv[] = {"set_gain", "0", "a b", "\"double\"",  "'single'", "$HOME",
                                "; exit 3", "*", "",    "back\\slash", nullptr};
    const pid_t pid = spawn_program(program.c_str(), argv);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_for_exit(pid), 0);
    const std::vector<std::string> expected = {"[0]",        "[a b]",   "[\"double\"]",
                                               "['single']", "[$HOME]", "[; exit 3]",
                                               "[*]",        "[]",      "[back\\slash]"};
    EXPECT_EQ(lines_of("/tmp/arguments"), expected);
}

TEST_F(SpawnTest, ProgramThatCannotRunEndsTheChildWith127) {
    root.write_file("/usr/bin/set_gain", "#!/bin/sh\nexit 0\n");
    // Without an execute bit the kernel refuses to run the file, even for root.
    chmod(root.path("/usr/bin/set_gain").c_str(), 0644);
    const std::string missing = root.path("/sbin/reboot");
    const std::string not_executable = root.path("/usr/bin/set_gain");
    for (const std::string &path : {missing, not_executable}) {
        const char *const argv[] = {"reboot", nullptr};
        const pid_t pid = spawn_program(path.c_str(), argv);
        // The launch itself still succeeds and returns a child; the failure to run the program is
        // seen only in that child's exit status.
        ASSERT_GT(pid, 0) << path;
        EXPECT_EQ(wait_for_exit(pid), EXIT_CANNOT_RUN) << path;
    }
}

TEST_F(SpawnTest, ReturnsWhileTheChildIsStillRunning) {
    const std::string fifo = root.path("/tmp/go");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The child cannot end before the test writes a line into the FIFO.
    const std::string program = write_script("/sbin/reboot", "read line < '" + fifo + "'\n");
    const char *const argv[] = {"reboot", nullptr};
    const pid_t pid = spawn_program(program.c_str(), argv);
    ASSERT_GT(pid, 0);
    int status = 0;
    // With WNOHANG, 0 means that the child exists and has not ended. Had spawn_program already
    // collected it, waitpid would return -1.
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the child is not waited for";
    const int fd = open(fifo.c_str(), O_WRONLY);  // blocks until the child opens its end
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "go\n", 3), 3);
    close(fd);
    EXPECT_EQ(wait_for_exit(pid), 0);
}

// The bit of `signal_number` in a signal set line of /proc/PID/status ("SigIgn: 0000...").
bool has_signal(const std::vector<std::string> &lines, const std::string &name, int signal_number) {
    for (const std::string &line : lines) {
        if (line.rfind(name, 0) != 0) continue;
        const uint64_t set = std::stoull(line.substr(name.size()), nullptr, 16);
        // Signal n is bit n - 1 of the set: SIGPIPE, 13 on Linux, is bit 12, or 0x1000.
        return ((set >> (signal_number - 1)) & 1u) != 0;
    }
    // A missing line is recorded as a failure, because the callers expect false and would
    // otherwise pass without having checked anything.
    ADD_FAILURE() << "no " << name << " line";
    return false;
}

TEST_F(SpawnTest, ChildStartsWithDefaultSignalsAndEmptyMask) {
    const std::string out = root.path("/tmp/signals");
    // The shell reads its own status with built-in commands. `read` splits off the tab after the
    // name and `echo` writes one space instead, which gives the "SigIgn: " form searched for
    // below.
    const std::string program = write_script(
        "/usr/bin/set_gain",
        "while read -r name value; do case \"$name\" in SigBlk:|SigIgn:) echo \"$name $value\";; "
        "esac; done < /proc/$$/status > '" +
            out + "'\n");
    // The daemon ignores SIGPIPE; here SIGUSR1 is blocked as well.
    struct sigaction ignore {
    }, old_pipe{};
    // Ignored signals and the signal mask survive an exec, so the child would inherit both
    // settings unless they are reset for it.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_pipe);
    sigset_t usr1, old_mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, &old_mask);

    const char *const argv[] = {"set_gain", nullptr};
    const pid_t pid = spawn_program(program.c_str(), argv);

    sigset_t after;
    // One call restores the old mask and fetches the one spawn_program left behind. Both
    // restorations come before the ASSERT lines, which would leave the test early.
    sigprocmask(SIG_SETMASK, &old_mask, &after);
    sigaction(SIGPIPE, &old_pipe, nullptr);
    EXPECT_EQ(sigismember(&after, SIGUSR1), 1) << "the parent keeps its mask";
    EXPECT_EQ(sigismember(&after, SIGTERM), 0) << "the parent keeps its mask";

    ASSERT_GT(pid, 0);
    ASSERT_EQ(wait_for_exit(pid), 0);
    const std::vector<std::string> lines = lines_of("/tmp/signals");
    EXPECT_FALSE(has_signal(lines, "SigIgn: ", SIGPIPE));
    EXPECT_FALSE(has_signal(lines, "SigBlk: ", SIGUSR1));
}

TEST_F(SpawnTest, OutputDescriptorTakesBothOutputsOfTheChild) {
    const std::string program =
        write_script("/usr/bin/set_gain", "echo out; echo err >&2; echo \"$1\"\n");
    const std::string log = root.path("/tmp/output");
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const char *const argv[] = {"set_gain", "argument", nullptr};
    SpawnOptions options;
    options.output_fd = fd;
    const pid_t pid = spawn_program_with(program.c_str(), argv, options);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(wait_for_exit(pid), 0);
    EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC) << "the caller's descriptor stays as it was";
    close(fd);
    // Both outputs share one open file and so one write position; the lines therefore stand in the
    // order the script wrote them.
    EXPECT_EQ(lines_of("/tmp/output"), (std::vector<std::string>{"out", "err", "argument"}));
}

TEST_F(SpawnTest, ChildCanLeadAProcessGroupOfItsOwn) {
    const std::string out = root.path("/tmp/group");
    // Field 5 of /proc/PID/stat is the process group, and `$$` is the script's own process, not
    // that of `cut`.
    const std::string program =
        write_script("/usr/bin/set_gain", "cut -d' ' -f5 /proc/$$/stat > '" + out + "'\n");
    const char *const argv[] = {"set_gain", nullptr};
    SpawnOptions options;
    options.own_process_group = true;
    const pid_t pid = spawn_program_with(program.c_str(), argv, options);
    ASSERT_GT(pid, 0);
    // Has to be asked before the wait below, since a collected child no longer has a group to look
    // up.
    EXPECT_EQ(getpgid(pid), pid) << "the group exists when the call returns";
    ASSERT_EQ(wait_for_exit(pid), 0);
    EXPECT_EQ(lines_of("/tmp/group"), std::vector<std::string>{std::to_string(pid)});

    // With default options the child stays in the test's own group. The script truncates its
    // output file, so the first result is gone.
    const pid_t plain = spawn_program(program.c_str(), argv);
    ASSERT_GT(plain, 0);
    ASSERT_EQ(wait_for_exit(plain), 0);
    EXPECT_EQ(lines_of("/tmp/group"), std::vector<std::string>{std::to_string(getpgrp())});
}

TEST_F(SpawnTest, MissingArgumentsAreRefused) {
    const char *const argv[] = {"reboot", nullptr};
    EXPECT_EQ(spawn_program(nullptr, argv), -1);
    EXPECT_EQ(spawn_program("/bin/true", nullptr), -1);
}

}  // namespace
