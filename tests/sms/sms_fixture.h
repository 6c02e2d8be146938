// A fresh SMS subsystem for one test: a temporary root and store, the virtual clock, a
// stand-in line 0 whose peers record what SMS does with it, and (on request) the GSM module
// on a scripted modem.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/line_channel.h"
#include "scripted_modem.h"
#include "support/log_capture.h"
#include "support/temp_root.h"

class SmsTest : public ::testing::Test {
  protected:
    SmsTest();
    ~SmsTest() override;

    // Creates the GSM module on the scripted modem, its results going to the SMS subsystem.
    ScriptedModem &start_modem();
    // Moves virtual time on in steps of 10 ms, serving every descriptor that gets ready.
    void run_for(uint64_t ms);
    void set(const char *key, const char *value);
    // A received message of `text` from `sender`, handled on line 0.
    void receive(const std::string &sender, const std::string &text);
    // The transcripts that a failing test prints.
    std::string trace() const;

  public:
    TempRoot root;
    LogCapture log;
    LineChannel line0{};
    // What the peers saw.
    std::vector<std::string> agent_texts;
    int line_idle = 1;
    std::vector<int> answer_waits;  // the timeout of each wait for an answer
    std::vector<uint64_t> reboots;  // the loop's time of each reboot
    std::unique_ptr<ScriptedModem> modem;
};
