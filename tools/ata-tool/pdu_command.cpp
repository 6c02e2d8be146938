// ata-tool pdu: decodes an SMS-DELIVER PDU as the daemon decodes a received one, or shows the
// AT+CMGS lines the daemon would send for a text.
//   decode HEX                           the record as one JSON object on one line
//   encode [--kind 2|3|4] NUMBER TEXT    one "AT+CMGS=<TPDU length> <PDU>" line per PDU
#include <cstdint>
#include <cstring>

#include "commands.h"
#include "json_text.h"
#include "sms/pdu_buffers.h"
#include "sms/pdu_decode.h"
#include "sms/pdu_encode.h"
#include "sms/pdu_hex.h"
#include "sms/sms_form.h"
#include "sms/sms_record.h"

namespace {

// Picks decode or encode from the first argument, checks the operands and prints the result to the
// given stream. Decoding fills one record and prints it as JSON. Encoding leaves each PDU in the
// shared pdu_buffers, so print_pdu has to run after each encode and before the next one. The exit
// status is 0 for success, 1 when the output stream has failed and 2 for bad usage.
constexpr const char *USAGE =
    "usage: ata-tool pdu decode HEX\n"
    "       ata-tool pdu encode [--kind 2|3|4] NUMBER TEXT\n";
constexpr const char *HELP =
    "  decode     the received SMS-DELIVER PDU HEX as one JSON object\n"
    "  encode     the AT+CMGS lines the daemon sends for TEXT (UTF-8) to NUMBER\n"
    "  --kind 3   one UCS-2 message, cut to 70 characters, as the SMS commands send (default)\n"
    "  --kind 4   as the SMS server client: 7-bit for ASCII text, UCS-2 otherwise, in parts\n"
    "             when one message cannot hold it\n"
    "  --kind 2   UCS-2, in parts when one message cannot hold it\n";
// More UTF-8 than any message keeps (SMS_FORM_DATA_SIZE octets of UCS-2 or ASCII).
constexpr size_t TEXT_OCTETS_MAX = 1u << 20;
// The upper-case hexadecimal of the largest PDU and its terminator.
constexpr int PDU_HEX_SIZE = 2 * PDU_PACKET_SIZE + 1;

// Returns 2 so that a caller can complain and leave in one statement. A null arg drops the quoted
// part of the message.
int usage_error(FILE *err, const char *complaint, const char *arg) {
    if (complaint != nullptr) {
        std::fprintf(err, "ata-tool pdu: %s", complaint);
        if (arg != nullptr) std::fprintf(err, " '%s'", arg);
        std::fprintf(err, "\n");
    }
    std::fprintf(err, "%s", USAGE);
    return 2;
}

bool is_help(const char *arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// ---- decode ----

void print_record(FILE *out, const SmsRecord &record) {
    std::fprintf(out, "{\"first_octet\": %u, \"sca_type\": %u, \"pid\": %u, \"dcs\": %u",
                 record.first_octet, record.sca_type, record.pid, record.dcs);
    std::fprintf(out, ", \"sender\": ");
    print_json_string(out, record.sender);
    std::fprintf(out, ", \"timestamp\": ");
    print_json_string(out, record.timestamp);
    std::fprintf(out, ", \"text\": ");
    print_json_string(out, record.text);
    std::fprintf(out, "}\n");
}

// Any text is decoded, as the daemon decodes whatever line follows a "+CMT" header.
int run_decode(int argc, char **argv, FILE *out, FILE *err) {
    // The count includes argv[0] and the action, so 3 means exactly one HEX.
    if (argc != 3) return usage_error(err, "decode takes one HEX", nullptr);
    // The braces start the record out zeroed, so a field the decoder does not set is never printed
    // as an indeterminate value.
    SmsRecord record{};
    pdu_decode_to_utf8(argv[2], &record);
    print_record(out, record);
    // The stream's error flag stays set once raised, so this one check covers the earlier writes
    // too.
    return std::ferror(out) != 0 ? 1 : 0;
}

// ---- encode ----

struct EncodeOptions {
    int kind = SMS_DATA_UTF8;
    const char *number = nullptr;
    const char *text = nullptr;
};

// An optional "+" and 1 to 255 decimal digits.
bool number_is_valid(const char *number) {
    const char *digits = number[0] == '+' ? number + 1 : number;
    const size_t length = std::strlen(digits);
    // A lone "+" leaves no digits and is refused here; the plus itself does not count towards the
    // 255.
    if (length == 0 || length > static_cast<size_t>(SMS_NUMBER_MAX_DIGITS)) return false;
    for (size_t i = 0; i < length; ++i)
        if (digits[i] < '0' || digits[i] > '9') return false;
    return true;
}

// Compares the whole argument, so "03" or "3x" is refused, and leaves *kind untouched when it
// returns -1.
int parse_kind(const char *text, int *kind) {
    if (std::strcmp(text, "2") == 0)
        *kind = SMS_DATA_UCS2;
    else if (std::strcmp(text, "3") == 0)
        *kind = SMS_DATA_UTF8;
    else if (std::strcmp(text, "4") == 0)
        *kind = SMS_DATA_BIT7;
    else
        return -1;
    return 0;
}

// 0 parsed, 2 bad usage.  "--" ends the options, for a TEXT that begins with "--".
int parse_encode(int argc, char **argv, EncodeOptions &options, FILE *err) {
    bool options_done = false;
    for (int i = 2; i < argc; ++i) {
        const char *arg = argv[i];
        // Two dashes make an option, so a TEXT such as "-5" is an operand. An empty argument stops
        // at arg[0] and arg[1] is not looked at.
        const bool is_option = !options_done && arg[0] == '-' && arg[1] == '-';
        if (is_option && arg[2] == '\0') {
            options_done = true;
        } else if (is_option && std::strcmp(arg, "--kind") == 0 && i + 1 < argc) {
            // The increment consumes the value, so argv[i] in the complaint is already the value
            // and not "--kind". A "--kind" at the very end has no value and falls to the next
            // branch.
            if (parse_kind(argv[++i], &options.kind) != 0)
                return usage_error(err, "--kind takes 2, 3 or 4, not", argv[i]);
        } else if (is_option) {
            return usage_error(err, "unknown or incomplete option", arg);
        } else if (options.number == nullptr) {
            options.number = arg;
        } else if (options.text == nullptr) {
            options.text = arg;
        } else {
            return usage_error(err, "one NUMBER and one TEXT only, extra:", arg);
        }
    }
    // The text is filled only after the number, so a text that is set means number_is_valid gets a
    // number that is not null.
    if (options.text == nullptr) return usage_error(err, "encode takes NUMBER and TEXT", nullptr);
    if (!number_is_valid(options.number))
        return usage_error(err, "NUMBER takes an optional + and 1 to 255 digits, not",
                           options.number);
    return 0;
}

void print_pdu(FILE *out) {
    char hex[PDU_HEX_SIZE];
    pdu_packet_to_hex(hex, sizeof hex);
    // The length given to AT+CMGS leaves out the service centre field, counted here as one octet:
    // a pdulen of 20 prints 19, while the hexadecimal holds the whole packet.
    std::fprintf(out, "AT+CMGS=%d %s\n", pdu_buffers.pdulen - 1, hex);
}

int run_encode(int argc, char **argv, FILE *out, FILE *err) {
    EncodeOptions options;
    const int parsed = parse_encode(argc, argv, options, err);
    if (parsed != 0) return parsed;
    const uint8_t *text = reinterpret_cast<const uint8_t *>(options.text);
    // This kind bypasses SmsForm and always gives exactly one line, whatever the length of the
    // text.
    if (options.kind == SMS_DATA_UTF8) {
        pdu_encode(text, 0, options.number, SMS_DATA_UTF8);
        print_pdu(out);
        return std::ferror(out) != 0 ? 1 : 0;
    }
    size_t length = std::strlen(options.text);
    // The cap comes before the cast to int below, so the length always fits: 2,000,000 octets
    // become 1,048,576.
    if (length > TEXT_OCTETS_MAX) length = TEXT_OCTETS_MAX;
    // The client sends pure ASCII in 7-bit only with its coding 4.
    const int coding = options.kind == SMS_DATA_BIT7 ? SMS_CODING_BIT7 : 0;
    SmsForm form;
    sms_form_from_text(text, static_cast<int>(length), coding, &form);
    // A form with no parts still needs one pass. Parts count from 1, so 3 parts are encoded as 1,
    // 2 and 3.
    const int pdus = form.parts > 0 ? form.parts : 1;
    for (int part = 1; part <= pdus; ++part) {
        sms_form_encode(form, options.number, part);
        print_pdu(out);
    }
    return std::ferror(out) != 0 ? 1 : 0;
}

}  // namespace

int pdu_command(int argc, char **argv, FILE *out, FILE *err) {
    // Help counts only as the first argument; it goes to out and returns 0, whereas a usage error
    // goes to err.
    if (argc >= 2 && is_help(argv[1])) {
        std::fprintf(out, "%s%s", USAGE, HELP);
        return 0;
    }
    // The arguments are passed on unshifted, which is why the parsers find their first operand at
    // argv[2].
    if (argc >= 2 && std::strcmp(argv[1], "decode") == 0) return run_decode(argc, argv, out, err);
    if (argc >= 2 && std::strcmp(argv[1], "encode") == 0) return run_encode(argc, argv, out, err);
    return usage_error(err, argc >= 2 ? "unknown action" : "decode or encode wanted",
                       argc >= 2 ? argv[1] : nullptr);
}
