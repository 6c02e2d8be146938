// Whether DTMF keys travel in the audio (in-band) towards the VoIP side: with ENDPOINT_TYPE
// "SIP" when INBAND_DTMF is "1", with any other type when H323_INBAND_DTMF is "1".  Read from
// the store at every call.
#pragma once

constexpr const char *ENDPOINT_TYPE_KEY = "ENDPOINT_TYPE";
constexpr const char *ENDPOINT_TYPE_SIP = "SIP";
constexpr const char *INBAND_DTMF_KEY = "INBAND_DTMF";
constexpr const char *H323_INBAND_DTMF_KEY = "H323_INBAND_DTMF";

// 1 when DTMF is in-band, else 0.
int inband_dtmf();
