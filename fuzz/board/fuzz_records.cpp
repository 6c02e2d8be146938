/*
 * Walks the input without copying it, so the caller's buffer must outlive the records.
 */
#include "fuzz_records.h"

bool FuzzRecords::next(FuzzRecord &record) {
    if (size_ < FUZZ_RECORD_HEAD) return false;
    const size_t length = static_cast<size_t>(data_[2]) << 8 | data_[3];
    record.kind = data_[0];
    record.argument = data_[1];
    record.data = data_ + FUZZ_RECORD_HEAD;
    // A length of 500 with 14 octets left gives 10, so size_ never wraps below.
    record.size = length < size_ - FUZZ_RECORD_HEAD ? length : size_ - FUZZ_RECORD_HEAD;
    data_ += FUZZ_RECORD_HEAD + record.size;
    size_ -= FUZZ_RECORD_HEAD + record.size;
    return true;
}
