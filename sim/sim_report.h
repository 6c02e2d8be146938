// The end of a run of ata-sim: each line's audio as a WAV file, the daemon's log looked
// through for sanitizer reports, and the summary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim_audio.h"

// How much of A-law `samples` (8000 per second) is sound: the 10 ms blocks whose loudest
// sample is above -42 dB of full scale (speech and tones; silence and the codec's idle noise
// are below it), in milliseconds.
uint64_t sound_ms(const std::vector<uint8_t> &samples);
// Writes line N's audio to DIR/lineN.wav; one text per line ("line 0: 12.3 s of audio, 4.1 s
// of it sound, in ...", or why it could not be written).
std::vector<std::string> write_line_audio(SimAudio &audio, int lines, const std::string &dir);

// The lines of the daemon's log that begin a report of the address or undefined-behaviour
// sanitizers.
std::vector<std::string> sanitizer_findings(const std::string &log_path);

// The last `count` lines of a file.
std::vector<std::string> last_lines(const std::string &path, size_t count);

// Prints "Summary" and the lines under it.
void print_summary(FILE *out, const std::vector<std::string> &lines, bool colour);
