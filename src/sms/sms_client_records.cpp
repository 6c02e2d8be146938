#include "sms/sms_client_records.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "platform/log_text.h"
#include "sms/pdu_encode.h"
#include "sms/sms_form.h"

namespace {

// The octets of data a form keeps: a single 7-bit message keeps its packed septets.
int form_data_octets(const SmsForm &form) {
    // Packed septets round up to whole octets: 10 septets give (70 + 7) / 8 = 9 octets, 160 give
    // 140. The parts of a concatenated 7-bit message are still unpacked, one octet per character.
    if (form.kind == SMS_DATA_BIT7 && form.parts == 0) return (7 * form.data_len + 7) / 8;
    return form.data_len;
}

// Overwritten by every creation, so a record must copy its data out and never point into it.
SmsForm scratch_form;

}  // namespace

SmsSendRecord *sms_record_find(SmsClient *client, int send_id) {
    for (SmsSendRecord *record = client->records; record != nullptr; record = record->next) {
        if (record->send_id == send_id) return record;
    }
    return nullptr;
}

SmsSendRecord *sms_record_create(SmsClient *client, int send_id, const char *text, int text_len) {
    sms_form_from_text(reinterpret_cast<const uint8_t *>(text), text_len, client->coding,
                       &scratch_form);
    if (client->coding == SMS_CODING_BIT7 && scratch_form.kind == SMS_DATA_BIT7) {
        ATA_LOG(4, "bit7");
    }
    auto *record = static_cast<SmsSendRecord *>(std::calloc(1, sizeof(SmsSendRecord)));
    const int octets = form_data_octets(scratch_form);
    auto *data = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(octets) + 1));
    TimerHandle expiry = create_timer(SMS_SEND_EXPIRY_MS, record, sms_send_expired);
    // The three allocations are checked together; the timer may hold a null record here, which
    // does no harm because it is started only after this check.
    if (record == nullptr || data == nullptr || expiry == nullptr) {
        ATA_LOG(1, "SYS ERROR: %m");
        if (expiry != nullptr) destroy_timer(expiry);
        std::free(data);
        std::free(record);
        return nullptr;
    }
    std::memcpy(data, scratch_form.data, static_cast<size_t>(octets));
    record->expiry_timer = expiry;
    record->send_id = send_id;
    record->data = data;
    record->data_len = scratch_form.data_len;
    record->kind = scratch_form.kind;
    record->parts = scratch_form.parts;
    record->state = SMS_SEND_ANNOUNCED;
    start_timer(expiry, 1);
    // Appending at the tail keeps creation order, which decides the queued record that
    // sms_client_walk starts first.
    SmsSendRecord **end = &client->records;
    while (*end != nullptr) end = &(*end)->next;
    *end = record;
    ++client->count;
    return record;
}

void sms_record_remove(SmsClient *client, SmsSendRecord *record) {
    for (SmsSendRecord **link = &client->records; *link != nullptr; link = &(*link)->next) {
        if (*link != record) continue;
        *link = record->next;
        break;
    }
    bool part_pending = false;
    if (client->next_part_timer != nullptr && client->next_part_record == record) {
        // The timer handle stays set after the timer has fired, so only a running timer means that
        // a part was still to come. If the part is already at the module, its result will find no
        // record and do_send_finish walks on from there.
        part_pending = timer_is_running(client->next_part_timer);
        destroy_timer(client->next_part_timer);
        client->next_part_timer = nullptr;
        client->next_part_record = nullptr;
    }
    destroy_timer(record->expiry_timer);
    std::free(record->data);
    std::free(record);
    --client->count;
    // Between two parts nothing of the record is at the module, so no result will come to
    // release `busy`: the queued sends go on now, or the client has no send in progress.
    if (part_pending && client->busy && sms_client_walk(client, -1, -1) == 0) {
        sms_client_results_reset();
    }
}

void sms_record_restart_expiry(SmsSendRecord *record) {
    start_timer(record->expiry_timer, 1);
}

void sms_record_encode(const SmsSendRecord &record, int part) {
    if (record.parts == 0) {
        pdu_encode(record.data, record.data_len, record.number, record.kind);
    } else {
        pdu_udh_encode(record.data, record.data_len, record.number, record.kind, record.parts,
                       part);
    }
}

int sms_record_tel_id(const SmsSendRecord &record) {
    return record.tel_ids[record.current];
}

void sms_client_answer(SmsClient *client, const sockaddr_in &to, bool logged, const char *format,
                       ...) {
    char answer[SMS_ANSWER_SIZE];
    va_list args;
    va_start(args, format);
    const int formatted = std::vsnprintf(answer, sizeof answer, format, args);
    va_end(args);
    if (formatted < 0) return;
    const size_t length = std::strlen(answer);
    if (logged) {
        char ip[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &to.sin_addr, ip, sizeof ip);
        ATA_LOG(4, "sock:%d ip:%s port:%d sendbuf:%s len:%d", client->socket, ip,
                ntohs(to.sin_port), log_text(answer, length).text, static_cast<int>(length));
    }
    if (sendto(client->socket, answer, length, 0, reinterpret_cast<const sockaddr *>(&to),
               sizeof to) < 0) {
        ATA_LOG(4, "sendto:%m");
    }
}
