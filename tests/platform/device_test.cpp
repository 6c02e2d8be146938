/*
 * Runs the device layer against a simulator that listens on a local socket in the test's temporary
 * root, and against plain files, terminals and FIFOs, which must pass straight through. On a
 * simulated device each ioctl and write goes out as one message with an eight-byte header; in
 * return the simulator sends READ messages, which device_read() hands out, and STATE messages,
 * which are kept per connection and answer the state request. A test opens the device and lets the
 * peer accept before either side sends. Calls that could block or alter the session run in a child
 * process.
 */
#include "platform/device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config_test_child.h"
#include "sim/sim_device.h"
#include "support/emulation.h"
#include "support/log_capture.h"
#include "support/temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t REQUEST_TONE = 0x40045601u;
constexpr uint32_t REQUEST_DETECT_MODE = 0x4004560Fu;
constexpr uint32_t REQUEST_CODEC = 0x40045609u;
constexpr uint32_t REQUEST_GPIO_CONFIG = 0x40045648u;
constexpr uint32_t REQUEST_GPIO_WRITE = 1u;
constexpr size_t FRAME_SIZE = 128;

// Gives the octets a caller's own integer has in memory, in the machine's byte order: 7 becomes 07
// 00 00 00 on a little-endian machine.
Bytes bytes_of(uint32_t value) {
    Bytes out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

Bytes pattern(size_t size, uint8_t first) {
    Bytes out(size);
    // The values wrap after 255, so a long pattern repeats every 256 octets; a shift by less than
    // that still shows up in a comparison.
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(first + i);
    return out;
}

class DeviceTest : public ::testing::Test {
  protected:
    // The device layer keeps its table of simulated descriptors for the whole process, so each
    // test starts by emptying it.
    DeviceTest() : peer(root.path("/dev/vpdspctl0")) { device_reset(); }

    ~DeviceTest() override {
        // Only descriptors from open_connected() are closed here. A test that calls device_open()
        // itself also closes the result.
        for (int fd : opened_) device_close(fd);
        device_reset();
    }

    // Opens the control device and lets the peer accept the connection.
    int open_connected(int flags = O_RDWR | O_NONBLOCK) {
        const int fd = device_open("/dev/vpdspctl0", flags);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_GE(fd, 0) << std::strerror(errno);
        EXPECT_TRUE(peer.accept_connection());
        if (fd >= 0) opened_.push_back(fd);
        return fd;
    }

    // The answer of the state request to a record that holds pin selector 160.
    Bytes state_answer(int fd) {
        // 0xA0 0x00 is 160 in little-endian order. The two 0xFF octets are filler that the answer
        // must overwrite, so a record left untouched cannot pass for an answer.
        Bytes record = {0xA0, 0x00, 0xFF, 0xFF};
        EXPECT_EQ(device_ioctl(fd, SIM_STATE_REQUEST, record.data(), record.size()), 0);
        return record;
    }

    ssize_t read_into(int fd, Bytes &buffer) {
        return device_read(fd, buffer.data(), buffer.size());
    }

    // Must stay declared before `peer`: members are built in this order, and the peer's socket
    // path comes from the root.
    TempRoot root;
    SimDevice peer;

  private:
    std::vector<int> opened_;
};

TEST_F(DeviceTest, SocketPathIsSimulatedUntilClosed) {
    ASSERT_TRUE(peer.ok());
    const int fd = device_open("/dev/vpdspctl0", O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(peer.accept_connection());
    EXPECT_TRUE(device_is_simulated(fd));
    // The descriptor must not leak into programs the process starts, so close-on-exec is expected
    // although the caller did not ask for it.
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(device_close(fd), 0);
    EXPECT_FALSE(device_is_simulated(fd));
}

TEST_F(DeviceTest, EachOpenIsItsOwnConnection) {
    const int first = open_connected();
    const int second = open_connected();
    ASSERT_NE(first, second);
    EXPECT_TRUE(device_is_simulated(first));
    EXPECT_TRUE(device_is_simulated(second));
    // A reset makes the layer forget all its connections at once, without a device_close() for
    // each.
    device_reset();
    EXPECT_FALSE(device_is_simulated(first));
    EXPECT_FALSE(device_is_simulated(second));
}

TEST_F(DeviceTest, IoctlSendsRequestAndArgumentRecord) {
    const int fd = open_connected();
    struct Case {
        uint32_t request;
        Bytes argument;
    };
    const Case cases[] = {
        {REQUEST_TONE, bytes_of(0x80808004u)},
        {REQUEST_DETECT_MODE, bytes_of(7)},
        {REQUEST_CODEC, bytes_of(0xFF0000u)},
        {REQUEST_GPIO_CONFIG, {0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0x00, 0x00}},
        {REQUEST_GPIO_WRITE, {0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
    };
    for (const Case &c : cases) {
        // The call gets a copy, because it may write into the record; comparing with the original
        // then shows that only the state request does so.
        Bytes argument = c.argument;
        EXPECT_EQ(device_ioctl(fd, c.request, argument.data(), argument.size()), 0);
        EXPECT_EQ(argument, c.argument) << "an ordinary request leaves its record alone";
        SimMessage message;
        ASSERT_TRUE(peer.receive(message));
        EXPECT_EQ(message.kind, uint32_t{SIM_IOCTL});
        EXPECT_EQ(message.request, c.request);
        EXPECT_EQ(message.payload, c.argument);
    }
    // Nothing may be left over: each request made exactly one message.
    EXPECT_TRUE(peer.receive_all().empty());
}

TEST_F(DeviceTest, WriteSendsOneMessagePerWrite) {
    const int fd = open_connected();
    const Bytes first = pattern(FRAME_SIZE, 0);
    const Bytes second = pattern(FRAME_SIZE, 100);
    EXPECT_EQ(device_write(fd, first.data(), first.size()), static_cast<ssize_t>(FRAME_SIZE));
    EXPECT_EQ(device_write(fd, second.data(), second.size()), static_cast<ssize_t>(FRAME_SIZE));
    // The two writes have to arrive as two messages, not joined as on a byte stream. The patterns
    // start at 0 and 100, so a swapped order would show.
    const std::vector<SimMessage> messages = peer.receive_all();
    ASSERT_EQ(messages.size(), 2u);
    for (const SimMessage &message : messages) {
        EXPECT_EQ(message.kind, uint32_t{SIM_WRITE});
        EXPECT_EQ(message.request, 0u);
    }
    EXPECT_EQ(messages[0].payload, first);
    EXPECT_EQ(messages[1].payload, second);
}

TEST_F(DeviceTest, WriteLongerThanAMessageIsTakenInPart) {
    const int fd = open_connected();
    const Bytes big = pattern(SIM_MAX_MESSAGE * 2, 0);
    // The header takes its share of the message, and what remains is the most that one write can
    // carry. As with write(), the shorter count tells the caller how much was taken.
    const size_t taken = SIM_MAX_MESSAGE - SIM_HEADER_SIZE;
    EXPECT_EQ(device_write(fd, big.data(), big.size()), static_cast<ssize_t>(taken));
    SimMessage message;
    ASSERT_TRUE(peer.receive(message));
    EXPECT_EQ(message.payload, Bytes(big.begin(), big.begin() + static_cast<long>(taken)));
}

TEST_F(DeviceTest, OversizedIoctlRecordIsRefusedUnsent) {
    const int fd = open_connected();
    // The record alone fills a message, so it cannot fit with its header. A write may be taken in
    // part, but half an ioctl record has no meaning, so it is refused and nothing is sent.
    Bytes record(SIM_MAX_MESSAGE);
    errno = 0;
    EXPECT_EQ(device_ioctl(fd, REQUEST_TONE, record.data(), record.size()), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(peer.receive_all().empty());
}

TEST_F(DeviceTest, WireHeaderIsLittleEndian) {
    const int fd = open_connected();
    uint32_t codec = 0x10050;
    ASSERT_EQ(device_ioctl(fd, REQUEST_CODEC, &codec, sizeof codec), 0);
    const uint8_t data[] = {0xAA, 0xBB};
    ASSERT_EQ(device_write(fd, data, sizeof data), 2);
    const std::vector<SimMessage> sent = peer.receive_all();
    ASSERT_EQ(sent.size(), 2u);
    // The kind 1 and then the request 0x40045609, each with its lowest octet first: 09 56 04 40.
    // The record follows exactly as it lay in the caller's memory, which is why its octets come
    // from bytes_of() and are not written out here.
    Bytes expected_ioctl = {0x01, 0x00, 0x00, 0x00, 0x09, 0x56, 0x04, 0x40};
    const Bytes codec_bytes = bytes_of(codec);
    expected_ioctl.insert(expected_ioctl.end(), codec_bytes.begin(), codec_bytes.end());
    EXPECT_EQ(sent[0].raw, expected_ioctl);
    // A write has kind 2 and no request number, so the second half of its header is zero.
    EXPECT_EQ(sent[1].raw, (Bytes{0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xBB}));

    // The other direction uses the same header: here kind 4, a STATE, and below kind 3, a READ.
    // Raw octets are sent so that an error shared by the peer's encoder and the layer's decoder
    // cannot cancel out.
    ASSERT_TRUE(
        peer.send_raw({0x04, 0x00, 0x00, 0x00, 0x52, 0x56, 0x04, 0x40, 0xA0, 0x00, 0x34, 0x12}));
    ASSERT_TRUE(peer.send_raw({0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x22}));
    // The STATE was sent first, so the state request can take it while the READ behind it stays
    // waiting for the read that follows.
    EXPECT_EQ(state_answer(fd), (Bytes{0xA0, 0x00, 0x34, 0x12}));
    Bytes buffer(FRAME_SIZE);
    ASSERT_EQ(read_into(fd, buffer), 2);
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(buffer[1], 0x22);
}

TEST_F(DeviceTest, ReadGivesNextReadPayloadCutToTheBuffer) {
    const int fd = open_connected();
    struct Case {
        size_t payload;
        size_t buffer;
        ssize_t expected;
    };
    // Payload size, buffer size and expected result. With 128 octets into a buffer of 16, the read
    // gives 16 and the other 112 are lost; an empty buffer gives 0 and still uses up its message.
    const Case cases[] = {
        {FRAME_SIZE, FRAME_SIZE, 128},
        {FRAME_SIZE, 16, 16},
        {10, FRAME_SIZE, 10},
        {0, FRAME_SIZE, 0},
        {FRAME_SIZE, 0, 0},
    };
    for (const Case &c : cases) {
        const Bytes payload = pattern(c.payload, 1);
        const Bytes next = pattern(4, 200);
        ASSERT_TRUE(peer.send_read(payload));
        // The second message is queued before the first is read, so leftovers of the first would
        // turn up in front of it.
        ASSERT_TRUE(peer.send_read(next));
        Bytes buffer(c.buffer);
        ASSERT_EQ(read_into(fd, buffer), c.expected) << c.payload << " into " << c.buffer;
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.expected),
                  Bytes(payload.begin(), payload.begin() + c.expected));
        // What did not fit is gone; the next message is whole.
        Bytes rest(FRAME_SIZE);
        ASSERT_EQ(read_into(fd, rest), 4);
        EXPECT_EQ(Bytes(rest.begin(), rest.begin() + 4), next);
    }
}

TEST_F(DeviceTest, ReadFindingOnlyStateGivesZeroBytes) {
    for (const int flags : {O_RDWR | O_NONBLOCK, O_RDWR}) {
        const int fd = open_connected(flags);
        // Two STATEs are queued and a single read takes both: it returns 0, neither an error nor
        // the end of the device, and the later value is the one kept.
        ASSERT_TRUE(peer.send_state(SIM_STATE_REQUEST, {0xA0, 0x00, 0x01, 0x00}));
        ASSERT_TRUE(peer.send_state(SIM_STATE_REQUEST, {0xA0, 0x00, 0x02, 0x00}));
        Bytes buffer(FRAME_SIZE, 0);
        // A blocking connection does not wait for more once it has met a STATE.
        EXPECT_EQ(read_into(fd, buffer), 0) << "flags " << flags;
        EXPECT_EQ(buffer, Bytes(FRAME_SIZE, 0)) << "a STATE leaves the buffer alone";
        EXPECT_EQ(state_answer(fd), (Bytes{0xA0, 0x00, 0x02, 0x00}));
    }
}

TEST_F(DeviceTest, ReadTakesStateOnTheWayToTheNextRead) {
    const int fd = open_connected();
    ASSERT_TRUE(peer.send_state(SIM_STATE_REQUEST, {0xA0, 0x00, 0x05, 0x00}));
    ASSERT_TRUE(peer.send_read({0xEA, 0x00}));
    Bytes buffer(FRAME_SIZE);
    // One call passes over the STATE, keeps it for the state request and returns the data behind
    // it, so the caller need not read twice.
    ASSERT_EQ(read_into(fd, buffer), 2);
    EXPECT_EQ(buffer[0], 0xEA);
    EXPECT_EQ(state_answer(fd), (Bytes{0xA0, 0x00, 0x05, 0x00}));
}

// A socket bound at `path` that nobody listens on.
int bind_without_listening(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and the copy leaves its last octet alone, so the path always
    // ends in a zero.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A socket at `path` that listens with a queue of one connection and never accepts.
int listen_without_accepting(const std::string &path) {
    const int fd = bind_without_listening(path);
    // On Linux a backlog of 0 still lets one connection wait in the queue.
    if (fd >= 0 && listen(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(DeviceTest, ReadWithNothingWaitingFailsWithEagainWhateverTheFlags) {
    for (const int flags : {O_RDWR | O_NONBLOCK, O_RDWR, O_RDONLY}) {
        const int fd = open_connected(flags);
        // The connection must not block even when the caller left O_NONBLOCK out, so the flag is
        // checked on the descriptor itself before the read.
        ASSERT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "flags " << flags;
        Bytes buffer(FRAME_SIZE);
        // Cleared so that a value left by an earlier call cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(read_into(fd, buffer), -1);
        EXPECT_EQ(errno, EAGAIN);
    }
}

TEST_F(DeviceTest, FullConnectionFailsWithEagainInsteadOfWaiting) {
    const int fd = open_connected(O_RDWR);  // as the daemon opens its devices
    ASSERT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "a write could hold the event loop";
    const Bytes frame = pattern(FRAME_SIZE, 0);
    size_t taken = 0;
    // The loop below writes until a frame is not taken. The limit of 100000 only keeps the test
    // finite should the connection never fill up; errno would then still be 0 and the next check
    // would fail.
    errno = 0;
    while (taken < 100000 && device_write(fd, frame.data(), frame.size()) == FRAME_SIZE) ++taken;
    EXPECT_EQ(errno, EAGAIN) << "after " << taken << " frames the simulator did not read";
    uint32_t mode = 7;
    errno = 0;
    EXPECT_EQ(device_ioctl(fd, REQUEST_DETECT_MODE, &mode, sizeof mode), -1);
    EXPECT_EQ(errno, EAGAIN);

    // Emptying the queue makes room again. The count must match `taken` exactly: neither the
    // refused write nor the refused ioctl may have left a message behind.
    const std::vector<SimMessage> messages = peer.receive_all();
    EXPECT_EQ(messages.size(), taken) << "every frame taken arrived whole";
    EXPECT_EQ(device_write(fd, frame.data(), frame.size()), static_cast<ssize_t>(FRAME_SIZE))
        << "writes go on once the simulator reads again";
}

TEST_F(DeviceTest, OpenFailsWhenTheSimulatorStopsAccepting) {
    // A simulator that listens but has stopped accepting: its queue holds one connection.
    const std::string path = root.path("/dev/vpdspctl1");
    const int listening = listen_without_accepting(path);
    ASSERT_GE(listening, 0);
    // Done in a child because the failure to guard against is a connect that never returns. The
    // alarm then ends the child with SIGALRM, 14, which wait() reports as 142.
    Child opener([] {
        alarm(10);  // a connect that waits would otherwise hold this child for ever
        // Nobody accepts, so the first connection stays in the queue and a later attempt finds it
        // full. Four attempts leave room to spare, and the descriptors stay open until the child
        // ends.
        for (int i = 0; i < 4; ++i)
            if (device_open("/dev/vpdspctl1", O_RDWR) < 0) return errno == EAGAIN ? 0 : 1;
        return 2;
    });
    ASSERT_TRUE(opener.started());
    EXPECT_EQ(opener.wait(), 0) << "0: the open failed with EAGAIN; 1: another error; 2: no "
                                   "failure; 142: the open waited";
    close(listening);
}

TEST_F(DeviceTest, TerminalNeverBecomesTheControllingTerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0) << std::strerror(errno);
    // The slave side of a pseudo terminal can be opened only after grantpt() and unlockpt(), so
    // both come before the link to it is used.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::filesystem::create_directories(root.path("/dev"));
    std::filesystem::create_symlink(ptsname(master), root.path("/dev/ttyS0"));
    // A session leader without a controlling terminal gets one by opening a terminal without
    // O_NOCTTY. The child creates that situation with setsid(), which would detach the test
    // program itself from its session.
    Child session([] {
        if (setsid() < 0) return 3;  // a session leader without a controlling terminal
        const int fd = device_open("/dev/ttyS0", O_RDWR);
        if (fd < 0) return 2;
        // "/dev/tty" stands for the controlling terminal, and opening it fails with ENXIO when the
        // process has none; that error is the proof wanted here.
        const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
        return tty < 0 && errno == ENXIO ? 0 : 1;
    });
    ASSERT_TRUE(session.started());
    EXPECT_EQ(session.wait(), 0) << "1: the serial port became the controlling terminal";
    // The master stays open until the child has ended, since the slave is of no use without it.
    close(master);
}

TEST_F(DeviceTest, StateRequestIsAnsweredFromTheLastState) {
    const int fd = open_connected();
    // The whole record is replaced, the selector included: A0 00 FF FF becomes four zeros, not A0
    // 00 00 00.
    EXPECT_EQ(state_answer(fd), Bytes(4, 0)) << "all zero before the first STATE";
    SimMessage message;
    ASSERT_TRUE(peer.receive(message));
    EXPECT_EQ(message.kind, uint32_t{SIM_IOCTL});
    EXPECT_EQ(message.request, SIM_STATE_REQUEST);
    // The message carries the record as it was before the answer was written over it.
    EXPECT_EQ(message.payload, (Bytes{0xA0, 0x00, 0xFF, 0xFF})) << "the simulator sees the pin";

    ASSERT_TRUE(peer.send_state(SIM_STATE_REQUEST, {0xA0, 0x00, 0x34, 0x12}));
    ASSERT_TRUE(peer.send_state(SIM_STATE_REQUEST, {0xA0, 0x00, 0x78, 0x56}));
    EXPECT_EQ(state_answer(fd), (Bytes{0xA0, 0x00, 0x78, 0x56}));
    EXPECT_EQ(state_answer(fd), (Bytes{0xA0, 0x00, 0x78, 0x56})) << "kept until the next STATE";

    // Two octets arrive for a record of four. The rest must be zero and not 0x78 0x56 from the
    // STATE before.
    ASSERT_TRUE(peer.send_state(SIM_STATE_REQUEST, {0xA0, 0x00}));
    EXPECT_EQ(state_answer(fd), (Bytes{0xA0, 0x00, 0x00, 0x00})) << "a short STATE is padded";

    const int other = open_connected();
    EXPECT_EQ(state_answer(other), Bytes(4, 0)) << "every connection has its own STATE";
}

TEST_F(DeviceTest, StateRequestNeverSwallowsARead) {
    const int fd = open_connected();
    ASSERT_TRUE(peer.send_state(SIM_STATE_REQUEST, {0xA0, 0x00, 0x01, 0x00}));
    ASSERT_TRUE(peer.send_read({0xEA, 0x01}));
    ASSERT_TRUE(peer.send_state(SIM_STATE_REQUEST, {0xA0, 0x00, 0x02, 0x00}));
    // The STATE behind the READ is seen once the READ has been read.
    EXPECT_EQ(state_answer(fd), (Bytes{0xA0, 0x00, 0x01, 0x00}));
    // Asking again must not get past the READ either.
    EXPECT_EQ(state_answer(fd), (Bytes{0xA0, 0x00, 0x01, 0x00}));
    Bytes buffer(FRAME_SIZE);
    ASSERT_EQ(read_into(fd, buffer), 2);
    EXPECT_EQ(buffer[1], 0x01);
    // With the READ out of the way the second STATE can be reached, and the answer moves from 1 to
    // 2.
    EXPECT_EQ(state_answer(fd), (Bytes{0xA0, 0x00, 0x02, 0x00}));
    errno = 0;
    EXPECT_EQ(read_into(fd, buffer), -1) << "nothing is left";
    EXPECT_EQ(errno, EAGAIN);
}

TEST_F(DeviceTest, MalformedMessagesAreDroppedWithALogLine) {
    const int fd = open_connected();
    Bytes over_long(SIM_MAX_MESSAGE + 1, 0x55);
    over_long[0] = SIM_READ;
    // Octets 1 to 7 complete a valid READ header, so the length, one octet over the limit, is the
    // only thing wrong with this message.
    std::fill(over_long.begin() + 1, over_long.begin() + 8, 0);
    struct Case {
        const char *what;
        Bytes raw;
    };
    const Case cases[] = {
        {"empty message", {}},
        {"shorter than the header", {0x03, 0x00, 0x00}},
        {"unknown kind", {0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"IOCTL from the simulator", {0x01, 0x00, 0x00, 0x00, 0x01, 0x56, 0x04, 0x40}},
        {"STATE of another request",
         {0x04, 0x00, 0x00, 0x00, 0x01, 0x56, 0x04, 0x40, 0x11, 0x22, 0x33, 0x44}},
        {"over-long READ", over_long},
    };
    for (const Case &c : cases) {
        LogCapture log;
        // The empty message is the delicate case: receiving it returns 0, just as a closed
        // connection does, and yet the connection has to go on.
        ASSERT_TRUE(peer.send_raw(c.raw)) << c.what;
        ASSERT_TRUE(peer.send_read({0x42}));
        Bytes buffer(FRAME_SIZE);
        // One read skips the bad message and returns the good one behind it, so a malformed
        // message costs the caller neither data nor an error.
        EXPECT_EQ(read_into(fd, buffer), 1) << c.what;
        EXPECT_EQ(buffer[0], 0x42) << c.what;
        EXPECT_TRUE(log.contains(4, "dropped")) << c.what;
    }
    // The STATE for another request must not have been kept as an answer to this one.
    EXPECT_EQ(state_answer(fd), Bytes(4, 0));
}

TEST_F(DeviceTest, ClosedSimulatorLooksLikeAFailingDevice) {
    const int fd = open_connected();
    ASSERT_TRUE(peer.send_read({0x01, 0x02}));
    peer.close_connection();

    Bytes buffer(FRAME_SIZE);
    EXPECT_EQ(read_into(fd, buffer), 2) << "what was sent before the close is still read";
    errno = 0;
    EXPECT_EQ(read_into(fd, buffer), -1);
    // The end of the connection is reported as an I/O error and not as 0, because a read that
    // meets only STATE messages already returns 0.
    EXPECT_EQ(errno, EIO);
    errno = 0;
    EXPECT_EQ(read_into(fd, buffer), -1) << "and stays failed";
    EXPECT_EQ(errno, EIO);

    uint32_t tone = 1;
    errno = 0;
    EXPECT_EQ(device_ioctl(fd, REQUEST_TONE, &tone, sizeof tone), -1);
    // Sending fails with EPIPE where reading fails with EIO. The error has to come back as a
    // result: SIGPIPE with its default action would end the whole process.
    EXPECT_EQ(errno, EPIPE);
    errno = 0;
    EXPECT_EQ(device_write(fd, buffer.data(), buffer.size()), -1);
    EXPECT_EQ(errno, EPIPE);
    Bytes record(4, 0xFF);
    // A lost connection must not be hidden by an answer from the stored state, so this request
    // fails as well.
    EXPECT_EQ(device_ioctl(fd, SIM_STATE_REQUEST, record.data(), record.size()), -1);
}

TEST_F(DeviceTest, SimulatorClosingWithUnreadMessagesFailsTheNextCall) {
    const int fd = open_connected();
    uint32_t tone = 1;
    ASSERT_EQ(device_ioctl(fd, REQUEST_TONE, &tone, sizeof tone), 0);
    // Linux reports a socket closed with unread data as a reset and not as a plain end. The checks
    // below therefore ask only that each call fails, and leave errno open.
    peer.close_connection();  // the IOCTL was never read
    Bytes buffer(FRAME_SIZE);
    EXPECT_EQ(read_into(fd, buffer), -1);
    EXPECT_EQ(read_into(fd, buffer), -1);
    EXPECT_EQ(device_ioctl(fd, REQUEST_TONE, &tone, sizeof tone), -1);
}

TEST_F(DeviceTest, OpenFailuresGiveTheirErrno) {
    const int bound = bind_without_listening(root.path("/dev/vpdspctl1"));
    ASSERT_GE(bound, 0);
    // A link whose own path is longer than a socket address can hold.
    const std::string long_dir = root.path("/dev/") + std::string(100, 'd');
    std::filesystem::create_directories(long_dir);
    // The target's path is short enough, but the link's own path is not: "/dev/", 100 letters and
    // "/vpdsp0" make 112 characters even without the root, while a Linux socket address holds 108.
    // The open must fail and not connect to a shortened path.
    std::filesystem::create_symlink(root.path("/dev/vpdspctl0"), long_dir + "/vpdsp0");
    const std::string long_fixed = "/dev/" + std::string(100, 'd') + "/vpdsp0";

    struct Case {
        const char *fixed_path;
        int expected_errno;
    };
    // In turn: a path that does not exist, a socket that nobody listens on, and a path too long
    // for an address. Each keeps its own errno, so a caller can tell a missing device from a
    // simulator that is not running.
    const Case cases[] = {
        {"/dev/vpdspctl7", ENOENT},
        {"/dev/vpdspctl1", ECONNREFUSED},
        {long_fixed.c_str(), ENAMETOOLONG},
    };
    for (const Case &c : cases) {
        errno = 0;
        EXPECT_EQ(device_open(c.fixed_path, O_RDWR | O_NONBLOCK), -1) << c.fixed_path;
        EXPECT_EQ(errno, c.expected_errno) << c.fixed_path;
    }
    close(bound);
}

std::string file_content(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST_F(DeviceTest, RegularFileGoesThroughOpen) {
    root.write_file("/dev/gpio", "");
    const int fd = device_open("/dev/gpio", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(device_is_simulated(fd));
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(device_write(fd, "abc", 3), 3);
    EXPECT_EQ(file_content(root.path("/dev/gpio")), "abc") << "no message header on a file";
    // The write left the file position at 3; without going back, the read would find the end of
    // the file and return 0.
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    char back[8] = {};
    EXPECT_EQ(device_read(fd, back, sizeof back), 3);
    EXPECT_EQ(device_close(fd), 0);
}

TEST_F(DeviceTest, RequestToARegularFileFailsWithEnotty) {
    if (running_emulated())
        GTEST_SKIP() << "qemu user mode answers a request it does not know with ENOSYS itself";
    root.write_file("/dev/gpio", "");
    const int fd = device_open("/dev/gpio", O_RDWR);
    ASSERT_GE(fd, 0);
    uint32_t argument = 0;
    errno = 0;
    EXPECT_EQ(device_ioctl(fd, REQUEST_TONE, &argument, sizeof argument), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(device_close(fd), 0);
}

TEST_F(DeviceTest, CharacterDeviceAndFifoGoThroughOpen) {
    std::filesystem::create_directories(root.path("/dev"));
    std::filesystem::create_symlink("/dev/null", root.path("/dev/ttyS0"));
    const int null_fd = device_open("/dev/ttyS0", O_RDWR);
    ASSERT_GE(null_fd, 0);
    EXPECT_FALSE(device_is_simulated(null_fd));
    EXPECT_EQ(device_write(null_fd, "12345", 5), 5);
    char buffer[8];
    EXPECT_EQ(device_read(null_fd, buffer, sizeof buffer), 0);
    device_close(null_fd);

    std::filesystem::create_directories(root.path("/etc"));
    ASSERT_EQ(mkfifo(root.path("/etc/ipin").c_str(), 0600), 0);
    // On Linux, opening a FIFO for both reading and writing does not wait for another process, and
    // the same descriptor can read back what it wrote.
    const int fifo_fd = device_open("/etc/ipin", O_RDWR | O_NONBLOCK);
    ASSERT_GE(fifo_fd, 0);
    EXPECT_FALSE(device_is_simulated(fifo_fd));
    EXPECT_EQ(device_write(fifo_fd, "PLUG\n", 5), 5);
    EXPECT_EQ(device_read(fifo_fd, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "PLUG\n");
    device_close(fifo_fd);
}

TEST_F(DeviceTest, LinkToASocketIsSimulated) {
    std::filesystem::create_directories(root.path("/dev"));
    std::filesystem::create_symlink(root.path("/dev/vpdspctl0"), root.path("/dev/vpdsp0"));
    const int fd = device_open("/dev/vpdsp0", O_RDWR);
    ASSERT_GE(fd, 0);
    // A link is followed to find out what kind of device it is, so a second device name can lead
    // to the same simulator.
    EXPECT_TRUE(device_is_simulated(fd));
    EXPECT_TRUE(peer.accept_connection());
    device_close(fd);
}

TEST_F(DeviceTest, DescriptorNumberReusedAfterPlainCloseIsNotSimulated) {
    const int fd = device_open("/dev/vpdspctl0", O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    // The layer is not told of this close. The system gives out the lowest free number, so the
    // file opened next is likely to get the one still noted as simulated.
    close(fd);  // not through device_close
    root.write_file("/dev/gpio", "");
    const int file_fd = device_open("/dev/gpio", O_RDWR);
    ASSERT_GE(file_fd, 0);
    EXPECT_FALSE(device_is_simulated(file_fd));
    EXPECT_EQ(device_write(file_fd, "x", 1), 1);
    // A stale entry would put a message header in front of the data; the single octet shows that
    // the file was written directly.
    EXPECT_EQ(file_content(root.path("/dev/gpio")), "x");
    device_close(file_fd);
}

}  // namespace
