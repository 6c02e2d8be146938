// The syscfg program, run as a separate process against a temporary root.  When
// ATA_TEST_EMULATOR is set (a cross build), it is the command that runs the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/config_store.h"
#include "support/emulation.h"
#include "support/temp_root.h"

// POSIX leaves this declaration to the program; environment() walks the array to build the
// variables of the child.
extern char **environ;

namespace {

// What one run gave. The status stays -1 when a pipe, the spawn or the wait fails, and since an
// exit status lies between 0 and 255, no expectation can then match by accident.
struct ToolRun {
    int status = -1;  // exit status, 128 + signal when killed
    std::string out;
    std::string err;
};

// Builds the child's argument list. The emulator's command is split at white space, so "emu -L
// /lib" gives three words before the program's path; quotes have no meaning here. Without an
// emulator the stream is empty and the program's path is the first word.
std::vector<std::string> command_words(const std::vector<std::string> &args) {
    std::vector<std::string> words;
    const char *emulator = test_emulator();
    std::istringstream emulator_words(emulator != nullptr ? emulator : "");
    for (std::string word; emulator_words >> word;) words.push_back(word);
    words.push_back(SYSCFG_PATH);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// This process's environment without ATA_ROOT, plus `extra` ("NAME=VALUE").
std::vector<std::string> environment(const std::vector<std::string> &extra) {
    std::vector<std::string> entries;
    // The array ends with a null pointer. The nine characters compared include the '=', so a
    // variable such as ATA_ROOT_X is kept. An inherited ATA_ROOT would choose the store for runs
    // that mean to give none.
    for (char **entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "ATA_ROOT=", 9) != 0) entries.emplace_back(*entry);
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

// The result points into `texts`, which must outlive it and stay unchanged while it is used. The
// null at the end is what exec needs to find the end of both the arguments and the environment.
std::vector<char *> pointers(std::vector<std::string> &texts) {
    std::vector<char *> result;
    for (std::string &text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Reads both pipes to their ends.
void collect(int out_fd, int err_fd, ToolRun &run) {
    // Both pipes are polled together. Reading one to its end first could hang: a child that fills
    // the other pipe blocks in its write and never closes the first.
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string *texts[2] = {&run.out, &run.err};
    int open_count = 2;
    while (open_count > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            // poll skips a negative descriptor and leaves its revents at 0. Any other event leads
            // to a read, because a closed pipe may report only POLLHUP, and the read then returns
            // 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<size_t>(n));
                continue;
            }
            // End of file and a read error both retire the pipe, and the loop ends once both are
            // retired.
            fds[i].fd = -1;
            --open_count;
        }
    }
}

ToolRun run_syscfg(const std::vector<std::string> &args, const std::vector<std::string> &env = {}) {
    ToolRun run;
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    if (pipe2(err, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes are close-on-exec, so the child keeps none of their four descriptors. The copies
    // that dup2 makes on 1 and 2 do not carry that flag and survive the exec.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> words = command_words(args);
    std::vector<std::string> entries = environment(env);
    pid_t pid = -1;
    // A first word without a slash is looked up in PATH, so the emulator may be given by its bare
    // name. The two pointer arrays are temporaries that live until the call returns, but the
    // strings they point into need the named vectors above.
    const int spawned = posix_spawnp(&pid, words[0].c_str(), &actions, nullptr,
                                     pointers(words).data(), pointers(entries).data());
    posix_spawn_file_actions_destroy(&actions);
    // This process must drop its write ends before collecting: while one is open the pipe has no
    // end of file, and poll, which has no timeout, would wait forever.
    close(out[1]);
    close(err[1]);
    if (spawned == 0) collect(out[0], err[0], run);
    close(out[0]);
    close(err[0]);
    // The wait comes after the pipes are drained, since a child blocked on a full pipe would never
    // exit. A child killed by SIGTERM, signal 15, gives 128 + 15 = 143.
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid)
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Runs syscfg --root DIR with `args`.
ToolRun in_root(const TempRoot &root, std::vector<std::string> args) {
    // The option has to stand before the subcommand: {"get", "K"} becomes --root DIR get K.
    args.insert(args.begin(), {"--root", root.dir()});
    return run_syscfg(args);
}

TEST(SyscfgTool, SetThenGetPrintsTheValue) {
    TempRoot root;
    const ToolRun set = in_root(root, {"set", "ENDPOINT_TYPE", "SIP and more"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "");
    const ToolRun get = in_root(root, {"get", "ENDPOINT_TYPE"});
    EXPECT_EQ(get.status, 0) << get.err;
    // The blanks inside the value survive because it travels as one argument; the line feed is
    // added by get.
    EXPECT_EQ(get.out, "SIP and more\n");
    EXPECT_EQ(get.err, "");
}

TEST(SyscfgTool, StoreItMakesIsTheOwnersAlone) {
    TempRoot root;
    ASSERT_EQ(in_root(root, {"set", "ADMIN_PASSWORD", "1234"}).status, 0);
    struct stat info {};
    ASSERT_EQ(stat(root.path("/etc/syscfg/syscfg.db").c_str(), &info), 0);
    // The mask 07777 takes in the set-id and sticky bits too, so none of those may be set either.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(SyscfgTool, GetOfAnAbsentKeyExits1) {
    TempRoot root;
    const ToolRun get = in_root(root, {"get", "TELPORT"});
    EXPECT_EQ(get.status, 1);
    // Not even the line feed that follows a printed value appears; the exit status alone tells of
    // the absence.
    EXPECT_EQ(get.out, "");
}

TEST(SyscfgTool, SharesTheStoreWithThisProcess) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("STATUS_LINE0", "IDLE"), 0);  // the store stays open in this process
    EXPECT_EQ(in_root(root, {"get", "STATUS_LINE0"}).out, "IDLE\n");
    EXPECT_EQ(in_root(root, {"set", "STATUS_LINE0", "BUSY"}).status, 0);
    // The child's change has to show here without the store being reopened, and so has the removal
    // of the key below.
    EXPECT_STREQ(getsyscfg("STATUS_LINE0"), "BUSY");
    EXPECT_EQ(in_root(root, {"unset", "STATUS_LINE0"}).status, 0);
    EXPECT_EQ(getsyscfg("STATUS_LINE0"), nullptr);
    EXPECT_EQ(in_root(root, {"get", "STATUS_LINE0"}).status, 1);
}

TEST(SyscfgTool, RootFromTheOptionOrTheEnvironment) {
    TempRoot root;
    const std::string other = root.dir() + "/other";
    const std::string env_root = "ATA_ROOT=" + root.dir();
    const std::string env_other = "ATA_ROOT=" + other;

    EXPECT_EQ(run_syscfg({"set", "K", "in root"}, {env_root}).status, 0);
    // The environment still names the first root, so the two values under the same key show which
    // root each run used.
    EXPECT_EQ(run_syscfg({"--root", other, "set", "K", "in other"}, {env_root}).status, 0)
        << "the option wins over the environment";
    EXPECT_EQ(run_syscfg({"get", "K"}, {env_root}).out, "in root\n");
    EXPECT_EQ(run_syscfg({"get", "K"}, {env_other}).out, "in other\n");
    EXPECT_EQ(run_syscfg({"--root=" + other, "get", "K"}).out, "in other\n");
    // This process reads the first root, which the write to the other one must have left alone.
    EXPECT_STREQ(getsyscfg("K"), "in root");
}

TEST(SyscfgTool, ListPrintsTheKeysWithThePrefix) {
    TempRoot root;
    // The keys are stored out of order, so the expected texts below also check that list sorts
    // them.
    for (const char *key : {"L1_V_DIGIT_MAP", "L0_V_DIGIT_MAP", "L1_DISABLE_OUT", "TELPORT"})
        ASSERT_EQ(in_root(root, {"set", key, std::string("v_") + key}).status, 0);

    const ToolRun prefixed = in_root(root, {"list", "L1_"});
    EXPECT_EQ(prefixed.status, 0);
    EXPECT_EQ(prefixed.out, "L1_DISABLE_OUT=v_L1_DISABLE_OUT\nL1_V_DIGIT_MAP=v_L1_V_DIGIT_MAP\n");
    EXPECT_EQ(in_root(root, {"list"}).out,
              "L0_V_DIGIT_MAP=v_L0_V_DIGIT_MAP\nL1_DISABLE_OUT=v_L1_DISABLE_OUT\n"
              "L1_V_DIGIT_MAP=v_L1_V_DIGIT_MAP\nTELPORT=v_TELPORT\n");
    EXPECT_EQ(in_root(root, {"list", "NONE"}).out, "");
}

TEST(SyscfgTool, ResetRestoresTheDefaults) {
    TempRoot root;
    root.write_file("/etc/syscfg/defaults", "# factory\nTELPORT=4\nADMIN_PASSWORD=admin\n");
    ASSERT_EQ(in_root(root, {"set", "TELPORT", "1"}).status, 0);
    ASSERT_EQ(in_root(root, {"set", "EXTRA", "x"}).status, 0);
    const ToolRun reset = in_root(root, {"reset"});
    EXPECT_EQ(reset.status, 0) << reset.err;
    // TELPORT goes from 1 back to 4, EXTRA disappears because the defaults do not name it, and the
    // '#' line yields no key.
    EXPECT_EQ(in_root(root, {"list"}).out, "ADMIN_PASSWORD=admin\nTELPORT=4\n");
}

TEST(SyscfgTool, FailuresExit1) {
    TempRoot root;
    // The key can be read, as the get below shows, but not set.
    EXPECT_EQ(in_root(root, {"set", "@version", "1"}).status, 1);
    EXPECT_EQ(in_root(root, {"reset"}).status, 1) << "no defaults file";
    const ToolRun version = in_root(root, {"get", "@version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(ATA_VERSION) + "\n");

    // A plain file in the folder's place makes the open fail for root too, whom permission bits
    // would not stop.
    root.write_file("/etc/syscfg", "a file where the store's folder belongs");
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"get", "K"}, {"set", "K", "1"}, {"unset", "K"}, {"list"}}) {
        const ToolRun run = in_root(root, args);
        EXPECT_EQ(run.status, 1) << args[0] << " of a store that cannot be opened";
        EXPECT_NE(run.err.find("SYS ERROR: cannot open"), std::string::npos) << args[0];
    }
}

TEST(SyscfgTool, UsageErrorsExit2) {
    TempRoot root;
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"get"},
        {"get", "A", "B"},
        {"set", "A"},
        {"set", "A", "B", "C"},
        {"unset"},
        {"list", "A", "B"},
        {"reset", "now"},
        {"frobnicate"},
        {"--root"},
        {"--root="},
        {"--verbose", "get", "A"},
    };
    for (const std::vector<std::string> &args : cases) {
        // The root comes through the environment because in_root() would put --root DIR in front,
        // and cases such as the empty list or a lone "--root" would no longer be what they test.
        const ToolRun run = run_syscfg(args, {"ATA_ROOT=" + root.dir()});
        std::string shown;
        for (const std::string &arg : args) shown += arg + " ";
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_NE(run.err.find("usage: syscfg"), std::string::npos) << shown;
    }
}

TEST(SyscfgTool, HelpPrintsTheUsageAndVersionTheVersion) {
    const ToolRun help = run_syscfg({"--help"});
    EXPECT_EQ(help.status, 0);
    // Help that was asked for goes to standard output with status 0, while the usage text after an
    // error goes to standard error with status 2.
    EXPECT_NE(help.out.find("usage: syscfg [--root DIR] get KEY"), std::string::npos);
    const ToolRun version = run_syscfg({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("syscfg ") + ATA_VERSION + "\n");
}

}  // namespace
