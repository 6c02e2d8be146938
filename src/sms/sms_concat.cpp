#include "sms/sms_concat.h"

#include <cstring>

#include "platform/event_loop.h"
#include "platform/log.h"
#include "platform/log_text.h"
#include "sms/pdu_buffers.h"
#include "sms/text_conversion.h"

namespace {

constexpr uint8_t UDHI = 0x40;  // first octet: the user data begins with a header
constexpr uint8_t DCS_UCS2 = 0x08;
constexpr uint8_t DCS_BIT7 = 0x00;
constexpr uint8_t IE_CONCAT_8BIT = 0x00;
constexpr uint8_t IE_CONCAT_16BIT = 0x08;
constexpr int TIMESTAMP_OCTETS = 7;
constexpr int TEXT_CAPACITY = SMS_TEXT_SIZE - 2;  // what the codec decodes into the text

// Lengths read from the PDU may lead past the buffer; such reads give 0 instead of touching other
// memory.
uint8_t octet_at(int at) {
    return at >= 0 && at < PDU_OCTETS_SIZE ? pdu_buffers.octets[at] : 0;
}

// Where the user data length octet of the PDU in the scratch buffer lies.
int user_data_length_at() {
    // With 7 octets of service-centre information the first octet is at 8 and the sender's length
    // at 9. For 11 digits the sender takes 2 + 6 octets, so the protocol identifier is at 17, the
    // timestamp at 19 and the user data length at 26.
    int at = 0;
    at += 1 + octet_at(at);  // service-centre information
    at += 1;                 // first octet
    const int digits = octet_at(at);
    at += 2 + (digits + 1) / 2;  // sender: length, type, digits
    at += 2;                     // protocol identifier, coding
    return at + TIMESTAMP_OCTETS;
}

SmsPartInfo read_concat_element(int header_at, int header_length) {
    SmsPartInfo info{};
    // Elements are an id, a length and the data; unknown ones are skipped by their length. Each
    // round advances by at least 2, so the loop ends even with zero lengths.
    for (int at = header_at; at + 1 < header_at + header_length;) {
        const uint8_t id = octet_at(at);
        const int length = octet_at(at + 1);
        const int data = at + 2;
        if (id == IE_CONCAT_8BIT && length == 3) {
            info = {true, octet_at(data), octet_at(data + 1), octet_at(data + 2)};
        } else if (id == IE_CONCAT_16BIT && length == 4) {
            // The 16-bit form has the high octet of the reference first: 0x01 0x02 is 258.
            info = {true, octet_at(data) << 8 | octet_at(data + 1), octet_at(data + 2),
                    octet_at(data + 3)};
        }
        at = data + length;
    }
    // Without a concatenation element the total is still 0, so this also covers that case. Later
    // code uses sequence - 1 as an index and relies on this range.
    if (info.total < 1 || info.sequence < 1 || info.sequence > info.total) info.in_parts = false;
    return info;
}

// The text behind a header of `header_octets` octets (its length octet included).
void decode_after_header(SmsRecord *record, int ud_at, int udl, int header_octets) {
    uint8_t *text = reinterpret_cast<uint8_t *>(record->text);
    int written = 0;
    record->text[0] = '\0';
    if (ud_at + header_octets >= PDU_OCTETS_SIZE) return;
    const int available = PDU_OCTETS_SIZE - ud_at;
    if (record->dcs == DCS_UCS2) {
        // For UCS-2 the length counts octets, header included; it is cut to what the buffer holds
        // and never goes below 0.
        int octets = udl - header_octets;
        if (octets > available - header_octets) octets = available - header_octets;
        if (octets < 0) octets = 0;
        written = TEXT_CAPACITY;
        ucs2toutf8(pdu_buffers.octets + ud_at + header_octets, &octets, text, &written);
    } else if (record->dcs == DCS_BIT7) {
        // The header and its fill bits take whole septets.
        const int skipped = (header_octets * 8 + 6) / 7;
        // The septets are aligned to the start of the user data, not to the end of the header, so
        // everything is unpacked and the header's septets are dropped afterwards. A 6-octet header
        // takes (48 + 6) / 7 = 7 septets, a 7-octet one (56 + 6) / 7 = 8.
        uint8_t septets[PDU_OCTETS_SIZE];
        int count = udl;
        if (count > available * 8 / 7) count = available * 8 / 7;
        int unpacked = static_cast<int>(sizeof septets);
        bit7toascii(pdu_buffers.octets + ud_at, &count, septets, &unpacked);
        for (int i = skipped; i < unpacked && written < TEXT_CAPACITY; ++i) {
            text[written++] = septets[i];
        }
    } else {
        for (int i = header_octets; i < udl && i < available && written < TEXT_CAPACITY; ++i) {
            const uint8_t octet = pdu_buffers.octets[ud_at + i];
            if (octet == 0) break;
            text[written++] = octet;
        }
    }
    record->text[written] = '\0';
}

// One message waiting for parts. Sender, reference and total together identify it; `have` tells an
// empty part that arrived from one that is missing.
struct HeldMessage {
    bool used;
    char sender[SMS_SENDER_SIZE];
    int reference;
    int total;
    uint64_t first_at;
    uint64_t order;  // of its first part among all held messages
    bool have[SMS_CONCAT_MAX_PARTS];
    char texts[SMS_CONCAT_MAX_PARTS][SMS_TEXT_SIZE];
};

HeldMessage held[SMS_CONCAT_MESSAGES];
uint64_t next_order = 0;

HeldMessage *find_held(const SmsRecord &record, const SmsPartInfo &part) {
    for (HeldMessage &message : held) {
        if (message.used && message.reference == part.reference && message.total == part.total &&
            std::strcmp(message.sender, record.sender) == 0) {
            return &message;
        }
    }
    return nullptr;
}

// A free place for a new message: an unused one, else the oldest (dropped with a log line).
HeldMessage *new_held(const SmsRecord &record, const SmsPartInfo &part) {
    HeldMessage *place = &held[0];
    for (HeldMessage &message : held) {
        if (!message.used) {
            place = &message;
            break;
        }
        if (message.order < place->order) place = &message;
    }
    if (place->used)
        ATA_LOG(4, "SMS from %s dropped: its parts did not all arrive",
                log_text(place->sender).text);
    std::memset(place, 0, sizeof *place);
    place->used = true;
    std::memcpy(place->sender, record.sender, sizeof place->sender);
    place->reference = part.reference;
    place->total = part.total;
    place->first_at = loop_now_ms();
    place->order = next_order++;
    return place;
}

void drop_stale() {
    const uint64_t now = loop_now_ms();
    for (HeldMessage &message : held) {
        if (message.used && now - message.first_at > SMS_CONCAT_HOLD_MS) {
            ATA_LOG(4, "SMS from %s dropped: its parts did not all arrive",
                    log_text(message.sender).text);
            message.used = false;
        }
    }
}

// The parts' texts joined into the record, cut before a character that does not fit.
void join(const HeldMessage &message, SmsRecord *record) {
    size_t used = 0;
    for (int i = 0; i < message.total; ++i) {
        const char *text = message.texts[i];
        size_t length = std::strlen(text);
        // The loop below steps back while the first octet left out is a UTF-8 continuation octet.
        // With room for one octet of a two-octet character, the second octet is such a one, so the
        // whole character is left out.
        if (used + length > SMS_TEXT_SIZE - 1) {
            length = SMS_TEXT_SIZE - 1 - used;
            while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80) --length;
        }
        std::memcpy(record->text + used, text, length);
        used += length;
    }
    record->text[used] = '\0';
}

}  // namespace

// Without the header flag the record's text is left as it is and the result says the message is
// not in parts.
SmsPartInfo sms_take_user_data_header(SmsRecord *record) {
    if ((record->first_octet & UDHI) == 0) return SmsPartInfo{};
    const int udl_at = user_data_length_at();
    const int udl = octet_at(udl_at);
    const int header_octets = 1 + octet_at(udl_at + 1);
    const SmsPartInfo info = read_concat_element(udl_at + 2, header_octets - 1);
    decode_after_header(record, udl_at + 1, udl, header_octets);
    return info;
}

// True means the record is ready to be used, false that its text is held or was a repeat.
bool sms_concat_add(SmsRecord *record, const SmsPartInfo &part) {
    if (!part.in_parts || part.total == 1) return true;
    // A message with more parts than the table can hold is not joined: each part is passed on as a
    // message of its own. This also bounds the index used below.
    if (part.total > SMS_CONCAT_MAX_PARTS) return true;
    drop_stale();
    HeldMessage *message = find_held(*record, part);
    if (message == nullptr) message = new_held(*record, part);
    const int index = part.sequence - 1;
    // A repeated part is dropped and the text that came first is kept.
    if (message->have[index]) return false;
    message->have[index] = true;
    std::memcpy(message->texts[index], record->text, SMS_TEXT_SIZE);
    for (int i = 0; i < message->total; ++i) {
        if (!message->have[i]) return false;
    }
    // The record's own text was copied into the table above, so the join can overwrite it.
    join(*message, record);
    message->used = false;
    return true;
}

void sms_concat_reset_for_tests() {
    std::memset(held, 0, sizeof held);
    next_order = 0;
}
