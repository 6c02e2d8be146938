#include "sms/sms_send.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "gsm/at_queue.h"
#include "gsm/gsm.h"
#include "gsm/gsm_module.h"
#include "platform/chars.h"
#include "platform/event_loop.h"
#include "platform/log.h"
#include "sms/pdu_buffers.h"
#include "sms/pdu_encode.h"
#include "sms/pdu_hex.h"
#include "sms/sms_client.h"

namespace {

constexpr char CTRL_Z = 0x1A;
constexpr const char *CMGS_AWAITED = "AT+CMGS";

struct PduSequence {
    SmsSendOwner owner;
    int tpdu_len;                  // what "AT+CMGS=%d" carries
    char text[SMS_PDU_TEXT_SIZE];  // hexadecimal PDU and Ctrl-Z
};

// A ring of sequences, oldest first; the oldest is at the module while `at_module` is set.
struct SendQueue {
    PduSequence slots[SMS_SEND_QUEUE_SIZE + 1];
    int first;
    int count;
    bool at_module;
    TimerHandle start_timer;  // 0 ms: queues the oldest sequence at the next turn of the loop
    TimerHandle check_timer;  // while a sequence is at the module: is it still there?
};

SendQueue queue;

PduSequence &oldest() {
    return queue.slots[queue.first];
}

void drop_oldest() {
    queue.first = (queue.first + 1) % (SMS_SEND_QUEUE_SIZE + 1);
    --queue.count;
    queue.at_module = false;
    if (queue.check_timer != nullptr) stop_timer(queue.check_timer);
}

// The sequence is still the module's: its PDU waits in the queue, or is the command whose
// result is awaited.
bool module_holds(const PduSequence &sequence) {
    const GsmModule *module = gsm_current();
    if (module == nullptr) return false;
    if (at_queue_holds(module, sequence.text)) return true;
    return module->wait_msg != nullptr && module->wait_cmd != nullptr &&
           strncasecmp(module->wait_msg, CMGS_AWAITED, std::strlen(CMGS_AWAITED)) == 0 &&
           std::strcmp(module->wait_cmd, sequence.text) == 0;
}

// Every result ends a sequence; one that the module lost without a result (its queue or wait
// gone) would hold up every later message, so it ends as failed.
void check_at_module(void *) {
    if (queue.count == 0 || !queue.at_module || module_holds(oldest())) return;
    ATA_LOG(4, "the SMS at the module was lost: it counts as failed");
    report_sms_sending_state(1);
}

void arm_check() {
    if (queue.check_timer == nullptr) {
        queue.check_timer = create_timer(SMS_SEQUENCE_CHECK_MS, nullptr, check_at_module);
    }
    if (queue.check_timer != nullptr) start_timer(queue.check_timer, 0);
}

// Hands the oldest sequence to the module: the length command, then the PDU with its wait.
bool queue_at_module(const PduSequence &sequence) {
    GsmModule *module = gsm_current();
    if (module == nullptr) return false;
    char command[32];
    std::snprintf(command, sizeof command, "AT+CMGS=%d", sequence.tpdu_len);
    if (gsm_push_cmd(command, SMS_CMGS_PAUSE_MS) < 0) return false;
    module->pdu_len = sequence.tpdu_len;
    module->retry = SMS_SEND_TRIES;
    return gsm_push_cmd2(sequence.text, -1, CMGS_AWAITED) >= 0;
}

void start_oldest(void *) {
    while (queue.count > 0 && !queue.at_module) {
        queue.at_module = true;
        if (queue_at_module(oldest())) {
            arm_check();
            return;
        }
        // No module to take it (or no memory): the sequence fails at once, as a send the
        // module refused.
        ATA_LOG(4, "the SMS cannot be handed to the GSM module: it counts as failed");
        report_sms_sending_state(1);
    }
}

void arm_start() {
    if (queue.start_timer == nullptr) queue.start_timer = create_timer(0, nullptr, start_oldest);
    if (queue.start_timer != nullptr && !timer_is_running(queue.start_timer)) {
        start_timer(queue.start_timer, 1);
    }
}

}  // namespace

bool sms_number_ok(const char *number) {
    if (number == nullptr) return false;
    if (*number == '+') ++number;
    const size_t digits = std::strlen(number);
    if (digits == 0 || digits > SMS_NUMBER_MAX) return false;
    for (size_t i = 0; i < digits; ++i) {
        if (!char_is_digit(number[i])) return false;
    }
    return true;
}

int sms_queue_pdu(const SmsSendOwner &owner) {
    if (queue.count >= (owner.server ? SMS_SEND_QUEUE_SIZE + 1 : SMS_SEND_QUEUE_SIZE)) {
        ATA_LOG(2, "FAILED: %d SMS wait for the module already", queue.count);
        return -1;
    }
    PduSequence &sequence = queue.slots[(queue.first + queue.count) % (SMS_SEND_QUEUE_SIZE + 1)];
    const int digits = pdu_packet_to_hex(sequence.text, SMS_PDU_TEXT_SIZE - 1);
    if (pdu_buffers.pdulen < 2 || digits != 2 * pdu_buffers.pdulen) {
        ATA_LOG(2, "FAILED: PDU of %d octets does not fit the command", pdu_buffers.pdulen);
        return -1;
    }
    sequence.text[digits] = CTRL_Z;
    sequence.text[digits + 1] = '\0';
    sequence.tpdu_len = pdu_buffers.pdulen - 1;
    sequence.owner = owner;
    ++queue.count;
    if (!queue.at_module) arm_start();
    return 0;
}

bool sms_sequence_result(SmsSendOwner *owner) {
    if (queue.count == 0 || !queue.at_module) return false;
    if (owner != nullptr) *owner = oldest().owner;
    drop_oldest();
    if (queue.count > 0) arm_start();
    return true;
}

int sms_send_queue_length() {
    return queue.count;
}

int send_sms_pdu(const char *number, const char *text) {
    if (number == nullptr || text == nullptr || *number == '\0' || *text == '\0') return -1;
    if (!sms_number_ok(number)) {
        ATA_LOG(4, "no SMS to \"%.24s\": not a telephone number", number);
        return -1;
    }
    pdu_encode(reinterpret_cast<const uint8_t *>(text), 0, number, SMS_DATA_UTF8);
    return sms_queue_pdu(SmsSendOwner{false, -1, -1});
}

void sms_send_reset_for_tests() {
    if (queue.start_timer != nullptr) destroy_timer(queue.start_timer);
    if (queue.check_timer != nullptr) destroy_timer(queue.check_timer);
    queue = SendQueue{};
}
