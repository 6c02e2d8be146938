// Whether the test program runs under user-mode emulation (the armhf build run by qemu on the
// build host).  The build sets ATA_TEST_EMULATOR for every test it runs so: the command that
// starts a program of the project, words separated by spaces.  A test that the emulator cannot
// run skips itself with the reason:
//
//     if (running_emulated()) GTEST_SKIP() << "the emulator ...";
#pragma once

#include <cstdlib>

inline const char *test_emulator() {
    return std::getenv("ATA_TEST_EMULATOR");
}

inline bool running_emulated() {
    return test_emulator() != nullptr;
}
