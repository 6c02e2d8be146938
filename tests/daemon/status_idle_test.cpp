// An idle gateway costs its status file nothing: the module's periodic polls change nothing a
// reader needs, so the file is not rewritten and no timer of the writer runs.
#include <gtest/gtest.h>

#include "daemon/status_publish.h"
#include "daemon_scenario.h"
#include "platform/config_store.h"

namespace {

class StatusIdle : public DaemonScenario {};

TEST_F(StatusIdle, EightIdleLinesFor60sWriteNothing) {
    setsyscfg("TELPORT", "8");
    start(8);
    bring_up_module();
    for (int line = 0; line < 8; ++line) sim->agent.registered(line);
    advance(10000);  // the registrations and the first status polls are written
    const int writes = status_publish_writes();
    advance(60000);  // twelve status polls, each with its command through the AT queue
    EXPECT_EQ(status_publish_writes(), writes);
    EXPECT_FALSE(status_publish_waiting());
}

}  // namespace
