/*
 * Picks one of two store keys by endpoint type; an absent type falls to the H323 key.
 */
#include "media/inband_dtmf.h"

#include <cstring>

#include "platform/config_store.h"

namespace {

// The whole string must match: "01" is not "1".
bool value_is(const char *key, const char *expected) {
    const char *value = getsyscfg(key);
    return value != nullptr && std::strcmp(value, expected) == 0;
}

}  // namespace

int inband_dtmf() {
    if (value_is(ENDPOINT_TYPE_KEY, ENDPOINT_TYPE_SIP))
        return value_is(INBAND_DTMF_KEY, "1") ? 1 : 0;
    return value_is(H323_INBAND_DTMF_KEY, "1") ? 1 : 0;
}
