// Finding processes by program name and signalling them.
#include "voip/killall.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "voip_processes.h"

namespace {

// A program name no other test uses, so that parallel tests never meet.
std::string unique_name() {
    // The pid makes the name differ between test processes, not between calls: tests run in one
    // process share it, which works because each Sleeper is gone when its test ends.
    return "ata-test-agent-" + std::to_string(getpid());
}

bool has(const std::vector<pid_t> &pids, pid_t pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

TEST(Killall, ProgramNameIsTheFirstArgumentAfterItsLastSlash) {
    const std::string name = unique_name();
    Sleeper bare(name);
    Sleeper with_path("/opt/agent/bin/" + name);
    // Ends with the searched name but has no slash before it, so a plain suffix comparison would
    // wrongly list it.
    Sleeper longer("x" + name);
    Sleeper prefix(name + "d");
    const std::vector<pid_t> found = find_processes_named(name.c_str());
    EXPECT_TRUE(has(found, bare.pid()));
    EXPECT_TRUE(has(found, with_path.pid()));
    EXPECT_FALSE(has(found, longer.pid()));
    EXPECT_FALSE(has(found, prefix.pid()));
}

TEST(Killall, SignalsEveryProcessOfThatName) {
    const std::string name = unique_name();
    Sleeper first(name);
    Sleeper second("/usr/sbin/" + name);
    Sleeper other(name + "2");
    killall(name.c_str(), SIGTERM);
    // Blocks until the process ends; without the signal, the sleep would run out its 60 seconds
    // and this would give 0.
    EXPECT_EQ(first.wait_for_end(), SIGTERM);
    EXPECT_EQ(second.wait_for_end(), SIGTERM);
    EXPECT_TRUE(has(find_processes_named((name + "2").c_str()), other.pid()));
}

TEST(Killall, NeverTheCallingProcess) {
    std::ifstream in("/proc/self/cmdline");
    std::string argv0;
    std::getline(in, argv0, '\0');
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
    const std::string own = argv0.substr(argv0.find_last_of('/') + 1);
    EXPECT_FALSE(has(find_processes_named(own.c_str()), getpid()));
}

}  // namespace
