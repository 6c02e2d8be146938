// The GSM module record and one queued AT command.
#pragma once

#include "core/datalist.h"
#include "core/line_channel.h"
#include "core/state_machine.h"
#include "gsm/gsm.h"
#include "platform/event_loop.h"

// One queued command (cmd_create / cmd_destory).
struct AtCommand {
    char *cmd;       // owned copy of the command text, without line terminator
    int interval;    // ms to wait after writing it before the next queue step
    char *wait_msg;  // owned copy of the awaited response prefix, or null
    AtKind kind;     // what the command belongs to
};

struct GsmModule {
    StateMachine sm;
    LineChannel *channel;    // the first channel: the module's reports to the VoIP agent
    TimerHandle info_timer;  // 5000 ms status poll (get_gsm_info), armed once at a time
    TimerHandle send_timer;  // queue step (gsm_send_cmd)
    TimerHandle wait_timer;  // 60000 ms limit of a wait (cmd_no_response)
    datalist *cmd_list;      // AtCommand pointers, oldest first
    char *wait_msg;          // awaited response prefix of the command in flight, or null
    char *wait_cmd;          // text of the command in flight, kept for a resend, or null
    int retry;               // resends left for an "AT+CMGS" answered "ERROR"
    int echoed;              // 1 once the module has shown it took the PDU of an SMS send
    int pdu_len;             // the length "AT+CMGS=%d" carries, for a resend
    int cpas;                // last "+CPAS" status; -1 when none is known
    int answered;            // 1 once "ATA" was queued for the call in hand: never twice
    bool dropping_of_kind[AT_KIND_COUNT];  // a run of commands beyond the kind's bound is being
                                           // dropped
};
