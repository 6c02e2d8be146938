// The inbound texts that the link handles itself, each after its prefix was recognised.  A
// text too short to hold what its form puts at a fixed position is ignored.
#pragma once

#include <cstddef>

struct FxoChannel;

// "DTMF", one separator, the key: a key of the VoIP caller.
constexpr const char *AGENT_DTMF_PREFIX = "DTMF";
constexpr size_t AGENT_DTMF_KEY_INDEX = 5;
// "PDIAL", one separator, the number: a GSM number to dial for the next VoIP call.
constexpr size_t AGENT_PDIAL_NUMBER_INDEX = 6;
// "MSG", one separator, then what the SMS subsystem reads.
constexpr size_t AGENT_MSG_TEXT_INDEX = 4;
// "display", one separator, the display text; "VACANT NUMBER" marks a vacant number.
constexpr size_t AGENT_DISPLAY_TEXT_INDEX = 8;
constexpr const char *AGENT_VACANT_NUMBER = "VACANT NUMBER";

void handle_agent_dtmf(FxoChannel *channel, const char *text);
void handle_agent_pdial(FxoChannel *channel, const char *text);
void handle_agent_msg(FxoChannel *channel, const char *text);
void handle_agent_display(FxoChannel *channel, const char *text);
