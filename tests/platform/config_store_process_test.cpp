// The configuration store shared between processes: a change made by another process, two
// writers at once, a writer killed in the middle of its writes, and a child forked with the
// store open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "config_test_child.h"
#include "platform/config_store.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "store_probe.h"
#include "support/log_capture.h"
#include "support/temp_root.h"

namespace {

// The Child constructor closes this process's store before it forks, so the values set here reach
// the child through the files on disk alone.
TEST(ConfigStoreProcesses, ChangeByAnotherProcessIsSeenAtTheNextRead) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("L1_DISABLE_OUT", "0"), 0);
    Pipe start;
    Child writer([&] {
        wait_for_start(start);
        const bool ok = setsyscfg("L1_DISABLE_OUT", "1") == 0 && setsyscfg("NEW_KEY", "new") == 0;
        return ok ? 0 : 1;
    });
    ASSERT_TRUE(writer.started());

    EXPECT_STREQ(getsyscfg("L1_DISABLE_OUT"), "0");  // this process's store is open from here
    EXPECT_EQ(getsyscfg("NEW_KEY"), nullptr);
    // The end of the pipe releases the child. It comes only because wait_for_start() has closed
    // the child's own copy of the write end; with that copy open the child would wait on itself
    // for ever.
    start.close_write();
    ASSERT_EQ(writer.wait(), 0);
    EXPECT_STREQ(getsyscfg("L1_DISABLE_OUT"), "1");
    EXPECT_STREQ(getsyscfg("NEW_KEY"), "new");
}

// A child that makes one change of the store per step the parent asks for, and says when it
// is done, so that the parent reads between the changes.
class StepWriter {
  public:
    explicit StepWriter(const std::vector<std::function<bool()>> &steps)
        : child_([this, steps] {
              to_child_.close_write();
              from_child_.close_read();
              char byte = 0;
              for (const auto &step : steps) {
                  if (read(to_child_.read_end, &byte, 1) != 1 || !step()) return 1;
                  if (write(from_child_.write_end, &byte, 1) != 1) return 1;
              }
              return 0;
          }) {
        to_child_.close_read();
        from_child_.close_write();
    }
    bool started() const { return child_.started(); }
    // The next change, made and committed when this returns true.
    bool next() {
        char byte = 's';
        return write(to_child_.write_end, &byte, 1) == 1 &&
               read(from_child_.read_end, &byte, 1) == 1;
    }
    int wait() { return child_.wait(); }

  private:
    Pipe to_child_;
    Pipe from_child_;
    Child child_;
};

bool write_bulk(int count) {
    for (int n = 0; n < count; ++n)
        if (setsyscfg(("BULK_" + std::to_string(n)).c_str(), std::string(200, 'b').c_str()) != 0)
            return false;
    return true;
}

std::string value_of(const char *key) {
    const char *value = getsyscfg(key);
    return value != nullptr ? value : "<absent>";
}

// This process writes to the store, so its reads answer from a snapshot checked against the
// store's shared index: every change of another process is still seen at the next read,
// however small (a value of the same length), and also after the store's log was copied into
// the database and started again from its beginning.
TEST(ConfigStoreProcesses, ChangesByAnotherProcessAreSeenByAWritingProcessAtTheNextRead) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("KEY", "1"), 0);
    StepWriter writer({
        [] { return setsyscfg("KEY", "2") == 0; },
        [] { return unsetsyscfg("KEY") == 0; },
        [] { return setsyscfg("NEW", "new") == 0; },
        [] { return write_bulk(300) && setsyscfg("KEY", "3") == 0; },  // log copied, restarted
        [] { return setsyscfg("KEY", "4") == 0; },
    });
    ASSERT_TRUE(writer.started());
    ASSERT_EQ(setsyscfg("MINE", "1"), 0);  // this process writes from here
    EXPECT_EQ(value_of("KEY"), "1");
    EXPECT_EQ(value_of("KEY"), "1");  // from the snapshot
    const char *expected[] = {"2", "<absent>", "<absent>", "3", "4"};
    for (const char *value : expected) {
        ASSERT_TRUE(writer.next());
        EXPECT_EQ(value_of("KEY"), value);
        EXPECT_EQ(value_of("MINE"), "1");
    }
    EXPECT_EQ(value_of("NEW"), "new");
    EXPECT_EQ(value_of("BULK_299"), std::string(200, 'b'));
    ASSERT_EQ(setsyscfg("MINE", "2"), 0);
    EXPECT_EQ(value_of("MINE"), "2");
    EXPECT_EQ(writer.wait(), 0);
}

// Held, the snapshot answers every read as the store stood at the first read of the hold,
// with this process's own writes; another process's change is seen after the release.
TEST(ConfigStoreProcesses, HeldSnapshotShowsAnotherProcessesChangeAfterTheRelease) {
    for (const bool writing : {false, true}) {
        TempRoot root;
        ASSERT_EQ(setsyscfg("KEY", "1"), 0);
        StepWriter writer(
            {[] { return setsyscfg("KEY", "2") == 0 && setsyscfg("NEW", "n") == 0; }});
        ASSERT_TRUE(writer.started());
        if (writing) {
            ASSERT_EQ(setsyscfg("MINE", "0"), 0);
        }
        syscfg_hold_snapshot();
        EXPECT_EQ(value_of("KEY"), "1");
        ASSERT_TRUE(writer.next());
        EXPECT_EQ(value_of("KEY"), "1") << "writing " << writing;
        EXPECT_EQ(value_of("NEW"), "<absent>");
        ASSERT_EQ(setsyscfg("MINE", "x"), 0);
        EXPECT_EQ(value_of("MINE"), "x");
        syscfg_release_snapshot();
        EXPECT_EQ(value_of("KEY"), "2") << "writing " << writing;
        EXPECT_EQ(value_of("NEW"), "n");
        EXPECT_EQ(value_of("MINE"), "x");
        EXPECT_EQ(writer.wait(), 0);
    }
}

// Writes `count` keys "<prefix><n>" with the value "<n>"; 0 when every write succeeded.
int write_keys(const char *prefix, int count) {
    // The number serves as key suffix and as value, so a reader can work out what each key must
    // hold: prefix "FIRST_" and n = 7 store "7" under "FIRST_7".
    for (int n = 0; n < count; ++n) {
        const std::string number = std::to_string(n);
        if (setsyscfg((prefix + number).c_str(), number.c_str()) != 0) return 1;
    }
    return 0;
}

TEST(ConfigStoreProcesses, TwoWritersAtOnceLoseNoKey) {
    TempRoot root;  // the store does not exist yet: both writers also race to create it
    constexpr int COUNT = 200;
    Pipe start;
    Child first([&] {
        wait_for_start(start);
        return write_keys("FIRST_", COUNT);
    });
    // Both children inherit the write end, and a read meets the end of the pipe only when every
    // copy is closed. Neither child therefore starts before both have reached wait_for_start() and
    // the parent has let go, which makes the writes overlap.
    Child second([&] {
        wait_for_start(start);
        return write_keys("SECOND_", COUNT);
    });
    ASSERT_TRUE(first.started() && second.started());
    start.close_write();
    EXPECT_EQ(first.wait(), 0) << "no write failed on a lock";
    EXPECT_EQ(second.wait(), 0) << "no write failed on a lock";

    EXPECT_EQ(syscfg_list("FIRST_").size(), static_cast<size_t>(COUNT));
    EXPECT_EQ(syscfg_list("SECOND_").size(), static_cast<size_t>(COUNT));
    for (int n = 0; n < COUNT; ++n) {
        const std::string number = std::to_string(n);
        EXPECT_STREQ(getsyscfg(("FIRST_" + number).c_str()), number.c_str());
        EXPECT_STREQ(getsyscfg(("SECOND_" + number).c_str()), number.c_str());
    }
}

// The number makes each value unlike the others, and the tail makes each write long enough to be
// caught half done: n = 7 gives "7" and 2000 letters, 2001 characters.
std::string stream_value(int32_t n) {
    return std::to_string(n) + std::string(2000, 'v');
}

TEST(ConfigStoreProcesses, KilledWriterLosesNothingCommittedBefore) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("EARLIER", "kept"), 0);
    Pipe confirmed;
    // The order inside the loop carries the test: n goes into the pipe only after both writes have
    // returned 0, so each number the parent reads stands for a key that must survive. The loop has
    // no end of its own; a failed call or the kill stops it.
    Child writer([&] {
        confirmed.close_read();
        for (int32_t n = 0;; ++n) {
            char key[16];
            std::snprintf(key, sizeof key, "K%06d", static_cast<int>(n));
            const std::string count = std::to_string(n);
            if (setsyscfg(key, stream_value(n).c_str()) != 0) return 1;
            if (setsyscfg("COUNT", count.c_str()) != 0) return 1;
            if (write(confirmed.write_end, &n, sizeof n) != sizeof n) return 1;
        }
    });
    ASSERT_TRUE(writer.started());
    // Without this the parent would hold a write end itself, and the draining loop after the kill
    // would never meet the end of the pipe.
    confirmed.close_write();

    int32_t last = -1;
    int32_t n = 0;
    while (last < 40 && read_exactly(confirmed.read_end, &n, sizeof n)) last = n;
    ASSERT_EQ(last, 40) << "the writer stopped early";
    writer.kill_now();  // it is writing all the time: it dies in the middle of a write
    // SIGKILL is 9, so 137 is expected. Numbers confirmed before the kill may still lie in the
    // pipe; the loop below takes them, so `last` may rise above 40 and the check covers every
    // confirmed key.
    EXPECT_EQ(writer.wait(), 128 + SIGKILL);
    while (read_exactly(confirmed.read_end, &n, sizeof n)) last = n;

    StoreProbe probe(root.path("/etc/syscfg/syscfg.db"));
    EXPECT_EQ(probe.text("PRAGMA integrity_check"), "ok");
    EXPECT_STREQ(getsyscfg("EARLIER"), "kept");
    for (int32_t i = 0; i <= last; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "K%06d", static_cast<int>(i));
        const char *value = getsyscfg(key);
        ASSERT_NE(value, nullptr) << key;
        EXPECT_EQ(value, stream_value(i)) << key;
    }
    const char *count = getsyscfg("COUNT");
    ASSERT_NE(count, nullptr);
    // The writer may have stored the next COUNT and died before reporting it: with `last` at 45,
    // both 45 and 46 are right.
    EXPECT_GE(std::stol(count), static_cast<long>(last));
    // A lock left behind by the dead writer would make this write fail.
    EXPECT_EQ(setsyscfg("AFTER", "writable"), 0);
    EXPECT_STREQ(getsyscfg("AFTER"), "writable");
}

// A child that holds the store's write lock from the moment it writes to `locked` until
// `hold_ms` later.
Child lock_holder(const TempRoot &root, Pipe &locked, int hold_ms) {
    // The references stay valid because the body runs inside the Child constructor, in the forked
    // process. A Child cannot be copied, so it is built directly in the caller's variable and no
    // temporary's destructor kills the process.
    return Child([&root, &locked, hold_ms] {
        locked.close_read();
        StoreProbe writer(root.path("/etc/syscfg/syscfg.db"));
        if (!writer.exec("BEGIN IMMEDIATE; UPDATE config SET value = 'holder'")) return 1;
        // The byte leaves only after the transaction has begun, so a parent that has read it knows
        // the lock is held.
        if (write(locked.write_end, "L", 1) != 1) return 1;
        usleep(static_cast<useconds_t>(hold_ms) * 1000u);
        return writer.exec("COMMIT") ? 0 : 1;
    });
}

// The one real-time test of the lock wait: a write lock held for 1.5 s makes the short wait
// fail and the long one succeed.
TEST(ConfigStoreProcesses, ShortLockWaitFailsAWriteThatTheLongWaitMakes) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("GSM_SIGNAL", "0"), 0);
    Pipe locked;
    Child holder = lock_holder(root, locked, 1500);
    ASSERT_TRUE(holder.started());
    // If the holder fails before it has the lock, the read below then returns 0 and fails the test
    // instead of blocking.
    locked.close_write();
    char byte = 0;
    ASSERT_EQ(read(locked.read_end, &byte, 1), 1);

    LogCapture log;
    syscfg_set_busy_timeout_ms(SYSCFG_DAEMON_BUSY_TIMEOUT_MS);
    EXPECT_EQ(setsyscfg("GSM_SIGNAL", "1"), -1);
    EXPECT_EQ(log.count(2,
                        "FAILED: configuration store BEGIN IMMEDIATE: locked by another "
                        "process for over 200 ms"),
              1);
    syscfg_set_busy_timeout_ms(SYSCFG_DEFAULT_BUSY_TIMEOUT_MS);
    EXPECT_EQ(setsyscfg("GSM_SIGNAL", "2"), 0) << "the long wait outlasts the lock";
    EXPECT_EQ(holder.wait(), 0);
    // The holder's commit left "holder" in this row, so "2" shows that the second write came after
    // it.
    EXPECT_STREQ(getsyscfg("GSM_SIGNAL"), "2");
}

TEST(ConfigStoreProcesses, ProcessOnTheLoopGetsTheShortLockWait) {
    TempRoot root;
    const int threshold = log_threshold();
    EXPECT_EQ(syscfg_busy_timeout_ms(), SYSCFG_DEFAULT_BUSY_TIMEOUT_MS) << "the tools' wait";
    char name[] = "ata";
    char root_option[] = "--root";
    std::string dir = root.dir();
    char *argv[] = {name, root_option, dir.data(), nullptr};
    ASSERT_EQ(app_init(3, argv, 0, "ata"), 0);
    EXPECT_EQ(syscfg_busy_timeout_ms(), SYSCFG_DAEMON_BUSY_TIMEOUT_MS);
    syscfg_set_busy_timeout_ms(SYSCFG_DEFAULT_BUSY_TIMEOUT_MS);
    log_set_threshold(threshold);
    log_set_target(LOG_TO_STDERR, "test");
    loop_use_virtual_clock();
}

TEST(ConfigStoreProcesses, ChildForkedWithTheStoreOpenIsRefusedIt) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("KEY", "parent"), 0);  // the store stays open across the fork
    // A plain fork, because Child would close the store first and the case under test would not
    // arise.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        log_set_threshold(0);
        bool ok = getsyscfg("KEY") == nullptr && setsyscfg("CHILD", "1") == -1;
        // Closing the inherited store must not open a way round the refusal: stored keys stay out
        // of reach afterwards, while "@version" is still answered.
        syscfg_close();
        ok = ok && getsyscfg("KEY") == nullptr && getsyscfg("@version") != nullptr;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_STREQ(getsyscfg("KEY"), "parent");
    EXPECT_EQ(getsyscfg("CHILD"), nullptr);
    EXPECT_EQ(setsyscfg("KEY", "still mine"), 0);
}

}  // namespace
