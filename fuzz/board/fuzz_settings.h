// The settings a call-carrying fuzz target starts the daemon with, chosen by the bits of one
// octet, so that one input octet reaches every admission rule and call path:
//   bit 0  GSM calls forwarded to the VoIP number 1000 (else the caller dials)
//   bit 1  GSM callers give a password (1234) first, or are on the trusted list
//   bit 2  VoIP calls go out to the GSM number 5550123 (else the VoIP caller dials)
//   bit 3  VoIP callers give a password (4321) first, or are on the trusted list
//   bit 4  received SMS are relayed to the agent (with bit 5: SMS dial instead)
//   bit 5  SMS dial
//   bit 6  the H.323 endpoint (else SIP), with the caller's number forwarded
//   bit 7  group mode: the gateway is the group server
// Every profile has the administrator password "admin" for the SMS commands.
#pragma once

#include <cstdint>

#include "fuzz_daemon.h"

FuzzSettings fuzz_call_settings(uint8_t profile);
