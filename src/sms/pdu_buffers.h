// The SMS codec's process-wide buffers: the PDU last built, the octets of the PDU last
// received, and the record it was decoded into.
#pragma once

#include <cstdint>

#include "sms/sms_record.h"

constexpr int PDU_PACKET_SIZE = 1500;
constexpr int PDU_OCTETS_SIZE = 1024;

struct PduBuffers {
    // Octets of the PDU last built, service-centre length octet first.
    int pdulen;
    // The record of the message last received.
    SmsRecord pdu;
    uint8_t pdupacket[PDU_PACKET_SIZE];
    // The received PDU as octets, zeroed before each conversion: octets beyond the received
    // ones read as zero.
    uint8_t octets[PDU_OCTETS_SIZE];
};

extern PduBuffers pdu_buffers;

// Zeroes every buffer, as at start-up.
void pdu_buffers_reset();
