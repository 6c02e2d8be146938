/*
 * Converts SMS text between character encodings in buffers the caller supplies. asciitobit7
 * chooses the form for an outgoing text: one octet above 0x7F sends the whole text through
 * utf8toucs2, otherwise bit7_pack squeezes it into septets. ucs2toutf8 and bit7toascii go the
 * other way. No state is kept between calls, and the length variables are overwritten with
 * results, so a caller must set them again before each conversion.
 */
#include "sms/text_conversion.h"

#include <cstring>

#include "platform/log.h"

namespace {

constexpr int SEPTET_BITS = 7;
// Keeps the bit arithmetic of the packer within int.
constexpr int MAX_PACK_OCTETS = 1 << 24;

bool is_continuation(uint8_t octet) {
    return (octet & 0xC0) == 0x80;
}

// The number of octets that follow `lead` in its sequence and the lead's share of the
// character, or false for an octet that cannot begin a character.
bool utf8_lead(uint8_t lead, int *following, uint32_t *bits) {
    // The lead's payload bits shrink as the sequence grows: 7, 5, then 4. With 6 bits from each
    // following octet, three octets give at most 16 bits, which is what one UCS-2 unit holds.
    // Leads from 0xF0 up would need more and are refused.
    if (lead <= 0x7F) {
        *following = 0;
        *bits = lead;
    } else if (lead >= 0xC1 && lead <= 0xDF) {
        *following = 1;
        *bits = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        *following = 2;
        *bits = lead & 0x0Fu;
    } else {
        return false;
    }
    return true;
}

}  // namespace

int utf8toucs2(const uint8_t *src, int *src_len, uint8_t *dst, int *dst_len) {
    if (src == nullptr || dst == nullptr || src_len == nullptr || dst_len == nullptr) return 0;
    if (*src_len <= 0) return 0;
    const int in_size = *src_len;
    const int out_size = *dst_len;
    int in = 0;
    int out = 0;
    while (in < in_size && out + 2 <= out_size) {
        int following = 0;
        uint32_t character = 0;
        if (!utf8_lead(src[in], &following, &character)) {
            ATA_LOG(4, "convert fail 0xF0 0xE0\n");
            break;
        }
        // Checked before the loop below reads ahead, so a sequence cut by the end of the source is
        // neither read past nor counted as consumed.
        if (following >= in_size - in) break;
        for (int k = 1; k <= following; ++k) {
            const uint8_t octet = src[in + k];
            if (!is_continuation(octet)) {
                ATA_LOG(4, "convert fail SEQ\n");
                std::memset(dst, 0, static_cast<size_t>(out));  // nothing of it stands
                *src_len = 0;
                *dst_len = 0;
                return 0;
            }
            // For 0xC3 0xA9 the lead gives 3, and 3 << 6 | 0x29 makes 0xE9, stored as 0x00 0xE9.
            character = (character << 6) | (octet & 0x3Fu);
        }
        dst[out] = static_cast<uint8_t>(character >> 8);
        dst[out + 1] = static_cast<uint8_t>(character & 0xFF);
        out += 2;
        in += 1 + following;
    }
    *src_len = in;
    *dst_len = out;
    return out;
}

int ucs2toutf8(const uint8_t *src, int *src_len, uint8_t *dst, int *dst_len) {
    if (src == nullptr || dst == nullptr || src_len == nullptr || dst_len == nullptr) return 0;
    const int in_size = *src_len;
    const int out_size = *dst_len;
    int in = 0;
    int out = 0;
    while (in_size - in >= 2) {
        const uint32_t c = (static_cast<uint32_t>(src[in]) << 8) | src[in + 1];
        // For example 0x20AC needs three octets and becomes 0xE2 0x82 0xAC. An odd last octet of
        // the source never gets here and stays unconsumed.
        const int length = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (length > out_size - out) break;
        if (length == 1) {
            dst[out] = static_cast<uint8_t>(c);
        } else if (length == 2) {
            dst[out] = static_cast<uint8_t>(0xC0 | (c >> 6));
            dst[out + 1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        } else {
            dst[out] = static_cast<uint8_t>(0xE0 | (c >> 12));
            dst[out + 1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
            dst[out + 2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        }
        out += length;
        in += 2;
    }
    *src_len = in;
    *dst_len = out;
    return 0;
}

void bit7_pack(const uint8_t *src, int *src_len, uint8_t *dst, int *dst_len, int after_header) {
    if (src == nullptr || dst == nullptr || src_len == nullptr || dst_len == nullptr) return;
    // A 6-octet header takes 48 bits; one fill bit makes 49, so the text starts on a septet
    // boundary.
    const int fill = after_header != 0 ? 1 : 0;
    const int capacity = *dst_len < MAX_PACK_OCTETS ? *dst_len : MAX_PACK_OCTETS;
    const int capacity_bits = capacity > 0 ? capacity * 8 : 0;
    int count = *src_len > 0 ? *src_len : 0;
    // Rounds down to whole septets: 140 octets hold 1120 / 7 = 160 characters, and 134 octets with
    // the fill bit hold 1071 / 7 = 153.
    const int fitting = capacity_bits > fill ? (capacity_bits - fill) / SEPTET_BITS : 0;
    if (count > fitting) count = fitting;
    const int octets = count > 0 ? (fill + SEPTET_BITS * count + 7) / 8 : 0;
    // The loop only ORs bits in, so the octets must start at zero; this also clears the fill bit
    // and the unused high bits.
    std::memset(dst, 0, static_cast<size_t>(octets));
    for (int k = 0; k < count; ++k) {
        const unsigned septet = src[k] & 0x7Fu;
        const int bit = fill + SEPTET_BITS * k;
        const int at = bit / 8;
        const int shift = bit % 8;
        dst[at] = static_cast<uint8_t>(dst[at] | (septet << shift));
        // At shift 0 or 1 the septet fits in one octet, and dst[at + 1] may lie beyond the counted
        // octets. Otherwise its upper bits spill over: "AB" (0x41, 0x42) packs to 0x41 0x21.
        if (shift > 1) dst[at + 1] = static_cast<uint8_t>(dst[at + 1] | (septet >> (8 - shift)));
    }
    *src_len = count;
    *dst_len = octets;
}

int asciitobit7(const uint8_t *src, int *src_len, uint8_t *dst, int *dst_len, int after_header) {
    if (src == nullptr || dst == nullptr || src_len == nullptr || dst_len == nullptr) {
        return SMS_DATA_BIT7;
    }
    for (int i = 0; i < *src_len; ++i) {
        if ((src[i] & 0x80) != 0) {
            utf8toucs2(src, src_len, dst, dst_len);
            return SMS_DATA_UCS2;
        }
    }
    // This test follows the scan, so a long text with a non-ASCII octet is still converted to
    // UCS-2.
    if (*src_len > SMS_BIT7_MAX_CHARS) return SMS_DATA_BIT7;
    bit7_pack(src, src_len, dst, dst_len, after_header);
    return SMS_DATA_BIT7;
}

int bit7toascii(const uint8_t *src, int *src_len, uint8_t *dst, int *dst_len) {
    if (src == nullptr || dst == nullptr || src_len == nullptr || dst_len == nullptr) return 0;
    const int septets = *src_len;
    const int capacity = *dst_len;
    int count = 0;
    while (count < septets && count < capacity) {
        // 64-bit, because the septet count is not capped here as it is in bit7_pack.
        const int64_t bit = int64_t{SEPTET_BITS} * count;
        const int64_t at = bit / 8;
        const int shift = static_cast<int>(bit % 8);
        unsigned value = static_cast<unsigned>(src[at]) >> shift;
        // The next octet is read only when the septet crosses into it, so the last septet never
        // reads past the packed data. *src_len is left as it was.
        if (shift > 1) value |= static_cast<unsigned>(src[at + 1]) << (8 - shift);
        dst[count++] = static_cast<uint8_t>(value & 0x7F);
    }
    *dst_len = count;
    return count;
}
