// The settings a call-carrying fuzz target starts the daemon with, chosen by the bits of two
// octets, so that two input octets reach every admission rule and call path, and the module
// it meets, chosen by a third.  The first:
//   bit 0  GSM calls forwarded to the VoIP number 1000 (else the caller dials)
//   bit 1  GSM callers give a password (1234) first, or are on the trusted list
//   bit 2  VoIP calls go out to the GSM number 5550123 (else the VoIP caller dials)
//   bit 3  VoIP callers give a password (4321) first, or are on the trusted list
//   bit 4  received SMS are relayed to the agent (with bit 5: SMS dial instead)
//   bit 5  SMS dial
//   bit 6  the H.323 endpoint (else SIP), with the caller's number forwarded
//   bit 7  group mode: the gateway is the group server
// The second:
//   bits 0-1  PSTN_FW_FAIL: what a busy VoIP number of a forwarded call does (0 to 3)
//   bit 2  NO_CARRIER_REBOOT
//   bit 3  incoming GSM calls disabled on line 1 (L1_DISABLE_IN)
//   bit 4  outgoing GSM calls disabled (L1_DISABLE_OUT)
//   bit 5  the caller's number withheld (CALLER_ANONYMOUS)
//   bit 6  the line LEDs blink (LED_BLINKING)
//   bit 7  the prompts in Chinese (LANG zh_CN)
// Every profile has the administrator password "admin" for the SMS commands.  The third:
//   bits 0-1  the model: SIMCOM (the default), MTK ("+CGMM: MTK..."), GTM900, one unknown
//   bit 2  no SIM card
//   bit 3  registered while roaming
#pragma once

#include <cstdint>

#include "fuzz_daemon.h"
#include "sim/sim_modem.h"

FuzzSettings fuzz_call_settings(uint8_t profile, uint8_t more);
SimModemState fuzz_module_setup(uint8_t module);
