/*
 * Tests the simulated device from both ends in one process: the fixture's `sim` plays the
 * hardware, while the device_ calls act as the daemon. The simulator is served on the event loop,
 * so the tests advance the loop to let it accept connections, take in messages or notice a close
 * before they check the result. The cases cover the message log and its times, stored state, data
 * sent to the daemon, closing from either side, and message hooks.
 */
#include "sim/sim_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/event_loop.h"
#include "support/temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t REQUEST_TONE = 0x40045601u;

class SimDeviceTest : public ::testing::Test {
  protected:
    // A destructor's body runs before the members are destroyed, so the descriptors are closed
    // while `sim` and `root` still exist.
    ~SimDeviceTest() override {
        for (int fd : opened_) device_close(fd);
    }

    int open_device() {
        const int fd = device_open("/dev/vpdspctl0", O_RDWR);
        EXPECT_GE(fd, 0);
        if (fd >= 0) opened_.push_back(fd);
        return fd;
    }

    void ioctl32(int fd, uint32_t request, uint32_t value) {
        EXPECT_EQ(device_ioctl(fd, request, &value, sizeof value), 0);
    }

    TempRoot root;
    // Must follow `root`, whose path it needs while it is being built.
    SimDevice sim{root.path("/dev/vpdspctl0"), SimServe::ON_LOOP};

  private:
    std::vector<int> opened_;
};

TEST_F(SimDeviceTest, LogsWhatTheDaemonSendsWithItsTime) {
    ASSERT_TRUE(sim.ok());
    const int fd = open_device();
    ioctl32(fd, REQUEST_TONE, 1);
    sim_advance(250);
    const uint8_t frame[3] = {7, 8, 9};
    EXPECT_EQ(device_write(fd, frame, sizeof frame), 3);
    ioctl32(fd, REQUEST_TONE, 0x80000000u);
    sim_advance(1);

    const std::vector<SimMessage> &log = sim.log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].time_ms, 0u);
    // The frame was written after the 250 ms step, so it carries 250 although the clock has moved
    // on to 251.
    EXPECT_EQ(log[1].time_ms, 250u);
    EXPECT_EQ(log[1].kind, uint32_t{SIM_WRITE});
    EXPECT_EQ(log[1].payload, (Bytes{7, 8, 9}));
    EXPECT_EQ(log[2].connection, 1);
    const std::vector<SimMessage> tones = sim.ioctls(REQUEST_TONE);
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].payload, (Bytes{1, 0, 0, 0}));
    // The value travels in little-endian order, so the top bit of 0x80000000 arrives in the last
    // byte.
    EXPECT_EQ(tones[1].payload, (Bytes{0, 0, 0, 0x80}));
    EXPECT_EQ(sim.writes().size(), 1u);
    sim.clear_log();
    EXPECT_TRUE(sim.log().empty());
}

TEST_F(SimDeviceTest, StateAnswersOpenAndLaterConnections) {
    const int first = open_device();
    sim.set_state(SIM_STATE_REQUEST, {0xA0, 0x00, 0x34, 0x12});
    uint8_t record[4] = {0xA0, 0x00, 0x00, 0x00};
    EXPECT_EQ(device_ioctl(first, SIM_STATE_REQUEST, record, sizeof record), 0);
    // The state's last two bytes, 0x34 and 0x12, replace the zeros in the record: 0x34 | 0x12 << 8
    // is 0x1234.
    EXPECT_EQ(record[2] | record[3] << 8, 0x1234);

    // The state is not set again for this connection; the value stored earlier has to answer it as
    // well.
    const int second = open_device();
    loop_advance(0);  // the simulator accepts and answers the new connection
    EXPECT_EQ(sim.connection_count(), 2);
    uint8_t other[4] = {0xA0, 0x00, 0x00, 0x00};
    EXPECT_EQ(device_ioctl(second, SIM_STATE_REQUEST, other, sizeof other), 0);
    EXPECT_EQ(other[2] | other[3] << 8, 0x1234);
    EXPECT_EQ(sim.ioctls(SIM_STATE_REQUEST).back().connection, 2);
}

TEST_F(SimDeviceTest, ReadReachesTheDaemonOnTheLoop) {
    const int fd = open_device();
    loop_advance(0);
    struct Reader {
        int reads = 0;
        Bytes last;
    } reader;
    // The callback captures nothing, so `reader` reaches it through the context pointer. It is
    // unregistered at the end, before `reader` goes out of scope.
    register_sock(fd, 1, &reader, [](void *context, int, int ready_fd) {
        auto *r = static_cast<Reader *>(context);
        Bytes buffer(128);
        const ssize_t got = device_read(ready_fd, buffer.data(), buffer.size());
        if (got > 0) r->last.assign(buffer.begin(), buffer.begin() + got);
        ++r->reads;
    });
    ASSERT_TRUE(sim.send_read({0xEA, 0x01}));
    loop_advance(0);
    EXPECT_EQ(reader.reads, 1);
    EXPECT_EQ(reader.last, (Bytes{0xEA, 0x01}));
    unregister_sock(fd);
}

TEST_F(SimDeviceTest, EitherSideMayClose) {
    const int fd = open_device();
    open_device();
    loop_advance(0);
    ASSERT_EQ(sim.connection_count(), 2);
    sim.close_connection();  // the newest
    EXPECT_EQ(sim.connection_count(), 1);
    device_close(fd);
    // The simulator learns that the daemon closed its end only when the loop runs, unlike its own
    // close above, which counts at once.
    loop_advance(0);
    EXPECT_EQ(sim.connection_count(), 0);
    EXPECT_FALSE(sim.connected());
}

TEST_F(SimDeviceTest, HooksSeeEveryMessage) {
    std::vector<uint32_t> requests;
    sim.add_message_hook(
        [](void *context, const SimMessage &message) {
            static_cast<std::vector<uint32_t> *>(context)->push_back(message.request);
        },
        &requests);
    const int fd = open_device();
    ioctl32(fd, 0x4004560Fu, 3);
    ioctl32(fd, REQUEST_TONE, 2);
    loop_advance(0);
    // The hook gets the messages in the order they were sent, whatever their request number.
    EXPECT_EQ(requests, (std::vector<uint32_t>{0x4004560Fu, REQUEST_TONE}));
}

}  // namespace
