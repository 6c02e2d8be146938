// The modes of the configuration store's files: made readable by their owner alone, and
// narrowed when an older store left them open to everyone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/config_store.h"
#include "support/log_capture.h"
#include "support/temp_root.h"

namespace {

constexpr const char *DATABASE = "/etc/syscfg/syscfg.db";
// In WAL mode SQLite keeps its log and shared index beside the database, under the database's name
// with these endings. The empty one stands for the database itself.
constexpr const char *SUFFIXES[] = {"", "-wal", "-shm"};

// The mask drops the file type but keeps the set-id and sticky bits, so a comparison with 0600
// fails on any extra bit.
mode_t mode_of(const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 07777;  // absent: no mode is right
    return info.st_mode & 07777;
}

TEST(ConfigStoreModes, NewStoreFilesAreTheOwnersAloneWhateverTheUmask) {
    TempRoot root;
    // An umask of 0 takes nothing away from the mode a file is created with, so the 0600 expected
    // below cannot be the umask's doing.
    const mode_t old_umask = umask(0);
    ASSERT_EQ(setsyscfg("ADMIN_PASSWORD", "1234"), 0);
    umask(old_umask);
    for (const char *suffix : SUFFIXES)
        EXPECT_EQ(mode_of(root.path(DATABASE) + suffix), 0600u) << "syscfg.db" << suffix;
}

TEST(ConfigStoreModes, WiderFilesAreNarrowedWithOneLineEach) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("ADMIN_PASSWORD", "1234"), 0);
    // The log and the index must still be there after the close, since each chmod below fails on a
    // missing file.
    syscfg_close();
    for (const char *suffix : SUFFIXES)
        ASSERT_EQ(chmod((root.path(DATABASE) + suffix).c_str(), 0644), 0);

    // Each pass starts from a closed store with all three files at 0644. The passes differ only in
    // whether a read or a write is the access that opens it.
    for (const bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "first access a write" : "first access a read");
        LogCapture log;
        if (writing)
            ASSERT_EQ(setsyscfg("L1_PASSWORD", "99"), 0);
        else
            EXPECT_STREQ(getsyscfg("ADMIN_PASSWORD"), "1234");
        for (const char *suffix : SUFFIXES) {
            const std::string path = root.path(DATABASE) + suffix;
            EXPECT_EQ(mode_of(path), 0600u) << path;
            EXPECT_EQ(
                log.count(2, "configuration store: " + path + " was mode 0644, narrowed to 0600"),
                1)
                << path;
        }
        // The store is closed before the files are widened again, so that the next access has to
        // open it and meets the wide modes afresh.
        syscfg_close();
        for (const char *suffix : SUFFIXES)
            ASSERT_EQ(chmod((root.path(DATABASE) + suffix).c_str(), 0644), 0);
    }
    EXPECT_STREQ(getsyscfg("L1_PASSWORD"), "99");
}

TEST(ConfigStoreModes, NarrowStoreIsLeftAsItIs) {
    TempRoot root;
    ASSERT_EQ(setsyscfg("ADMIN_PASSWORD", "1234"), 0);
    syscfg_close();
    // 0400 grants nothing beyond 0600, so there is nothing to narrow; a store that simply set 0600
    // would change this mode and fail the check below.
    ASSERT_EQ(chmod(root.path(DATABASE).c_str(), 0400), 0);
    LogCapture log;
    EXPECT_STREQ(getsyscfg("ADMIN_PASSWORD"), "1234");
    EXPECT_EQ(mode_of(root.path(DATABASE)), 0400u);
    EXPECT_FALSE(log.contains(2, "narrowed"));
}

}  // namespace
