// The store's folder ("/etc/syscfg" under the root): made with every missing folder above it
// at the first write, found again when it is there, and a file in its way fails the open
// with one line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/config_store.h"
#include "support/log_capture.h"
#include "support/temp_root.h"

namespace {

// What stands at "/etc" and "/etc/syscfg" before the store is first touched. lay_out makes each
// state on disk, and CASES pairs it with whether the first write should then succeed.
enum class Lay { NOTHING, ETC_FOLDER, WHOLE_FOLDER, ETC_LINK, ETC_FILE, SYSCFG_FILE };

struct FolderCase {
    const char *name;
    Lay lay;
    bool opens;
};

constexpr FolderCase CASES[] = {
    {"no folder yet", Lay::NOTHING, true},         {"etc only", Lay::ETC_FOLDER, true},
    {"the whole folder", Lay::WHOLE_FOLDER, true}, {"etc a link to a folder", Lay::ETC_LINK, true},
    {"etc a file", Lay::ETC_FILE, false},          {"etc/syscfg a file", Lay::SYSCFG_FILE, false},
};

// An ASSERT that fails in here returns from this function only: the case is marked as failed, but
// the caller's loop still goes on to open the store.
void lay_out(const TempRoot &root, Lay lay) {
    const std::string etc = root.path("/etc");
    switch (lay) {
        case Lay::NOTHING:
            break;
        case Lay::ETC_FOLDER:
            ASSERT_EQ(mkdir(etc.c_str(), 0755), 0);
            break;
        case Lay::WHOLE_FOLDER:
            ASSERT_EQ(mkdir(etc.c_str(), 0755), 0);
            ASSERT_EQ(mkdir((etc + "/syscfg").c_str(), 0755), 0);
            break;
        case Lay::ETC_LINK:
            ASSERT_EQ(mkdir(root.path("/elsewhere").c_str(), 0755), 0);
            // The target is relative, so it is looked up beside the link itself and leads to the
            // "elsewhere" folder just made, not to a path from the real root.
            ASSERT_EQ(symlink("elsewhere", etc.c_str()), 0);
            break;
        case Lay::ETC_FILE:
            root.write_file("/etc", "not a folder");
            break;
        case Lay::SYSCFG_FILE:
            root.write_file("/etc/syscfg", "not a folder");
            break;
    }
}

TEST(ConfigStoreFolder, MadeWhenMissingAndRefusedWhenAFileIsInTheWay) {
    for (const FolderCase &c : CASES) {
        SCOPED_TRACE(c.name);
        // A new root for each case, so that a folder made for one layout cannot help the next one
        // to open.
        TempRoot root;
        lay_out(root, c.lay);
        LogCapture log;
        const int stored = setsyscfg("ADMIN_PASSWORD", "1234");
        const std::string database = root.path("/etc/syscfg/syscfg.db");
        if (c.opens) {
            EXPECT_EQ(stored, 0);
            struct stat info {};
            EXPECT_EQ(stat(database.c_str(), &info), 0);
            // Closing makes the read below open the store again, so the value has to come from the
            // files and not from the connection that wrote it.
            syscfg_close();
            EXPECT_STREQ(getsyscfg("ADMIN_PASSWORD"), "1234");
        } else {
            EXPECT_NE(stored, 0);
            // Both refused layouts end in the same reason, whether the file stands at "/etc" or at
            // "/etc/syscfg". The count of 1 also fails if the line is logged twice.
            EXPECT_EQ(log.count(1, "SYS ERROR: cannot open " + database + ": Not a directory"), 1);
        }
    }
}

}  // namespace
