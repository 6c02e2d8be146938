// The "@" keys of the configuration store and the interface list behind them.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/config_store.h"
#include "platform/interfaces.h"
#include "support/temp_root.h"

namespace {

TEST(ConfigRuntimeKeys, VersionIsTheBuildVersion) {
    TempRoot root;
    EXPECT_STREQ(getsyscfg("@version"), ATA_VERSION);
}

TEST(ConfigRuntimeKeys, LoopbackAddress) {
    TempRoot root;
    EXPECT_STREQ(getsyscfg("@lo_ip"), "127.0.0.1");
    // The same key, this time built from a format and the interface's name.
    EXPECT_STREQ(get_syscfg("@%s_ip", "lo"), "127.0.0.1");
}

TEST(ConfigRuntimeKeys, EveryListedInterfaceHasItsKey) {
    TempRoot root;
    const std::vector<InterfaceAddress> interfaces = list_ipv4_interfaces();
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(interfaces.empty());
    for (const InterfaceAddress &item : interfaces) {
        const InterfaceAddress *first = &item;
        // An interface with several addresses is listed once for each, but its key can give only
        // one: the first listed. Every entry is therefore compared with the first of the same
        // name.
        for (const InterfaceAddress &other : interfaces)
            if (other.name == item.name) {
                first = &other;
                break;
            }
        const char *value = get_syscfg("@%s_ip", item.name.c_str());
        ASSERT_NE(value, nullptr) << item.name;
        EXPECT_EQ(value, ipv4_text(first->address)) << item.name;
    }
}

TEST(ConfigRuntimeKeys, UnknownOrAbsentGiveNull) {
    TempRoot root;
    // Near misses: an empty name, a missing or repeated "_ip", text after it, and the wrong case.
    // The last name has 26 characters, more than the 15 Linux allows for an interface.
    const char *keys[] = {"@",
                          "@_ip",
                          "@lo",
                          "@lo_ipx",
                          "@VERSION",
                          "@version_ip",
                          "@nosuchif0_ip",
                          "@lo_ip_ip",
                          "@an_interface_name_too_long_ip"};
    for (const char *key : keys) EXPECT_EQ(getsyscfg(key), nullptr) << key;
}

TEST(ConfigRuntimeKeys, StoredKeysDoNotShadowThem) {
    TempRoot root;
    // The write must be refused outright, not stored and hidden: the list below has to stay empty.
    EXPECT_EQ(setsyscfg("@lo_ip", "10.0.0.1"), -1);
    EXPECT_STREQ(getsyscfg("@lo_ip"), "127.0.0.1");
    EXPECT_TRUE(syscfg_list("").empty());
}

TEST(InterfaceList, LoopbackEntry) {
    bool found = false;
    for (const InterfaceAddress &item : list_ipv4_interfaces()) {
        if (item.name != "lo") continue;
        found = true;
        EXPECT_EQ(ipv4_text(item.address), "127.0.0.1");
        EXPECT_EQ(ipv4_text(item.netmask), "255.0.0.0");
        EXPECT_EQ(item.broadcast.s_addr, 0u) << "loopback has no broadcast";
    }
    // Without this the test would pass on a list that has no "lo" entry.
    EXPECT_TRUE(found);
}

TEST(InterfaceList, AddressText) {
    in_addr address{};
    // inet_pton stores the address in network byte order; four parts that are not all alike would
    // show a reversed order in the text.
    ASSERT_EQ(inet_pton(AF_INET, "192.0.2.255", &address), 1);
    EXPECT_EQ(ipv4_text(address), "192.0.2.255");
    EXPECT_EQ(ipv4_text(in_addr{}), "0.0.0.0");
}

}  // namespace
