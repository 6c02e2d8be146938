// The real `ata` program as a process of its own against the simulated board, in real time:
// it comes up, registers the module, logs its line in, and SIGTERM ends it cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ata_process.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "sim/sim_board.h"
#include "support/temp_root.h"

namespace {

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

// A root that is no folder is said once, and start-up stops with the fatal status.
TEST(AtaProgram, ARootThatIsNoFolderEndsStartUpWithOneLine) {
    TempRoot root;
    const std::string missing = root.dir() + "/no-such-root";
    const pid_t ata = start_ata(missing);
    ASSERT_GT(ata, 0);
    int status = -1;
    ASSERT_EQ(waitpid(ata, &status, 0), ata);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "nothing is made under a missing root";
}
