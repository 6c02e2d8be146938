// The channel subsystem's process-wide values, kept together so that a test can start afresh.
#pragma once

#include <cstddef>

#include "core/coordinator.h"

struct FxoChannel;

constexpr size_t PASSWORD_BUFFER_SIZE = 32;
constexpr size_t CID_PREFIX_BUFFER_SIZE = 128;

struct ChannelGlobals {
    int dsp_read_failures = 0;                   // consecutive, over all lines
    char pstn_password[PASSWORD_BUFFER_SIZE]{};  // the last pstn_auth_passwd
    char voip_password[PASSWORD_BUFFER_SIZE]{};  // the last voip_auth_passwd
    char cid_prefix[CID_PREFIX_BUFFER_SIZE]{};   // the last sip_cid_fw_prefix
    FxoChannel *created[MAX_CHANNELS]{};         // the channels fxo_create made, by line
};

ChannelGlobals &channel_globals();
