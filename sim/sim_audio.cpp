/*
 * Records what is written to the simulated audio devices and streams queued audio to the
 * detector's device. A device's messages pass through on_message() and take_message() to
 * take_frame(), which checks a frame and appends its samples; heard() later places them on the
 * loop's clock. In the other direction feed() fills a queue that a repeating timer empties frame
 * by frame. Both directions share connections_: the first good frame marks a connection as
 * playback, and the feed goes only to connections without that mark.
 */
#include "sim_audio.h"

#include <algorithm>
#include <cstdio>

#include "media/audio_frame.h"
#include "media/dsp_driver.h"
#include "platform/device.h"
#include "platform/paths.h"
#include "sim_wav.h"

namespace {

constexpr int DETECTOR_DEVICE_LINE = 1;  // "/dev/vpdsp1"
constexpr int SAMPLES_PER_MS = 8;
constexpr int REPEATING = -1;

uint16_t get_le16(const uint8_t *in) {
    return static_cast<uint16_t>(in[0] | in[1] << 8);
}

uint32_t get_le32(const uint8_t *in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

std::string device_path(int line) {
    char fixed[32];
    std::snprintf(fixed, sizeof fixed, "/dev/vpdsp%d", line);
    return root_path(fixed);
}

// Emptied at each call, so nothing stored through an earlier reference shows up for the next
// unknown line.
SimAudioLine &no_line() {
    static SimAudioLine empty;
    empty = SimAudioLine{};
    return empty;
}

}  // namespace

SimAudio::SimAudio(int lines, SimServe serve) : start_ms_(loop_now_ms()) {
    // The detector's device has index 1 and must exist even for a single line: `lines` = 1 makes
    // two devices.
    const int count = std::max(lines, DETECTOR_DEVICE_LINE + 1);
    lines_.resize(static_cast<size_t>(count));
    for (int line = 0; line < count; ++line) {
        auto device = std::make_unique<SimDevice>(device_path(line), serve);
        device->set_keep_log(false);
        // The device holds this context as a bare pointer, so it is allocated on its own and stays
        // in place while hooks_ grows.
        hooks_.push_back(std::make_unique<DeviceHook>(DeviceHook{this, line}));
        device->add_message_hook(on_message, hooks_.back().get());
        devices_.push_back(std::move(device));
    }
    feed_timer_ = create_timer(DSP_PLAY_FRAME_MS, this, feed_tick);
}

SimAudio::~SimAudio() {
    if (feed_timer_ != nullptr) destroy_timer(feed_timer_);
}

bool SimAudio::ok() const {
    return std::all_of(devices_.begin(), devices_.end(),
                       [](const auto &device) { return device->ok(); });
}

void SimAudio::poll() {
    for (const auto &device : devices_) device->serve();
}

const SimAudioLine &SimAudio::line(int line) {
    if (line < 0 || line >= static_cast<int>(lines_.size())) return no_line();
    SimAudioLine &record = lines_[static_cast<size_t>(line)];
    // Worked out at each call instead of counted: 3 opens with 1 connection left give 2 closes.
    record.closes = record.opens - devices_[static_cast<size_t>(line)]->connection_count();
    return record;
}

void SimAudio::clear(int line) {
    if (line < 0 || line >= static_cast<int>(lines_.size())) return;
    SimAudioLine &record = lines_[static_cast<size_t>(line)];
    const int still_open = devices_[static_cast<size_t>(line)]->connection_count();
    record = SimAudioLine{};
    // Connections that stay open count as opens of the new record; starting from 0 with one still
    // open would make `closes` -1. They remain in connections_, so their next message does not
    // count them again.
    record.opens = still_open;
}

void SimAudio::on_message(void *context, const SimMessage &message) {
    const auto *hook = static_cast<const DeviceHook *>(context);
    hook->self->take_message(hook->line, message);
}

void SimAudio::take_message(int line, const SimMessage &message) {
    SimAudioLine &record = lines_[static_cast<size_t>(line)];
    const auto key = std::make_pair(line, message.connection);
    auto found = connections_.find(key);
    // A connection is noticed by its first message, whatever its kind, and the time of that
    // message stands for the open.
    if (found == connections_.end()) {
        ++record.opens;
        found = connections_.emplace(key, Connection{false, message.time_ms}).first;
    }
    if (message.kind == SIM_IOCTL && message.request == DSP_CODEC_REQUEST &&
        message.payload.size() >= 4)
        record.codec_settings.push_back(get_le32(message.payload.data()));
    else if (message.kind == SIM_WRITE)
        take_frame(line, found->second, message.payload);
}

void SimAudio::take_frame(int line, Connection &from, const std::vector<uint8_t> &payload) {
    SimAudioLine &record = lines_[static_cast<size_t>(line)];
    const size_t size = payload.size();
    if (size < DSP_AUDIO_WORDS_OFFSET || size > DSP_AUDIO_FRAME_SIZE) {
        ++record.bad_frames;
        return;
    }
    const uint8_t *bytes = payload.data();
    const size_t words = bytes[DSP_AUDIO_WORD_COUNT_OFFSET];
    // The word count comes from the written bytes, so it is checked against the real size before a
    // sample is read: 40 words need 80 bytes after the header.
    const size_t payload_end = DSP_AUDIO_WORDS_OFFSET + 2 * words;
    if (payload_end > size) {
        ++record.bad_frames;
        return;
    }
    // Must come before the samples are appended, since the current size is then the index of the
    // playback's first sample. A connection that has sent only bad frames is not marked and still
    // gets the feed.
    if (!from.wrote) record.playbacks.emplace_back(record.samples.size(), from.opened_ms);
    from.wrote = true;
    SimAudioFrame frame{};
    frame.kind = get_le16(bytes + DSP_AUDIO_KIND_OFFSET);
    frame.words = static_cast<uint8_t>(words);
    frame.seq = bytes[DSP_AUDIO_SEQ_OFFSET];
    frame.timestamp = get_le16(bytes + DSP_AUDIO_TIMESTAMP_OFFSET);
    // Also true when the write ends with its payload, as there is no byte left to check.
    frame.tail_zero =
        std::all_of(bytes + payload_end, bytes + size, [](uint8_t byte) { return byte == 0; });
    frame.first_sample = record.samples.size();
    frame.received_ms = loop_now_ms();
    record.frames.push_back(frame);
    for (size_t k = 0; k < words; ++k) {
        const uint8_t *word = bytes + DSP_AUDIO_WORDS_OFFSET + 2 * k;
        record.samples.push_back(word[1]);  // the high byte holds the earlier sample
        record.samples.push_back(word[0]);
    }
}

// Lays the playbacks out on one time axis, one byte per sample. A playback opened 250 ms after the
// start belongs at sample 250 * 8 = 2000: with 1200 samples so far, 800 of silence are put in.
// With 2400 so far nothing is added or cut, and it follows directly.
std::vector<uint8_t> SimAudio::heard(int line) {
    const SimAudioLine &record = this->line(line);
    std::vector<uint8_t> out;
    out.reserve(record.samples.size());
    size_t next_playback = 0;
    for (size_t i = 0; i < record.samples.size(); ++i) {
        if (next_playback < record.playbacks.size() && record.playbacks[next_playback].first == i) {
            const uint64_t opened_ms = record.playbacks[next_playback].second;
            // The times are unsigned, so an open before the start counts as 0 instead of wrapping
            // to a huge offset.
            const uint64_t since_start = opened_ms > start_ms_ ? opened_ms - start_ms_ : 0;
            const auto start = static_cast<size_t>(since_start * SAMPLES_PER_MS);
            if (start > out.size()) out.resize(start, ALAW_SILENCE);
            ++next_playback;
        }
        out.push_back(record.samples[i]);
    }
    return out;
}

bool SimAudio::save_wav(int line, const std::string &path) {
    return write_alaw_wav(path, heard(line));
}

void SimAudio::feed(const std::vector<uint8_t> &samples) {
    feed_queue_.insert(feed_queue_.end(), samples.begin(), samples.end());
    // A running timer is left alone, so more audio joins the queue without disturbing the pace.
    if (!feed_queue_.empty() && !timer_is_running(feed_timer_)) start_timer(feed_timer_, REPEATING);
}

bool SimAudio::feed_file(const std::string &path, std::string &error) {
    std::vector<uint8_t> samples;
    if (!read_alaw_file(path, samples, error)) return false;
    feed(samples);
    return true;
}

void SimAudio::feed_tick(void *context) {
    auto *self = static_cast<SimAudio *>(context);
    self->send_feed_frame();
    if (self->feed_queue_.empty()) stop_timer(self->feed_timer_);
}

void SimAudio::send_feed_frame() {
    uint8_t samples[DSP_PLAY_FRAME_SAMPLES];
    // The last frame may be short: 200 queued samples go out as 80, 80 and 40.
    const size_t count = std::min(feed_queue_.size(), static_cast<size_t>(DSP_PLAY_FRAME_SAMPLES));
    std::copy_n(feed_queue_.begin(), count, samples);
    feed_queue_.erase(feed_queue_.begin(), feed_queue_.begin() + static_cast<long>(count));
    // The timestamp advances before its use and the sequence number after it, so the first frame
    // carries one time step and sequence 0. Both wrap around in their own width.
    feed_timestamp_ = static_cast<uint16_t>(feed_timestamp_ + DSP_PLAY_FRAME_TIME_STEP);
    uint8_t frame[DSP_AUDIO_FRAME_SIZE];
    build_play_frame(frame, samples, static_cast<int>(count), 0, feed_seq_++, feed_timestamp_);
    const std::vector<uint8_t> payload(frame, frame + sizeof frame);
    ++fed_frames_;
    SimDevice &device = *devices_[DETECTOR_DEVICE_LINE];
    device.serve();  // a reader that has just opened the device gets this frame too
    bool delivered = false;
    // Every reader gets its own copy, as |= does not skip the send once one has succeeded. The
    // frame counts as lost only if none took it, and it is not queued again.
    for (const auto &[key, connection] : connections_)
        if (key.first == DETECTOR_DEVICE_LINE && !connection.wrote)
            delivered |= device.send_message_to(key.second, SIM_READ, 0, payload);
    if (!delivered) ++lost_feed_frames_;
}
