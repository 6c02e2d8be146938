// The configuration store within one process: values, persistence, keys, listing, the text
// handed out by getsyscfg, writes of unchanged values, and a store that cannot be opened.
#include "platform/config_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "config_file_layer.h"
#include "platform/paths.h"
#include "store_probe.h"
#include "support/log_capture.h"
#include "support/temp_root.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

constexpr const char *DATABASE = "/etc/syscfg/syscfg.db";

TEST(ConfigStore, AbsentKeyIsNullAndEmptyValueIsNot) {
    TempRoot root;
    EXPECT_EQ(getsyscfg("TELPORT"), nullptr);
    ASSERT_EQ(setsyscfg("TELPORT", ""), 0);
    ASSERT_NE(getsyscfg("TELPORT"), nullptr);
    EXPECT_STREQ(getsyscfg("TELPORT"), "");
}

TEST(ConfigStore, SetReplacesAndUnsetRemoves) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("ENDPOINT_TYPE", "SIP"), 0);
    EXPECT_STREQ(getsyscfg("ENDPOINT_TYPE"), "SIP");
    ASSERT_EQ(setsyscfg("ENDPOINT_TYPE", "H323"), 0);
    EXPECT_STREQ(getsyscfg("ENDPOINT_TYPE"), "H323");
    ASSERT_EQ(unsetsyscfg("ENDPOINT_TYPE"), 0);
    EXPECT_EQ(getsyscfg("ENDPOINT_TYPE"), nullptr);
    EXPECT_EQ(unsetsyscfg("ENDPOINT_TYPE"), 0) << "removing an absent key is not a failure";
}

// The value mixes a valid UTF-8 pair (c3 a9), two octets that are not valid UTF-8 (ff 80), both
// kinds of quote and SQL's comment mark. Any conversion, or pasting the value into a statement's
// text, would alter it or break the write.
TEST(ConfigStore, KeepsOctetsAsTheyAre) {
    TempRoot root;
    const std::string value = "caf\xc3\xa9 \xff\x80 'quoted' \"double\" x=y; --";
    ASSERT_EQ(setsyscfg("OPERATOR", value.c_str()), 0);
    // Without the close the read could be answered from memory; now it shows what the database
    // file kept.
    syscfg_close();
    EXPECT_EQ(std::string(getsyscfg("OPERATOR")), value);
}

TEST(ConfigStore, ValuesPersistAcrossCloseAndReopen) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("GSM_BAND", "900"), 0);
    ASSERT_EQ(setsyscfg("STATUS_LINE0", "REGISTERED"), 0);
    syscfg_close();

    EXPECT_STREQ(getsyscfg("GSM_BAND"), "900");
    EXPECT_STREQ(getsyscfg("STATUS_LINE0"), "REGISTERED");
    // The probe looks at the file by SQL, without the store's own functions. The journal mode can
    // be asked this way because SQLite records WAL in the database file itself.
    StoreProbe probe(root.path(DATABASE));
    EXPECT_EQ(probe.text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(probe.text("SELECT value FROM config WHERE key = 'GSM_BAND'"), "900");
}

// The root is taken when the store opens, so each change of root here comes after a close; the
// next access then opens the store under the new root.
TEST(ConfigStore, OpensUnderTheRootOfTheTimeOfOpening) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("KEY", "first root"), 0);
    syscfg_close();
    set_root_dir(root.dir() + "/other");
    EXPECT_EQ(getsyscfg("KEY"), nullptr);
    ASSERT_EQ(setsyscfg("KEY", "other root"), 0);
    syscfg_close();
    set_root_dir(root.dir());
    // The first value is still there, so the write under the other root went to a separate store.
    EXPECT_STREQ(getsyscfg("KEY"), "first root");
}

TEST(ConfigStore, GetSyscfgFormatsTheKey) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("L0_V_DIGIT_MAP", "x.T"), 0);
    ASSERT_EQ(setsyscfg("H323_GROUP3_NUMBER", "200"), 0);
    EXPECT_STREQ(get_syscfg("L%d_V_DIGIT_MAP", 0), "x.T");
    EXPECT_STREQ(get_syscfg("H323_GROUP%d_NUMBER", 3), "200");
    EXPECT_EQ(get_syscfg("L%d_V_DIGIT_MAP", 1), nullptr);
}

// A key of exactly 254 characters passes whole and without a log line. With "TAIL" it has 254 + 4
// = 258, and the cut brings it back to the stored key, which is why the second lookup finds the
// same value.
TEST(ConfigStore, GetSyscfgCutsAKeyTo254Characters) {
    TempRoot root;
    const std::string longest(254, 'K');
    ASSERT_EQ(setsyscfg(longest.c_str(), "cut"), 0);
    LogCapture log;
    EXPECT_STREQ(get_syscfg("%s", longest.c_str()), "cut");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_STREQ(get_syscfg("%sTAIL", longest.c_str()), "cut");
    EXPECT_TRUE(log.contains(2, "FAILED: configuration key of 258 characters cut to 254"));
}

// The pointer for "A" is kept while another key, an absent key and a platform key are read, a
// third key is written and the whole store is listed. None of these may free or overwrite its
// text.
TEST(ConfigStore, ReturnedTextStaysValidAcrossOtherCalls) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("A", "value of a, longer than a short string"), 0);
    ASSERT_EQ(setsyscfg("B", "value of b"), 0);
    const char *a = getsyscfg("A");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(getsyscfg("B"), "value of b");
    EXPECT_EQ(getsyscfg("ABSENT"), nullptr);
    EXPECT_NE(getsyscfg("@version"), nullptr);
    EXPECT_EQ(setsyscfg("C", "value of c"), 0);
    EXPECT_FALSE(syscfg_list("").empty());
    EXPECT_STREQ(
        a,
        "value of a, longer than a short string");  // the sanitizer build catches a released text
    // This compares the two addresses, not the texts: reading an unchanged value again must hand
    // out the very same pointer.
    EXPECT_EQ(getsyscfg("A"), a) << "an unchanged value keeps its text";

    // From here the old pointer is not used again, as the test promises nothing about it once its
    // own key has changed.
    ASSERT_EQ(setsyscfg("A", "changed"), 0);
    EXPECT_STREQ(getsyscfg("A"), "changed");
}

TEST(ConfigStore, ListGivesKeysWithThePrefixInKeyOrder) {
    TempRoot root;
    // Stored out of order on purpose, so that the order of insertion cannot pass for key order.
    for (const char *key : {"L1_X", "L0_Y", "L10_Z", "M", "L", "L1"})
        ASSERT_EQ(setsyscfg(key, key), 0);

    // Keys are ordered by octet: "L1" comes first as the shortest, then "L10_Z" before "L1_X",
    // because '0' (0x30) is below '_' (0x5f).
    EXPECT_EQ(syscfg_list("L1"), (Settings{{"L1", "L1"}, {"L10_Z", "L10_Z"}, {"L1_X", "L1_X"}}));
    // The underscore has to be taken literally. As a LIKE wildcard it would stand for any
    // character, and "L10_Z" would be listed too.
    EXPECT_EQ(syscfg_list("L1_"), (Settings{{"L1_X", "L1_X"}}));
    EXPECT_EQ(syscfg_list("Q"), Settings{});
    const Settings all{{"L", "L"},         {"L0_Y", "L0_Y"}, {"L1", "L1"},
                       {"L10_Z", "L10_Z"}, {"L1_X", "L1_X"}, {"M", "M"}};
    EXPECT_EQ(syscfg_list(""), all);
    // A null prefix lists everything, just as the empty one does.
    EXPECT_EQ(syscfg_list(nullptr), all);
    // Starts as false, so that the true checked below can only have been set by the call.
    bool ok = false;
    EXPECT_EQ(syscfg_list("", &ok), all);
    EXPECT_TRUE(ok);
    EXPECT_EQ(syscfg_list("@"), Settings{}) << "the platform's keys are not stored";
}

// Four writes are refused, each with a FAILED line: a null key, a null value and two keys that
// begin with "@". Removal is refused likewise for a null key and a platform key, and the closing
// reads check that nothing was stored by any of them.
TEST(ConfigStore, RefusesWritesWithoutKeyOrValueAndOfPlatformKeys) {
    TempRoot root;
    struct Case {
        const char *key;
        const char *value;
    };
    const Case cases[] = {
        {nullptr, "1"}, {"KEY", nullptr}, {"@version", "9.9"}, {"@eth0_ip", "1.2.3.4"}};
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(setsyscfg(c.key, c.value), -1) << (c.key ? c.key : "null key");
        EXPECT_TRUE(log.contains(2, "FAILED"));
    }
    EXPECT_EQ(unsetsyscfg(nullptr), -1);
    EXPECT_EQ(unsetsyscfg("@version"), -1);
    EXPECT_EQ(getsyscfg(nullptr), nullptr);
    // The write of "KEY" with a null value must not have left an empty entry behind; an empty
    // value would read as "" and not as null.
    EXPECT_EQ(getsyscfg("KEY"), nullptr);
    EXPECT_EQ(syscfg_list(""), Settings{});
}

// Size and modification time down to the nanosecond, so that a rewrite of the same length still
// shows. The size of -1 marks a file that could not be looked at, which no real file has.
struct FileState {
    off_t size = -1;
    struct timespec modified {};
    bool operator==(const FileState &other) const {
        return size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileState file_state(const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    return {info.st_size, info.st_mtim};
}

TEST(ConfigStore, UnchangedValueWritesNothing) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("SIGNAL", "17"), 0);
    ASSERT_EQ(setsyscfg("EMPTY", ""), 0);
    StoreProbe probe(root.path(DATABASE));
    ASSERT_TRUE(probe.is_open());
    // Taken after both values are stored, together with the state of the two files, so that only
    // the loop below can make a difference.
    const std::string version = probe.data_version();
    const FileState database = file_state(root.path(DATABASE));
    const FileState wal = file_state(root.path("/etc/syscfg/syscfg.db-wal"));
    // Two missing files compare as equal, both with size -1; without this check the comparison of
    // the log below could pass with no log there.
    ASSERT_GE(wal.size, 0) << "the store writes through its WAL file";

    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(setsyscfg("SIGNAL", "17"), 0);
        EXPECT_EQ(setsyscfg("EMPTY", ""), 0);
        EXPECT_EQ(unsetsyscfg("ABSENT"), 0);
    }
    EXPECT_EQ(probe.data_version(), version);
    EXPECT_EQ(file_state(root.path(DATABASE)), database);
    EXPECT_EQ(file_state(root.path("/etc/syscfg/syscfg.db-wal")), wal);

    ASSERT_EQ(setsyscfg("SIGNAL", "18"), 0);  // the probe does see a real change
    EXPECT_NE(probe.data_version(), version);
}

// A process that writes to the store reads from its snapshot while no connection committed
// since: no lock of the store's files or its shared index, for reads of present and absent
// keys and for writes of unchanged values.  A commit of another connection is seen at the
// next read.
TEST(ConfigStore, ReadsWhileNothingWasCommittedTakeNoLock) {
    TempRoot root;
    // Declared after the root and so destroyed before it: the layer closes the store while the
    // root still stands.
    StoreFileLayer files;
    ASSERT_TRUE(files.installed());
    ASSERT_EQ(setsyscfg("SIGNAL", "17"), 0);
    ASSERT_EQ(setsyscfg("LONG_VALUE", std::string(300, 'v').c_str()), 0);
    EXPECT_STREQ(getsyscfg("SIGNAL"), "17");  // the snapshot is taken
    // Storing the values and taking the snapshot may lock, so the count starts only here.
    const int locks = files.locks();
    for (int i = 0; i < 50; ++i) {
        EXPECT_STREQ(getsyscfg("SIGNAL"), "17");
        EXPECT_EQ(getsyscfg("ABSENT"), nullptr);
        EXPECT_EQ(std::strlen(getsyscfg("LONG_VALUE")), 300u);
        // Writing the value already stored must be settled from the snapshot as well; a write
        // transaction begun just to compare would take a lock.
        EXPECT_EQ(setsyscfg("SIGNAL", "17"), 0);
    }
    EXPECT_EQ(files.locks(), locks);

    StoreProbe other(root.path(DATABASE));
    ASSERT_TRUE(other.exec("UPDATE config SET value = '18' WHERE key = 'SIGNAL'"));
    EXPECT_STREQ(getsyscfg("SIGNAL"), "18");
    EXPECT_GT(files.locks(), locks);
    // "ABSENT" was read as missing 50 times above, so a remembered absence must also give way to a
    // commit from another connection.
    ASSERT_TRUE(other.exec("INSERT INTO config(key, value) VALUES('ABSENT', 'here')"));
    EXPECT_STREQ(getsyscfg("ABSENT"), "here");
}

// What a look from outside shows of the store's folder: every file with its identity, size
// and times, and the folder's own times, which move whenever a file is made or removed.
std::string folder_state(const std::string &dir) {
    std::string state;
    auto describe = [&state](const std::string &name, const struct stat &info) {
        state +=
            name + " ino=" + std::to_string(info.st_ino) + " size=" + std::to_string(info.st_size) +
            " mtime=" + std::to_string(info.st_mtim.tv_sec) + "." +
            std::to_string(info.st_mtim.tv_nsec) + " ctime=" + std::to_string(info.st_ctim.tv_sec) +
            "." + std::to_string(info.st_ctim.tv_nsec) + "\n";
    };
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0) return "absent";
    describe(".", info);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    // The directory iterator gives names in no fixed order; without the sort two looks at the same
    // folder could differ.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        if (stat((dir + "/" + name).c_str(), &info) == 0) describe(name, info);
    return state;
}

TEST(ConfigStore, ReadingWritesNothing) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("GSM_SIGNAL", "17"), 0);
    syscfg_close();  // as a program that stored a value and ended
    const std::string folder = root.path("/etc/syscfg");
    // Taken after the close, so that whatever closing does to the log is already part of the state
    // compared with.
    const std::string before = folder_state(folder);
    // Every pass ends with a close, so the next one opens the store anew. The folder is checked
    // both while the store is open and after it closed, as either step could leave a trace.
    for (int run = 0; run < 3; ++run) {  // as three runs of "syscfg get" and "syscfg list"
        EXPECT_STREQ(getsyscfg("GSM_SIGNAL"), "17");
        EXPECT_EQ(getsyscfg("ABSENT"), nullptr);
        EXPECT_EQ(syscfg_list("GSM_").size(), 1u);
        EXPECT_EQ(folder_state(folder), before) << "while the store is open, run " << run;
        syscfg_close();
        EXPECT_EQ(folder_state(folder), before) << "after the store closed, run " << run;
    }
    // The same connection then writes as usual.
    EXPECT_STREQ(getsyscfg("GSM_SIGNAL"), "17");
    // The connection has only read so far, so this write has to turn it into a writing one without
    // a close in between.
    ASSERT_EQ(setsyscfg("GSM_SIGNAL", "18"), 0);
    EXPECT_STREQ(getsyscfg("GSM_SIGNAL"), "18");
    StoreProbe probe(root.path(DATABASE));
    EXPECT_EQ(probe.text("SELECT value FROM config WHERE key = 'GSM_SIGNAL'"), "18");
}

TEST(ConfigStore, AbsentStoreReadsAsEmptyAndIsMadeByTheFirstWrite) {
    TempRoot root;
    EXPECT_EQ(getsyscfg("TELPORT"), nullptr);
    bool ok = false;
    EXPECT_EQ(syscfg_list("", &ok), Settings{});
    EXPECT_TRUE(ok) << "an absent store is an empty one, not a failure";
    // Nothing is there to remove, so this succeeds without making the store.
    EXPECT_EQ(unsetsyscfg("TELPORT"), 0);
    EXPECT_FALSE(std::filesystem::exists(root.path("/etc"))) << "reading made nothing";

    ASSERT_EQ(setsyscfg("TELPORT", "2"), 0);
    EXPECT_STREQ(getsyscfg("TELPORT"), "2");
}

TEST(ConfigStore, StoreWithoutItsLogFilesIsReadAsItStands) {
    TempRoot root;
    // SQLite makes a missing database file but not the folders above it.
    std::filesystem::create_directories(root.path("/etc/syscfg"));
    {
        // A store left by a program that removed the log and its index when it closed.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(root.path(DATABASE).c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode=WAL; CREATE TABLE config(key TEXT PRIMARY "
                               "KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID; INSERT INTO "
                               "config VALUES('GSM_BAND', '1800')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // When the last connection to a WAL database closes, SQLite by default copies the log into
        // the database and removes the log and index files. That leaves the lone file this test
        // needs, as the ASSERT below confirms.
        sqlite3_close(db);
    }
    ASSERT_FALSE(std::filesystem::exists(root.path("/etc/syscfg/syscfg.db-shm")));
    EXPECT_STREQ(getsyscfg("GSM_BAND"), "1800");
    ASSERT_EQ(setsyscfg("GSM_BAND", "900"), 0);
    EXPECT_STREQ(getsyscfg("GSM_BAND"), "900");
}

// While a second connection is open, SQLite's clean-up at the last close cannot shorten the log,
// so its size has to be kept in bounds by the writes themselves.
TEST(ConfigStore, LogStaysBoundedWhileAnotherConnectionHoldsTheStore) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("GSM_SIGNAL", "0"), 0);
    const std::string log_file = root.path("/etc/syscfg/syscfg.db-wal");
    {
        StoreProbe holder(root.path(DATABASE));  // as the daemon holds it
        // SQLite reads the file only at the first statement; the query makes the holder really use
        // the store before the writes begin.
        ASSERT_EQ(holder.text("SELECT count(*) FROM config"), "1");
        uintmax_t largest = 0;
        for (int n = 1; n <= 300; ++n) {
            ASSERT_EQ(setsyscfg("GSM_SIGNAL", std::to_string(n).c_str()), 0);
            // The size is noted after every write, so a log that grew too far and was shortened
            // later would still be caught.
            largest = std::max(largest, std::filesystem::file_size(log_file));
        }
        // With SQLite's default page of 4096 octets a log frame takes 4096 + 24 = 4120, so 300
        // changes need about 1,236,000 octets. That is over the limit of 1,048,576, so a log that
        // never starts again from its beginning fails here.
        EXPECT_LE(largest, 1024u * 1024u) << "300 changes of a key, one page each";
        EXPECT_EQ(holder.text("SELECT value FROM config WHERE key = 'GSM_SIGNAL'"), "300");
    }
    // The holder went with its scope, so this close is the last one.
    syscfg_close();
    // file_size throws when the file is missing, so the log must stay in place with no content,
    // not be removed.
    EXPECT_EQ(std::filesystem::file_size(log_file), 0u) << "the last to close empties the log";
    EXPECT_STREQ(getsyscfg("GSM_SIGNAL"), "300");
}

TEST(ConfigStore, UnopenableStoreGivesNullAndLogsOnce) {
    TempRoot root;
    root.write_file("/etc/syscfg", "a file where the store's folder belongs");
    LogCapture log;
    // Three rounds of four calls make twelve failed accesses, and together they may log the
    // failure to open only once.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(getsyscfg("KEY"), nullptr);
        EXPECT_EQ(setsyscfg("KEY", "1"), -1);
        EXPECT_EQ(unsetsyscfg("KEY"), -1);
        // Starts as true, so that the call itself must report the failure; the empty list alone
        // would look like an empty store.
        bool ok = true;
        EXPECT_EQ(syscfg_list("", &ok), Settings{});
        EXPECT_FALSE(ok);
    }
    int open_failures = 0;
    // Only lines of level 1 that begin with this text are counted. The reason that follows the
    // path is left open, and other lines logged by the refused calls do not disturb the count.
    for (const LoggedLine &line : log.lines())
        if (line.level == 1 &&
            line.message.starts_with("SYS ERROR: cannot open " + root.path(DATABASE)))
            ++open_failures;
    EXPECT_EQ(open_failures, 1) << "a store that stays unopenable does not flood the log";
    EXPECT_NE(getsyscfg("@version"), nullptr) << "the platform's keys need no store";
}

}  // namespace
