// The records of a fuzz input that holds several: each is a kind octet, an argument octet, a
// length of two octets (most significant first; cut to what is left of the input) and that
// many octets of data.  An input that ends inside a record's head ends there.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t FUZZ_RECORD_HEAD = 4;

struct FuzzRecord {
    uint8_t kind;
    uint8_t argument;
    const uint8_t *data;
    size_t size;
};

class FuzzRecords {
  public:
    FuzzRecords(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    // The next record, or false at the end of the input.
    bool next(FuzzRecord &record);

  private:
    const uint8_t *data_;
    size_t size_;
};
