// Hexadecimal text of PDUs.
#pragma once

#include <cstdint>

// The value of the text `first` `second` read as a hexadecimal number: two digits make one
// octet, a `second` that is not a hexadecimal digit (a terminator included) leaves the value
// of `first` alone, and a `first` that is not one gives 0.
uint8_t hex_pair(char first, char second);

// Writes the PDU in `pdupacket` as upper-case hexadecimal, two digits per octet, into `dst`
// (`size` characters, terminator included); returns the number of digits written.  A PDU
// that does not fit is cut at a whole octet.
int pdu_packet_to_hex(char *dst, int size);
