// Whose files are believed, and the users a setting may name.
#include "platform/file_owner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

namespace {

TEST(FileOwner, RootAndTheDaemonsUserAreBelieved) {
    EXPECT_TRUE(owner_trusted(0));
    EXPECT_TRUE(owner_trusted(geteuid()));
    // The stranger must differ from the user running the test: run as 12345, the test picks 12346
    // instead.
    const uid_t stranger = geteuid() == 12345 ? 12346 : 12345;
    EXPECT_FALSE(owner_trusted(stranger));
}

TEST(FileOwner, UserIsAUidOrANameOfTheUserDatabase) {
    EXPECT_EQ(user_named("0"), std::optional<uid_t>(0));
    EXPECT_EQ(user_named("65534"), std::optional<uid_t>(65534));
    // The highest uid taken; one more, 4294967295, is uid_t's -1 and is refused below.
    EXPECT_EQ(user_named("4294967294"), std::optional<uid_t>(4294967294u));
    EXPECT_EQ(user_named("root"), std::optional<uid_t>(0));
    // "12x" shows that leading digits are not enough.
    for (const char *none : {"", "4294967295", "99999999999", "no-such-user", "12x"})
        EXPECT_EQ(user_named(none), std::nullopt) << none;
    EXPECT_EQ(user_named(nullptr), std::nullopt);
}

}  // namespace
