#include "sim_audio.h"

#include <algorithm>
#include <cstdio>

#include "media/audio_frame.h"
#include "media/dsp_driver.h"
#include "platform/device.h"
#include "platform/paths.h"
#include "sim_audio_port.h"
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

const SimAudioLine &no_line() {
    static const SimAudioLine empty;
    return empty;
}

}  // namespace

SimAudio::SimAudio(int lines) {
    const int count = std::max(lines, DETECTOR_DEVICE_LINE + 1);
    lines_.resize(static_cast<size_t>(count));
    for (int line = 0; line < count; ++line) {
        auto port = std::make_unique<SimAudioPort>(
            device_path(line),
            [this, line](int connection, uint32_t kind, uint32_t request, const uint8_t *payload,
                         size_t size) {
                on_message(line, connection, kind, request, payload, size);
            },
            [this, line](int connection, bool open) { on_connection(line, connection, open); });
        port->watch_on_loop();
        ports_.push_back(std::move(port));
    }
    feed_timer_ = create_timer(DSP_PLAY_FRAME_MS, this, feed_tick);
}

SimAudio::~SimAudio() {
    if (feed_timer_ != nullptr) destroy_timer(feed_timer_);
}

bool SimAudio::ok() const {
    return std::all_of(ports_.begin(), ports_.end(), [](const auto &port) { return port->ok(); });
}

void SimAudio::poll() {
    for (const auto &port : ports_) port->serve();
}

const SimAudioLine &SimAudio::line(int line) const {
    if (line < 0 || line >= static_cast<int>(lines_.size())) return no_line();
    return lines_[static_cast<size_t>(line)];
}

void SimAudio::clear(int line) {
    if (line >= 0 && line < static_cast<int>(lines_.size()))
        lines_[static_cast<size_t>(line)] = SimAudioLine{};
}

void SimAudio::hold(int line, bool held) {
    if (line >= 0 && line < static_cast<int>(ports_.size()))
        ports_[static_cast<size_t>(line)]->set_held(held);
}

void SimAudio::on_connection(int line, int connection, bool open) {
    SimAudioLine &record = lines_[static_cast<size_t>(line)];
    if (open) {
        ++record.opens;
        connections_[connection] = Connection{line, false, loop_now_ms()};
        return;
    }
    ++record.closes;
    connections_.erase(connection);
}

void SimAudio::on_message(int line, int connection, uint32_t kind, uint32_t request,
                          const uint8_t *payload, size_t size) {
    auto found = connections_.find(connection);
    if (found == connections_.end()) return;
    SimAudioLine &record = lines_[static_cast<size_t>(line)];
    if (kind == SIM_IOCTL && request == DSP_CODEC_REQUEST && size >= 4)
        record.codec_settings.push_back(get_le32(payload));
    else if (kind == SIM_WRITE)
        take_frame(line, found->second, payload, size);
}

void SimAudio::take_frame(int line, Connection &from, const uint8_t *payload, size_t size) {
    SimAudioLine &record = lines_[static_cast<size_t>(line)];
    if (size < DSP_AUDIO_WORDS_OFFSET || size > DSP_AUDIO_FRAME_SIZE) {
        ++record.bad_frames;
        return;
    }
    const size_t words = payload[DSP_AUDIO_WORD_COUNT_OFFSET];
    const size_t payload_end = DSP_AUDIO_WORDS_OFFSET + 2 * words;
    if (payload_end > size) {
        ++record.bad_frames;
        return;
    }
    if (!from.wrote) record.playbacks.emplace_back(record.samples.size(), from.opened_ms);
    from.wrote = true;
    SimAudioFrame frame{};
    frame.kind = get_le16(payload + DSP_AUDIO_KIND_OFFSET);
    frame.words = static_cast<uint8_t>(words);
    frame.seq = payload[DSP_AUDIO_SEQ_OFFSET];
    frame.timestamp = get_le16(payload + DSP_AUDIO_TIMESTAMP_OFFSET);
    frame.tail_zero =
        std::all_of(payload + payload_end, payload + size, [](uint8_t byte) { return byte == 0; });
    frame.first_sample = record.samples.size();
    frame.received_ms = loop_now_ms();
    record.frames.push_back(frame);
    for (size_t k = 0; k < words; ++k) {
        const uint8_t *word = payload + DSP_AUDIO_WORDS_OFFSET + 2 * k;
        record.samples.push_back(word[1]);  // the high byte holds the earlier sample
        record.samples.push_back(word[0]);
    }
}

std::vector<uint8_t> SimAudio::heard(int line) const {
    const SimAudioLine &record = this->line(line);
    std::vector<uint8_t> out;
    out.reserve(record.samples.size());
    size_t next_playback = 0;
    for (size_t i = 0; i < record.samples.size(); ++i) {
        if (next_playback < record.playbacks.size() && record.playbacks[next_playback].first == i) {
            const size_t start = record.playbacks[next_playback].second * SAMPLES_PER_MS;
            if (start > out.size()) out.resize(start, ALAW_SILENCE);
            ++next_playback;
        }
        out.push_back(record.samples[i]);
    }
    return out;
}

bool SimAudio::save_wav(int line, const std::string &path) const {
    return write_alaw_wav(path, heard(line));
}

void SimAudio::feed(const std::vector<uint8_t> &samples) {
    feed_queue_.insert(feed_queue_.end(), samples.begin(), samples.end());
    if (!feed_queue_.empty() && !timer_is_running(feed_timer_)) start_timer(feed_timer_, REPEATING);
}

bool SimAudio::feed_file(const std::string &path, std::string &error) {
    std::vector<uint8_t> samples;
    if (!read_alaw_file(path, samples, error)) return false;
    feed(samples);
    return true;
}

SimAudioPort *SimAudio::detector_port() const {
    return ports_[DETECTOR_DEVICE_LINE].get();
}

void SimAudio::feed_tick(void *context) {
    auto *self = static_cast<SimAudio *>(context);
    self->send_feed_frame();
    if (self->feed_queue_.empty()) stop_timer(self->feed_timer_);
}

void SimAudio::send_feed_frame() {
    uint8_t samples[DSP_PLAY_FRAME_SAMPLES];
    const size_t count = std::min(feed_queue_.size(), static_cast<size_t>(DSP_PLAY_FRAME_SAMPLES));
    std::copy_n(feed_queue_.begin(), count, samples);
    feed_queue_.erase(feed_queue_.begin(), feed_queue_.begin() + static_cast<long>(count));
    feed_timestamp_ = static_cast<uint16_t>(feed_timestamp_ + DSP_PLAY_FRAME_TIME_STEP);
    uint8_t frame[DSP_AUDIO_FRAME_SIZE];
    build_play_frame(frame, samples, static_cast<int>(count), 0, feed_seq_++, feed_timestamp_);
    ++fed_frames_;
    SimAudioPort *port = detector_port();
    port->serve();  // a reader that has just opened the device gets this frame too
    bool delivered = false;
    for (const int connection : port->connections()) {
        const auto found = connections_.find(connection);
        if (found == connections_.end() || found->second.wrote) continue;
        delivered |= port->send(connection, SIM_READ, 0, frame, sizeof frame);
    }
    if (!delivered) ++lost_feed_frames_;
}
