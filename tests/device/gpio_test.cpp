/*
 * Checks the GPIO code against simulated devices that live under the test's temporary root and
 * record each request with its virtual time. The first group opens the GPIO device with
 * gpio_init() and compares the records that write_gpio() sends, including their order with the log
 * and the results when the device is missing or gone. The second group opens the DSP's control
 * device and follows the input poll that gpio_monitor_create() starts on that descriptor. Each
 * poll stores the word it read for gpio_input_state(), so the tests change the simulated word,
 * advance the time and read it back.
 */
#include "device/gpio.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "media/vpdsp_gpio.h"
#include "platform/device.h"
#include "platform/log.h"
#include "sim/sim_device.h"
#include "sim/sim_gpio.h"
#include "support/log_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class GpioTest : public DeviceFixture {
  protected:
    // Built from the base class's root, which exists by then, so the device is in place before a
    // test calls gpio_init().
    SimGpio gpio{root.path("/dev/gpio")};
};

TEST_F(GpioTest, WriteSendsTheFixedWidthRecord) {
    ASSERT_TRUE(gpio.ok());
    ASSERT_GE(gpio_init(), 0);
    struct Case {
        int pin;
        int level;
        Bytes record;
    };
    // The pin takes four bytes, lowest first, so 0x12345678 is sent as 78 56 34 12 and -1 as four
    // FF bytes. Of the level only the low 8 bits go out, followed by three zero bytes: 0x1FF
    // arrives as FF 00 00 00.
    const Case cases[] = {
        {5, 1, {0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {5, 0, {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x12345678, 1, {0x78, 0x56, 0x34, 0x12, 0x01, 0x00, 0x00, 0x00}},
        {-1, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}},
        {7, 0x1FF, {0x07, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}},
    };
    for (const Case &c : cases) {
        // Emptied for each case, so that exactly one request is expected every time.
        gpio.device().clear_log();
        EXPECT_EQ(write_gpio(c.pin, c.level), 0);
        const std::vector<SimMessage> sent = gpio.device().ioctls(GPIO_WRITE_REQUEST);
        ASSERT_EQ(sent.size(), 1u) << c.pin;
        EXPECT_EQ(sent[0].payload, c.record) << c.pin;
    }
}

TEST_F(GpioTest, LogLineComesBeforeTheRequest) {
    ASSERT_GE(gpio_init(), 0);
    std::vector<std::string> seen;
    // The sink notes how many messages the device had received when the line was logged; "after 0
    // messages" therefore proves that the line came first.
    log_set_sink([&](int level, const std::string &message) {
        seen.push_back(std::to_string(level) + " " + message + " after " +
                       std::to_string(gpio.device().log().size()) + " messages");
    });
    EXPECT_EQ(write_gpio(5, 1), 0);
    // The sink refers to local variables of this test, so it is removed before they go out of
    // scope.
    log_set_sink(nullptr);
    EXPECT_EQ(seen, std::vector<std::string>{"4 id=5 state=1 after 0 messages"});
    EXPECT_EQ(gpio.device().log().size(), 1u);
}

TEST_F(GpioTest, SimulatorSeesEachLevelWithItsTime) {
    ASSERT_GE(gpio_init(), 0);
    int watched_pin = -1;
    int watched_level = -1;
    struct Watch {
        int *pin;
        int *level;
    } watch{&watched_pin, &watched_level};
    // The watcher is a plain function, so the two variables reach it through the context pointer.
    // They keep only the latest write, which is pin 6 at level 1.
    sim_gpio_on_pin(
        [](void *context, int pin, int level) {
            auto *w = static_cast<Watch *>(context);
            *w->pin = pin;
            *w->level = level;
        },
        &watch);
    write_gpio(5, 1);
    sim_advance(300);
    write_gpio(5, 0);
    write_gpio(6, 1);
    sim_advance(1);
    // The context lies on this test's stack and must not be used after the test returns.
    sim_gpio_on_pin(nullptr, nullptr);

    const std::vector<SimPinLevel> levels = gpio.levels_of(5);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].time_ms, 0u);
    EXPECT_EQ(levels[0].level, 1);
    EXPECT_EQ(levels[1].time_ms, 300u);
    EXPECT_EQ(levels[1].level, 0);
    EXPECT_EQ(gpio.level(6), 1);
    // A pin that was never written has no level and reads as -1.
    EXPECT_EQ(gpio.level(4), -1);
    EXPECT_EQ(watched_pin, 6);
    EXPECT_EQ(watched_level, 1);
}

TEST_F(GpioTest, FailuresAreSystemErrors) {
    LogCapture log;
    EXPECT_EQ(write_gpio(5, 1), -1) << "before gpio_init";
    EXPECT_EQ(log.count(1, "SYS ERROR: Bad file descriptor"), 1);

    ASSERT_GE(gpio_init(), 0);
    gpio.device().serve();
    gpio.device().close_all_connections();
    EXPECT_EQ(write_gpio(5, 1), -1) << "the device went away";
    EXPECT_EQ(log.count(1, "SYS ERROR: Broken pipe"), 1);

    // Forgets the connection made above, so that the next gpio_init() has to open the device again
    // and meets the missing path.
    gpio_reset_for_tests();
    std::filesystem::remove(root.path("/dev/gpio"));
    EXPECT_EQ(gpio_init(), -1);
    EXPECT_EQ(gpio_fd, -1);
    EXPECT_EQ(log.count(1, "SYS ERROR: No such file or directory"), 1);
}

// ---- The DSP's general-purpose pins and the input poll of line 0 -----------------------

class GpioPollTest : public DeviceFixture {
  protected:
    // Opened in the body, when the member dsp already exists and its device can be found.
    GpioPollTest() { ctl_fd = device_open("/dev/vpdspctl0", O_RDWR); }
    ~GpioPollTest() override {
        if (ctl_fd >= 0) device_close(ctl_fd);
    }

    // The moments at which the simulated DSP received a request for the input word; each one
    // stands for one poll.
    std::vector<uint64_t> poll_times() {
        std::vector<uint64_t> times;
        for (const SimMessage &m : dsp.ioctls(VPDSP_GPIO_STATE_REQUEST)) times.push_back(m.time_ms);
        return times;
    }

    SimDevice dsp{root.path("/dev/vpdspctl0"), SimServe::ON_LOOP};
    int ctl_fd = -1;
};

TEST_F(GpioPollTest, PinRecordsOfTheDsp) {
    ASSERT_GE(ctl_fd, 0);
    EXPECT_EQ(vpdsp_gpio_config(ctl_fd), 0);
    sim_set_input_word(dsp, 0xBEEF);
    // A word with its top bit set comes back as a positive number, so it cannot be confused with
    // the -1 of a failed read. The selector 160 is sent as 0xA0 in the first of four bytes.
    EXPECT_EQ(vpdsp_gpio_get_state(ctl_fd, 160), 0xBEEF);
    const std::vector<SimMessage> &sent = dsp.log();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].request, VPDSP_GPIO_CONFIG_REQUEST);
    EXPECT_EQ(sent[0].payload, (Bytes{0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(sent[1].request, VPDSP_GPIO_STATE_REQUEST);
    EXPECT_EQ(sent[1].payload, (Bytes{0xA0, 0x00, 0x00, 0x00}));

    LogCapture log;
    // 0x10000 is the first number that needs more than 16 bits. It and -1 are refused before
    // anything is sent, so the message count stays at two.
    EXPECT_EQ(vpdsp_gpio_get_state(ctl_fd, 0x10000), -1);
    EXPECT_EQ(vpdsp_gpio_get_state(ctl_fd, -1), -1);
    EXPECT_EQ(log.count(1, "SYS ERROR: Invalid argument"), 2);
    EXPECT_EQ(dsp.log().size(), 2u) << "a selector beyond 16 bits is never sent";
    dsp.close_all_connections();
    EXPECT_EQ(vpdsp_gpio_config(ctl_fd), -1);
    EXPECT_EQ(vpdsp_gpio_get_state(ctl_fd, 160), -1);
}

TEST_F(GpioPollTest, InputWordIsReadEvery500Ms) {
    ASSERT_GE(ctl_fd, 0);
    sim_set_input_word(dsp, 0x1234);
    EXPECT_EQ(gpio_monitor_create(ctl_fd), 0);
    // The first read comes a full period after the start and not at once; until then the state is
    // 0.
    sim_advance(499);
    EXPECT_TRUE(poll_times().empty());
    EXPECT_EQ(gpio_input_state(), 0);
    sim_advance(1);
    EXPECT_EQ(poll_times(), std::vector<uint64_t>{500});
    EXPECT_EQ(gpio_input_state(), 0x1234);

    sim_set_input_word(dsp, 0x0201);
    // From 500 ms on, this covers the polls at 1000, 1500 and 2000 ms.
    sim_advance(1500);
    EXPECT_EQ(poll_times(), (std::vector<uint64_t>{500, 1000, 1500, 2000}));
    EXPECT_EQ(gpio_input_state(), 0x0201);
    for (const SimMessage &m : dsp.ioctls(VPDSP_GPIO_STATE_REQUEST))
        EXPECT_EQ(m.payload, (Bytes{0xA0, 0x00, 0x00, 0x00}));
}

TEST_F(GpioPollTest, FailedReadKeepsTheLastWordAndThePollGoesOn) {
    sim_set_input_word(dsp, 0x00F0);
    gpio_monitor_create(ctl_fd);
    sim_advance(500);
    ASSERT_EQ(gpio_input_state(), 0x00F0);
    dsp.close_all_connections();
    LogCapture log;
    // Two polls fall into this second, at 1000 and 1500 ms. Each fails and logs one error, and
    // neither stops the timer.
    sim_advance(1000);
    EXPECT_EQ(gpio_input_state(), 0x00F0);
    EXPECT_EQ(log.count(1, "SYS ERROR: Broken pipe"), 2);
    EXPECT_TRUE(timer_is_running(gpio_poll_timer()));
}

TEST_F(GpioPollTest, NoLineZeroMeansNoPoll) {
    LogCapture log;
    const int timers = loop_timer_count();
    // A missing descriptor is not an error here: the result is still 0, with a single log line and
    // no timer.
    EXPECT_EQ(gpio_monitor_create(-1), 0);
    EXPECT_EQ(log.count(4, "no line 0: the GPIO input poll is not started"), 1);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(loop_timer_count(), timers);
    EXPECT_EQ(gpio_poll_timer(), nullptr);
    sim_advance(2000);
    EXPECT_TRUE(dsp.log().empty());
}

TEST_F(GpioPollTest, SecondCreateKeepsOnePoll) {
    gpio_monitor_create(ctl_fd);
    const int timers = loop_timer_count();
    gpio_monitor_create(ctl_fd);
    EXPECT_EQ(loop_timer_count(), timers);
    // A second timer would show up as each moment listed twice.
    sim_advance(1000);
    EXPECT_EQ(poll_times(), (std::vector<uint64_t>{500, 1000}));
}

}  // namespace
