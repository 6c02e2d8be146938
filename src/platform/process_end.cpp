#include "platform/process_end.h"

#include <cstdlib>

namespace {

ProcessEndHandler end_handler = nullptr;

}  // namespace

void set_process_end_handler(ProcessEndHandler handler) {
    end_handler = handler;
}

void end_process(int status) {
    if (end_handler != nullptr) end_handler(status);
    std::exit(status);  // also when a handler returned after all
}
