#include "platform/process_end.h"

#include <cstdlib>

namespace {

ProcessEndHandler end_handler = nullptr;
void (*end_preparation)() = nullptr;

}  // namespace

void set_process_end_handler(ProcessEndHandler handler) {
    end_handler = handler;
}

void set_process_end_preparation(void (*prepare)()) {
    end_preparation = prepare;
}

void end_process(int status) {
    // Once: a failure on the way out does not start the way out again.
    void (*const prepare)() = end_preparation;
    end_preparation = nullptr;
    if (prepare != nullptr) prepare();
    if (end_handler != nullptr) end_handler(status);
    std::exit(status);  // also when a handler returned after all
}
