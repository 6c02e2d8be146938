// The configuration store's files: every change is on the disk before setsyscfg returns, a
// power cut in the middle of a write loses nothing stored before it, and an unchanged value
// reaches no file at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "config_file_layer.h"
#include "config_test_child.h"
#include "platform/config_store.h"
#include "store_probe.h"
#include "support/temp_root.h"

namespace {

constexpr const char *DATABASE = "/etc/syscfg/syscfg.db";
constexpr int CUT_STATUS = 42;
constexpr int NO_CUT_STATUS = 3;
constexpr int EARLIER_COUNT = 20;
constexpr int32_t MOST_LATER_WRITES = 5000;

std::string key_of(const char *kind, int32_t n) {
    return kind + std::to_string(n);
}

// A value that tells its key's number; `size` octets long at least.
std::string value_of(int32_t n, size_t size) {
    std::string value = std::to_string(n) + ":";
    value.resize(std::max(size, value.size()), static_cast<char>('a' + n % 26));
    return value;
}

// In the child, after the cut is armed: stores "LATER<n>" then "COUNTER" = n, n = 0, 1, ...,
// confirming each n on `confirmed` once both setsyscfg calls have returned.
int write_until_cut(int confirmed, size_t value_size) {
    for (int32_t n = 0; n < MOST_LATER_WRITES; ++n) {
        if (setsyscfg(key_of("LATER", n).c_str(), value_of(n, value_size).c_str()) != 0) return 1;
        if (setsyscfg("COUNTER", std::to_string(n).c_str()) != 0) return 1;
        if (write(confirmed, &n, sizeof n) != sizeof n) return 1;
    }
    return NO_CUT_STATUS;
}

struct CutCase {
    const char *suffix;  // the cut comes in a write to a file whose name ends so
    int write;           // ... the write-th one after the earlier values were stored
    CutLoss loss;
    size_t value_size;  // large values bring a checkpoint into the database file soon
};

// Every value whose setsyscfg returned before the cut is there; the one interrupted holds its
// old or its new value; the store is sound and writable.
void expect_nothing_stored_lost(const TempRoot &root, int32_t last, size_t value_size) {
    StoreProbe probe(root.path(DATABASE));
    EXPECT_EQ(probe.text("PRAGMA integrity_check"), "ok");
    for (int32_t i = 0; i < EARLIER_COUNT; ++i) {
        const char *value = getsyscfg(key_of("EARLIER", i).c_str());
        ASSERT_NE(value, nullptr) << "EARLIER" << i;
        ASSERT_EQ(value, value_of(i, value_size)) << "EARLIER" << i;
    }
    for (int32_t i = 0; i <= last; ++i) {
        const char *value = getsyscfg(key_of("LATER", i).c_str());
        ASSERT_NE(value, nullptr) << "LATER" << i << " of " << last;
        ASSERT_EQ(value, value_of(i, value_size)) << "LATER" << i;
    }
    const char *interrupted = getsyscfg(key_of("LATER", last + 1).c_str());
    if (interrupted != nullptr) {
        EXPECT_EQ(interrupted, value_of(last + 1, value_size));
    }
    EXPECT_EQ(getsyscfg(key_of("LATER", last + 2).c_str()), nullptr);
    const char *counter = getsyscfg("COUNTER");
    if (last >= 0 || counter != nullptr) {
        ASSERT_NE(counter, nullptr);
        const std::string text = counter;
        EXPECT_TRUE(text == std::to_string(last) || text == std::to_string(last + 1)) << text;
    }
    EXPECT_EQ(setsyscfg("AFTER_THE_CUT", "1"), 0);
    EXPECT_STREQ(getsyscfg("AFTER_THE_CUT"), "1");
}

void run_cut(const CutCase &c) {
    TempRoot root;
    Pipe confirmed;
    Child writer([&] {
        confirmed.close_read();
        StoreFileLayer files;
        if (!files.installed()) return 2;
        for (int32_t i = 0; i < EARLIER_COUNT; ++i)
            if (setsyscfg(key_of("EARLIER", i).c_str(), value_of(i, c.value_size).c_str()) != 0)
                return 1;
        files.cut_power_at_write(c.write, c.suffix, c.loss, CUT_STATUS);
        return write_until_cut(confirmed.write_end, c.value_size);
    });
    ASSERT_TRUE(writer.started());
    confirmed.close_write();
    int32_t last = -1;
    for (int32_t n = 0; read_exactly(confirmed.read_end, &n, sizeof n);) last = n;
    ASSERT_EQ(writer.wait(), CUT_STATUS) << "the cut did not come";
    expect_nothing_stored_lost(root, last, c.value_size);
}

TEST(ConfigStoreFiles, PowerCutInTheMiddleOfAWriteLosesNothingStoredBefore) {
    constexpr size_t SMALL = 40;
    constexpr size_t LARGE = 64 * 1024;
    const CutLoss losses[] = {CutLoss::ALL_UNSYNCED, CutLoss::EVERY_OTHER};
    // Any file, in the first few writes (the log's frames and its header); the database file
    // itself, which is written only when the log is copied into it (every 100 pages); and the
    // log around the point where it starts again from its beginning after that copy (at its
    // 151st write with these values and SQLite 3.40: another version may move it, the cases
    // stay valid).
    const CutCase positions[] = {
        {"", 0, {}, SMALL},       {"", 1, {}, SMALL},       {"", 2, {}, SMALL},
        {"", 3, {}, SMALL},       {"", 4, {}, SMALL},       {"", 5, {}, SMALL},
        {"", 7, {}, SMALL},       {"", 10, {}, SMALL},      {"", 15, {}, SMALL},
        {"", 24, {}, SMALL},      {".db", 0, {}, LARGE},    {".db", 1, {}, LARGE},
        {".db", 4, {}, LARGE},    {".db", 40, {}, LARGE},   {".db", 400, {}, LARGE},
        {"-wal", 148, {}, LARGE}, {"-wal", 150, {}, LARGE}, {"-wal", 151, {}, LARGE},
        {"-wal", 153, {}, LARGE}, {"-wal", 178, {}, LARGE},
    };
    for (const CutLoss loss : losses) {
        for (CutCase c : positions) {
            c.loss = loss;
            SCOPED_TRACE(std::string("cut at write ") + std::to_string(c.write) + " of \"" +
                         c.suffix + "\", " +
                         (loss == CutLoss::ALL_UNSYNCED ? "all unsynced lost" : "every other"));
            run_cut(c);
        }
    }
}

TEST(ConfigStoreFiles, EveryChangeIsSyncedBeforeSetsyscfgReturns) {
    TempRoot root;
    StoreFileLayer files;
    ASSERT_TRUE(files.installed());
    ASSERT_EQ(setsyscfg("GSM_SIGNAL", "17"), 0);
    for (const char *value : {"18", "19", ""}) {
        const int syncs = files.syncs();
        ASSERT_EQ(setsyscfg("GSM_SIGNAL", value), 0);
        EXPECT_GT(files.syncs(), syncs) << value;
    }
    const int syncs = files.syncs();
    ASSERT_EQ(unsetsyscfg("GSM_SIGNAL"), 0);
    EXPECT_GT(files.syncs(), syncs);
}

TEST(ConfigStoreFiles, UnchangedValueReachesNoFile) {
    TempRoot root;
    StoreFileLayer files;
    ASSERT_TRUE(files.installed());
    ASSERT_EQ(setsyscfg("GSM_SIGNAL", "17"), 0);
    ASSERT_EQ(setsyscfg("GSM_SIM", ""), 0);
    const int writes = files.writes();
    const int syncs = files.syncs();
    ASSERT_GT(writes, 0) << "the store's writes go through the layer";

    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(setsyscfg("GSM_SIGNAL", "17"), 0);
        EXPECT_EQ(setsyscfg("GSM_SIM", ""), 0);
        EXPECT_EQ(unsetsyscfg("ABSENT"), 0);
        EXPECT_STREQ(getsyscfg("GSM_SIGNAL"), "17");
    }
    EXPECT_EQ(files.writes(), writes);
    EXPECT_EQ(files.syncs(), syncs);
}

}  // namespace
