#include "voip_processes.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

bool wait_for_command_line(pid_t pid, const char *argv0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(path);
        std::string first;
        std::getline(in, first, '\0');
        if (first == argv0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}
