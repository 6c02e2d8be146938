// The trusted-number lists of a line.
#include <cstdlib>
#include <cstring>

#include "channel/admission.h"
#include "platform/config_store.h"
#include "platform/log.h"

namespace {

// L%d_<kind>_TRUST_NUM_1 to _15 of the line.
void load_list(FxoChannel *channel, const char *kind, char *(&list)[TRUST_LIST_SIZE]) {
    for (int n = 1; n <= TRUST_LIST_SIZE; ++n) {
        const char *number = get_syscfg("L%d_%s_TRUST_NUM_%d", channel->line + 1, kind, n);
        // An absent or empty key leaves its slot as it was, so the list can have gaps and never
        // gains an empty number.
        if (number == nullptr || *number == '\0') continue;
        // Frees the entry of an earlier load before the slot is overwritten; on a null slot this
        // does nothing.
        std::free(list[n - 1]);
        list[n - 1] = strdup(number);
        if (list[n - 1] == nullptr) {
            ATA_LOG(1, "SYS ERROR: %m");
            continue;
        }
        ATA_LOG(4, "channel%d trust num %s", channel->line, list[n - 1]);
    }
}

// Numbers must match character for character, so "+123" and "123" differ. Null slots are skipped.
int list_has(char *const (&list)[TRUST_LIST_SIZE], const char *number) {
    for (const char *trusted : list)
        if (trusted != nullptr && std::strcmp(trusted, number) == 0) return 1;
    return 0;
}

void free_list(char *(&list)[TRUST_LIST_SIZE]) {
    for (char *&number : list) {
        std::free(number);
        // Nulling the slot lets a later release or load free it again without harm.
        number = nullptr;
    }
}

}  // namespace

void pstn_trust_list_init(FxoChannel *channel) {
    load_list(channel, "PSTN", channel->pstn_trust);
}

void voip_trust_list_init(FxoChannel *channel) {
    load_list(channel, "VOIP", channel->voip_trust);
}

int pstn_trust_list_cmp(const FxoChannel *channel) {
    // A null caller id gives 0 before strcmp could see it.
    return channel->caller_id != nullptr && list_has(channel->pstn_trust, channel->caller_id);
}

int voip_trust_list_cmp(const FxoChannel *channel) {
    // A caller whose number was never reported compares as the empty text: never trusted.
    return list_has(channel->voip_trust, channel->voip_caller_id);
}

void trust_lists_release(FxoChannel *channel) {
    free_list(channel->pstn_trust);
    free_list(channel->voip_trust);
}
