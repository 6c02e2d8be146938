// The status values that the daemon publishes in the configuration store (STATUS_LINE%d,
// GSM_STATUS, GSM_SIGNAL, GSM_SIM, GSM_CUR_OPER, the operator list, GSM_MODULE, WD_TIMER).
//
// A status write that fails (the store locked by another process past the short lock wait, or
// not writable at all) is not lost: the value is held, the latest one per key, and written
// once the store takes writes again: right after the next status write that succeeds, or by
// a retry on the loop (1 s after the failure, then 2, 4, 8 and every 16 s), one attempt per
// retry so that a locked store costs at most one lock wait at a time.  Nothing else waits for
// it.
//
// The daemon's own decisions read its status values with status_key_value: while a value is
// held the daemon goes by it, never by a read-back of the write that failed.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint64_t STATUS_RETRY_FIRST_MS = 1000;
constexpr uint64_t STATUS_RETRY_LONGEST_MS = 16000;

// Stores `value` under `key` (setsyscfg); on failure holds it for a later write.  setsyscfg's
// result.
int set_status_key(const char *key, const char *value);
// The value held for `key` while its write is pending, else the store's (getsyscfg).
const char *status_key_value(const char *key);
// The number of keys whose value waits to be written.
size_t status_keys_pending();
// Forgets the held values and the retry timer; for tests.
void status_keys_reset();
