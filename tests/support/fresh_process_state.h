// A fresh process for every test: each subsystem's process-wide state as it is at start-up.
//
// reset_process_state() puts back, one subsystem after the other:
//   the log              no sink, the tests' threshold, standard error
//   daemon subsystems    channels, agent links and control pipe, SMS, group, GSM module,
//                        schedule, GPIO, LED watcher, audio table, detector input (top down)
//   the event loop       a new loop on the virtual clock at 0 ms (old timer handles refused)
//   the store            closed, with the tools' lock wait; the root is the real one again
//   process end          std::exit, nothing done before (ata_release drops the daemon's)
//   simulated devices    forgotten
//   channel registry     every slot free (coordinator_init)
//   core heap            no failure hook
//   digit map            none loaded
//   PDU buffers          zeroed
//   media                no line, the pump stopped, the DTMF detector new and its device
//                        forgotten (audio_reset_for_tests)
//   GSM module           port closed, no module, no timers, fresh values (gsm_reset_for_tests)
//   group mode           no server, no clients, fixed ports, fresh values (group_reset_for_tests)
// The list is the table STATE_RESETS in fresh_process_state.cpp.  A subsystem that brings
// process-wide state adds its reset there, after the subsystems it builds on, and its library
// to ata_test_fresh_state (tests/CMakeLists.txt); no other place needs to know.
//
// FreshStateTest is the fixture for tests that use several subsystems (scenario tests above
// all): the reset, then a temporary root (the store and the simulated devices live under it)
// and a capture of the log; when the test ends, everything is reset again, so that no test
// depends on what another left behind.
#pragma once

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_root.h"

void reset_process_state();

class FreshStateTest : public ::testing::Test {
  private:
    // The first member: its reset runs before the root and the capture are made, and again
    // after they are gone.
    struct Reset {
        Reset() { reset_process_state(); }
        ~Reset() { reset_process_state(); }
        Reset(const Reset &) = delete;
        Reset &operator=(const Reset &) = delete;
    } reset_;

  protected:
    TempRoot root;
    LogCapture log;
};
