// The SMS server client in the real `ata` program: the daemon runs as a process of its own on
// a simulated board (the GSM module on a pseudo-terminal, the devices, the VoIP agent), and
// the simulated SMS server sends one message to three destinations.  Real time, a few
// seconds: the module's command queue takes a step a second.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "platform/paths.h"
#include "platform/spawn.h"
#include "sim_agent.h"
#include "sim_device.h"
#include "sim_modem.h"
#include "sim_programs.h"
#include "sim_sms_server.h"
#include "sms_pdus.h"
#include "support/emulation.h"
#include "support/temp_root.h"

namespace {

using Results = std::map<int, std::string>;

// Long enough for the daemon's start and three sends with their resends.
constexpr uint64_t LIMIT_MS = 60000;

class SmsDaemon : public ::testing::Test {
  protected:
    void SetUp() override {
        loop_use_monotonic_clock();
        ASSERT_TRUE(install_sim_programs());
        for (const char *path : {"/dev/gpio", "/dev/vpdspctl0", "/dev/vpdsp0", "/dev/vpdsp1"}) {
            devices.push_back(std::make_unique<SimDevice>(root_path(path), SimServe::ON_LOOP));
            ASSERT_TRUE(devices.back()->ok()) << path;
        }
        modem = std::make_unique<SimModem>(root.dir());
        ASSERT_TRUE(modem->ok());
        modem->state.creg = 0;  // not registered: no settings dialogue before the sends
        modem->attach_to_loop();
        agent = std::make_unique<SimAgent>(1);
        ASSERT_TRUE(agent->ok());
        server = std::make_unique<SimSmsServer>("pw");
        ASSERT_TRUE(server->ok());
        server->set_poll_interval(2000);
        for (const auto &[key, value] : std::vector<std::pair<const char *, std::string>>{
                 {"TELPORT", "1"},
                 {"SMS_SENDER", "1"},
                 {"SMS_SERVER", "127.0.0.1"},
                 {"SMS_PORT", std::to_string(server->port())},
                 {"SMS_CLI_ID", "gw1"},
                 {"SMS_CLI_PASSWD", "pw"}}) {
            ASSERT_EQ(setsyscfg(key, value.c_str()), 0);
        }
        syscfg_close();
    }
    void TearDown() override {
        if (daemon > 0) {
            kill(daemon, SIGTERM);
            int status = 0;
            waitpid(daemon, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        if (HasFailure()) {
            std::cout << "serial transcript:\n"
                      << modem->transcript().text() << "SMS server:\n"
                      << server->transcript();
        }
        server.reset();
        agent.reset();
        modem.reset();
        devices.clear();
    }
    // Under user-mode emulation the board's program is started through the emulator.
    void start_daemon() {
        std::vector<std::string> words;
        std::istringstream emulator(test_emulator() != nullptr ? test_emulator() : "");
        for (std::string word; emulator >> word;) words.push_back(word);
        words.insert(words.end(), {ATA_PROGRAM, "--root=" + root.dir(), "--log-level=1"});
        std::vector<const char *> argv;
        for (const std::string &word : words) argv.push_back(word.c_str());
        argv.push_back(nullptr);
        daemon = spawn_program(argv[0], argv.data());
        ASSERT_GT(daemon, 0);
    }

    TempRoot root;
    std::vector<std::unique_ptr<SimDevice>> devices;
    std::unique_ptr<SimModem> modem;
    std::unique_ptr<SimAgent> agent;
    std::unique_ptr<SimSmsServer> server;
    pid_t daemon = -1;
};

TEST_F(SmsDaemon, OneMessageToThreeDestinations) {
    modem->queue_sms_results({"OK", "ERROR", "ERROR", "ERROR", "OK"});
    server->send_message(9, "Meeting at noon",
                         {{101, "+15550100101"}, {102, "+15550100102"}, {103, "5550100103"}});
    start_daemon();
    const uint64_t start = loop_now_ms();
    while (!server->finished(9) && loop_now_ms() - start < LIMIT_MS) loop_run_once(100);
    ASSERT_TRUE(server->finished(9));
    EXPECT_EQ(server->results(9), (Results{{101, "OK"}, {102, "ERROR"}, {103, "OK"}}));
    EXPECT_EQ(server->registrations().front(), "req:1;id:gw1;pass:pw;");
    ASSERT_EQ(modem->sms_pdus().size(), 5u);
    EXPECT_EQ(read_submit(modem->sms_pdus()[0]).number, "+15550100101");
    EXPECT_EQ(read_submit(modem->sms_pdus()[3]).number, "+15550100102");
    const SubmittedSms last = read_submit(modem->sms_pdus()[4]);
    EXPECT_EQ(last.number, "5550100103");
    EXPECT_EQ(last.text, "Meeting at noon");
}

}  // namespace
