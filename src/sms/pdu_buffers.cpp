/*
 * Defines the single shared PduBuffers and clears it bytewise.
 */
#include "sms/pdu_buffers.h"

#include <cstring>

PduBuffers pdu_buffers;

void pdu_buffers_reset() {
    std::memset(&pdu_buffers, 0, sizeof pdu_buffers);
}
