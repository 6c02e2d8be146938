// Audio files of the simulator: A-law WAV (8000 Hz, one channel, format tag 6) out; A-law WAV
// or raw A-law bytes in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t WAV_SAMPLE_RATE = 8000;
constexpr uint16_t WAV_FORMAT_ALAW = 6;
// Largest audio file read: over an hour of audio.
constexpr size_t WAV_MAX_FILE_BYTES = 64u * 1024 * 1024;

// The bytes of an A-law WAV file holding `samples`.
std::vector<uint8_t> alaw_wav_bytes(const std::vector<uint8_t> &samples);
// Writes them to `path`; false when that fails.
bool write_alaw_wav(const std::string &path, const std::vector<uint8_t> &samples);

// The A-law samples of `bytes`: the data of an A-law WAV file (8000 Hz, one channel), or the
// bytes themselves when they do not begin as a WAV file does.  False (with `error` set) for a
// WAV file of another format or a damaged one.
bool alaw_samples_of(const std::vector<uint8_t> &bytes, std::vector<uint8_t> &samples,
                     std::string &error);
// The same for the file at `path`.
bool read_alaw_file(const std::string &path, std::vector<uint8_t> &samples, std::string &error);
