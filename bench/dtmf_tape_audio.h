// The audio of the detector's measurements: 20 s of keys of the whole keypad with silence
// between (see dtmf_tape.cpp).
#pragma once

#include "../tests/media/dtmf_tones.h"

constexpr int DTMF_TAPE_BLOCK_SECONDS = 20;

// 100 keys, one every 200 ms, 45 to 130 ms long at four levels, with silence between; most
// of them are delivered, the shortest are not.
AlawSamples dtmf_tape_block();
