// The results of the client's PDUs: the module's result for one destination (or one part),
// the next part of a concatenated message, and the queued sends that follow.
#include "platform/log.h"
#include "sms/sms_client_records.h"

namespace {

// The server's PDU at the module.  Any int is an id the server may use, so whether there is
// one is a flag of its own.
bool progress_active = false;
int progress_send_id = 0;
int progress_tel_id = 0;

// Destroys the previous timer first, because a fired one is still held in the client. The record
// is remembered beside the timer so that sms_record_remove can cancel it before the pointer it
// carries is freed.
void schedule_next_part(SmsClient *client, SmsSendRecord *record) {
    if (client->next_part_timer != nullptr) destroy_timer(client->next_part_timer);
    client->next_part_timer = create_timer(SMS_NEXT_PART_DELAY_MS, record, timeout_do_send);
    client->next_part_record = record;
    if (client->next_part_timer != nullptr) start_timer(client->next_part_timer, 1);
}

// The record whose PDU the result answers: the one with these ids that is at the module.
SmsSendRecord *finished_record(SmsClient *client, int send_id, int tel_id) {
    SmsSendRecord *record = sms_record_find(client, send_id);
    // A record can be gone by the time its result arrives, for example after DONE or expiry; the
    // caller then still walks the list so that queued sends are not stuck.
    if (record == nullptr || record->state != SMS_SEND_AT_MODULE) {
        ATA_LOG(4, "cannot get sendid:%d", send_id);
        return nullptr;
    }
    if (sms_record_tel_id(*record) != tel_id) {
        ATA_LOG(4, "cannot get telid:%d", tel_id);
        return nullptr;
    }
    return record;
}

}  // namespace

// The caller has already set the destination and holds `busy`. The PDU is encoded before
// do_pdu_send because that queues whatever the shared buffer contains.
void sms_record_start(SmsSendRecord *record) {
    record->state = SMS_SEND_AT_MODULE;
    record->parts_sent = record->parts > 0 ? 1 : 0;
    sms_record_encode(*record, 1);
    do_pdu_send(record->send_id, sms_record_tel_id(*record));
}

int sms_client_walk(SmsClient *client, int send_id, int tel_id) {
    bool started = false;
    for (SmsSendRecord *record = client->records; record != nullptr; record = record->next) {
        // Only one record is started per walk; further queued ones wait for the next result. The
        // loop has moved past the started record, so the branch below does not fail it.
        if (record->state == SMS_SEND_QUEUED && !started) {
            sms_record_start(record);
            started = true;
        } else if (record->state == SMS_SEND_AT_MODULE) {
            ATA_LOG(4, "the send(%d,%d) is not the finsihed send(%d,%d)", record->send_id,
                    sms_record_tel_id(*record), send_id, tel_id);
            record->state = SMS_SEND_FAILED;
        }
    }
    if (started) return 1;
    client->busy = 0;
    return 0;
}

// With three parts, successful results find parts_sent at 1 and 2 and schedule the next part; at 3
// the destination is sent. A failed part ends the destination at once. The record must leave the
// at-module state before the walk, which would otherwise mark it failed.
int do_send_finish(int send_id, int tel_id, int status) {
    SmsClient *client = sms_client;
    if (client == nullptr) return -1;
    SmsSendRecord *record = finished_record(client, send_id, tel_id);
    if (record != nullptr) {
        if (status != 0) {
            record->state = SMS_SEND_FAILED;
            sms_client_answer(client, record->reply_address, true, "ERROR %d %d errorstatus:%d\n",
                              send_id, tel_id, status);
        } else if (record->parts > 0 && record->parts_sent < record->parts) {
            // The state stays at-module and `busy` stays set during the pause, so polls get WAIT
            // and no other send slips between the parts.
            schedule_next_part(client, record);
            return 1;
        } else {
            ATA_LOG(3, "CHECK POINT");
            record->state = SMS_SEND_SENT;
            sms_client_answer(client, record->reply_address, true, "OK %d %d \n", send_id, tel_id);
        }
    }
    return sms_client_walk(client, send_id, tel_id);
}

int do_pdu_send(int send_id, int tel_id) {
    progress_active = true;
    progress_send_id = send_id;
    progress_tel_id = tel_id;
    sms_queue_pdu(SmsSendOwner{true, send_id, tel_id});
    return 0;
}

void timeout_do_send(void *context) {
    auto *record = static_cast<SmsSendRecord *>(context);
    ATA_LOG(3, "CHECK POINT");
    // Counted before encoding, since parts are numbered from 1: after the first part the count
    // goes from 1 to 2 and part 2 is built.
    ++record->parts_sent;
    sms_record_encode(*record, record->parts_sent);
    do_pdu_send(record->send_id, sms_record_tel_id(*record));
}

void sms_send_expired(void *context) {
    if (sms_client == nullptr) return;
    sms_record_remove(sms_client, static_cast<SmsSendRecord *>(context));
}

int report_sms_sending_state(int failed) {
    SmsSendOwner owner{};
    // The sequence is given its result first, even when no client is running; only sends owned by
    // the server go further.
    if (!sms_sequence_result(&owner) || !owner.server || sms_client == nullptr) return -1;
    if (do_send_finish(owner.send_id, owner.tel_id, failed) == 0) sms_client_results_reset();
    return 0;
}

bool sms_send_in_progress(int *send_id, int *tel_id) {
    if (!progress_active) return false;
    if (send_id != nullptr) *send_id = progress_send_id;
    if (tel_id != nullptr) *tel_id = progress_tel_id;
    return true;
}

void sms_client_results_reset() {
    progress_active = false;
    progress_send_id = 0;
    progress_tel_id = 0;
}
