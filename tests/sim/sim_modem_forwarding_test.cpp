// The simulated network's unconditional forwarding: what each "AT+CCFC" leaves, and that a
// module that is not registered cannot change it.
#include <gtest/gtest.h>

#include <string>

#include "sim/sim_modem.h"
#include "support/fresh_process_state.h"

namespace {

// One command sent to a module whose registration is `creg` and whose forwarding number is
// `before`; an empty number means no forwarding.
struct ForwardingCase {
    int creg;
    const char *before;
    const char *command;
    const char *answer;
    const char *after;
};

// Registration 1 or 5 lets a command through, while 0 or 2 gives error 30. Each refused row
// expects `after` to equal `before`.
const ForwardingCase forwarding_cases[] = {
    {1, "", "AT+CCFC=0,3,\"1111\"", "\r\nOK\r\n", "1111"},
    {5, "1111", "AT+CCFC=0,3,\"+2222\"", "\r\nOK\r\n", "+2222"},
    {1, "1111", "AT+CCFC=0,4,\"1111\"", "\r\nOK\r\n", ""},
    {1, "1111", "AT+CCFC=0,4", "\r\nOK\r\n", ""},  // the default settings' erasure
    {0, "1111", "AT+CCFC=0,4", "\r\n+CME ERROR: 30\r\n", "1111"},
    {2, "", "AT+CCFC=0,3,\"1111\"", "\r\n+CME ERROR: 30\r\n", ""},
    {1, "1111", "AT+CCFC=0,3,\"\"", "\r\nERROR\r\n", "1111"},
    {1, "1111", "AT+CCFC=1,4", "\r\nERROR\r\n", "1111"},
    {1, "1111", "AT+CCFC=0,9", "\r\nERROR\r\n", "1111"},
};

class SimForwarding : public FreshStateTest,
                      public ::testing::WithParamInterface<ForwardingCase> {};

TEST_P(SimForwarding, CommandLeavesTheNetworksForwarding) {
    const ForwardingCase &c = GetParam();
    SimModem modem{""};
    // State is set directly, not by a command, so the change count checked at the end covers the
    // row's command alone.
    modem.state.creg = c.creg;
    modem.state.forward_number = c.before;
    EXPECT_EQ(modem.default_answer(c.command), c.answer);
    EXPECT_EQ(modem.state.forward_number, c.after);
    // Made a std::string because == on two char pointers would compare addresses. An OK row must
    // count one change, a refused one none.
    const bool carried_out = std::string(c.answer) == "\r\nOK\r\n";
    EXPECT_EQ(modem.state.forward_changes, carried_out ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimForwarding, ::testing::ValuesIn(forwarding_cases));

}  // namespace
