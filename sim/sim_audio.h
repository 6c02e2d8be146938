// The simulated board's DSP audio devices "/dev/vpdsp%d".
//
// Playback: every frame the daemon writes to a line's device is kept, with its header, and
// its samples are decoded back in order (the earlier sample of a word is its high byte), so a
// test can compare what a caller heard with a prompt file, and a person can listen to it as a
// WAV file.  Input: audio queued here is sent to the readers of "/dev/vpdsp1" (the daemon's
// DTMF detector) as frames of 80 samples, one every 10 ms of the event loop's clock: in real
// time on the monotonic clock, or on virtual time in tests.
//
// Each device is a SimDevice.  Served on the loop (the default), the simulator takes frames as
// they come; on virtual time, advance the loop in steps of at most 10 ms.  Served by hand, it
// takes them only at poll(): the devices' buffers then fill up as a stalled DSP's would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "sim/sim_device.h"

// One frame written by the daemon.
struct SimAudioFrame {
    uint16_t kind;         // bytes 0-1: 1 in a playback frame
    uint8_t words;         // byte 2: payload words
    uint8_t seq;           // byte 3
    uint16_t timestamp;    // bytes 4-5
    bool tail_zero;        // the bytes after the payload are zero
    size_t first_sample;   // index in the line's samples of the frame's first sample
    uint64_t received_ms;  // the loop's clock when the simulator took it
};

// What one line's audio device received.
struct SimAudioLine {
    std::vector<uint8_t> samples;  // every sample of every frame, in order
    std::vector<SimAudioFrame> frames;
    std::vector<uint32_t> codec_settings;  // arguments of the codec request, in order
    uint64_t bad_frames = 0;               // writes that are not a frame
    int opens = 0;                         // connections made (one per open of the device)
    int closes = 0;                        // of those, the ones that have ended
    // Where each playback (an open of the device that wrote) began: its first sample, and the
    // loop's clock at its open.
    std::vector<std::pair<size_t, uint64_t>> playbacks;
};

class SimAudio {
  public:
    // Listens at "/dev/vpdsp%d" under the root for lines 0 to `lines` - 1, and always at
    // "/dev/vpdsp1" (the detector's input).
    explicit SimAudio(int lines, SimServe serve = SimServe::ON_LOOP);
    ~SimAudio();
    SimAudio(const SimAudio &) = delete;
    SimAudio &operator=(const SimAudio &) = delete;

    bool ok() const;
    int devices() const { return static_cast<int>(devices_.size()); }
    // Takes whatever waits on every device now (on the loop, the loop does it by itself too).
    void poll();

    const SimAudioLine &line(int line);
    // Forgets what `line` received so far.
    void clear(int line);
    // The moment of the loop's clock that a line's audio counts from: the simulator's making,
    // unless set (ata-sim sets the start of its run).
    void set_start(uint64_t loop_ms) { start_ms_ = loop_ms; }
    // What a caller on `line` heard since the start: the samples, with silence before the
    // first playback and where the device was closed between two playbacks.
    std::vector<uint8_t> heard(int line);
    // Saves heard(line) as an A-law WAV file (8000 Hz, one channel).  False on failure.
    bool save_wav(int line, const std::string &path);

    // Queues A-law samples for "/dev/vpdsp1"; sending starts at once if it is not running.
    void feed(const std::vector<uint8_t> &samples);
    // Queues an A-law WAV file or a file of raw A-law bytes.  False with `error` set.
    bool feed_file(const std::string &path, std::string &error);
    size_t feed_pending() const { return feed_queue_.size(); }
    uint64_t fed_frames() const { return fed_frames_; }
    // Frames of the feed that found no reader on "/dev/vpdsp1", or a reader that was full.
    uint64_t lost_feed_frames() const { return lost_feed_frames_; }

  private:
    struct Connection {
        bool wrote;          // a playback connection; the others read the feed
        uint64_t opened_ms;  // the loop's clock at its first message
    };
    // The context of one device's message hook.
    struct DeviceHook {
        SimAudio *self;
        int line;
    };

    static void on_message(void *context, const SimMessage &message);
    void take_message(int line, const SimMessage &message);
    void take_frame(int line, Connection &from, const std::vector<uint8_t> &payload);
    static void feed_tick(void *context);
    void send_feed_frame();

    std::vector<std::unique_ptr<SimDevice>> devices_;
    std::vector<std::unique_ptr<DeviceHook>> hooks_;
    std::vector<SimAudioLine> lines_;
    std::map<std::pair<int, int>, Connection> connections_;  // by line and connection number
    std::deque<uint8_t> feed_queue_;
    TimerHandle feed_timer_ = nullptr;
    uint8_t feed_seq_ = 0;
    uint16_t feed_timestamp_ = 0;
    uint64_t fed_frames_ = 0;
    uint64_t lost_feed_frames_ = 0;
    uint64_t start_ms_;
};
