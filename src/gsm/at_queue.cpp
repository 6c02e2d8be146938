#include "gsm/at_queue.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "gsm/gsm_globals.h"
#include "gsm/serial_console.h"
#include "platform/log.h"

AtCommand *cmd_create(const char *text, int interval, const char *wait_msg) {
    if (text == nullptr) return nullptr;
    auto *cmd = static_cast<AtCommand *>(std::calloc(1, sizeof(AtCommand)));
    if (cmd != nullptr) {
        cmd->cmd = strdup(text);
        cmd->wait_msg = wait_msg != nullptr ? strdup(wait_msg) : nullptr;
        cmd->interval = interval < 0 ? AT_DEFAULT_PAUSE_MS : interval;
    }
    // calloc zeroed the record, so a half-built one can be destroyed: a failed strdup leaves a
    // null that free ignores. A null wait_msg counts as failure only when one was requested.
    if (cmd == nullptr || cmd->cmd == nullptr ||
        (wait_msg != nullptr && cmd->wait_msg == nullptr)) {
        ATA_LOG(1, "SYS ERROR: %m");
        cmd_destory(cmd);
        return nullptr;
    }
    return cmd;
}

void cmd_destory(AtCommand *cmd) {
    if (cmd == nullptr) return;
    std::free(cmd->cmd);
    std::free(cmd->wait_msg);
    std::free(cmd);
}

namespace {

int kind_index(AtKind kind) {
    return static_cast<int>(kind);
}

// The bound of each kind, and what the log line of a run of dropped ones calls them.
struct KindBound {
    int most;
    const char *waiting;  // "32 key tones wait"
    const char *dropped;  // "further keys dropped"
};

constexpr KindBound KIND_BOUNDS[AT_KIND_COUNT] = {
    {AT_OTHER_MAX, "commands", "commands"},
    {AT_CALL_MAX, "commands of the call", "commands"},
    {AT_KEY_TONES_MAX, "key tones", "keys"},
    {AT_HANG_UPS_MAX, "hang-ups", "hang-ups"},
    {1, "forwarding changes", "changes"},  // never refused: a change replaces the waiting one
    {AT_CONTROL_MAX, "commands of the control pipe", "lines"},
};

// A command beyond its kind's bound is dropped; the first of a run says so.
bool kind_fits(GsmModule *module, AtKind kind) {
    const int index = kind_index(kind);
    const KindBound &bound = KIND_BOUNDS[index];
    if (at_queue_count(module, kind) < bound.most) {
        module->dropping_of_kind[index] = false;
        return true;
    }
    if (!module->dropping_of_kind[index])
        ATA_LOG(2, "FAILED: %d %s wait for the module, further %s dropped", bound.most,
                bound.waiting, bound.dropped);
    module->dropping_of_kind[index] = true;
    return false;
}

int queue_command(AtKind kind, const char *text, int interval, const char *wait_msg) {
    GsmModule *module = gsm_current();
    if (text == nullptr || module == nullptr) return -1;
    if (!kind_fits(module, kind)) return -1;
    AtCommand *cmd = cmd_create(text, interval, wait_msg);
    if (cmd == nullptr) return -1;
    cmd->kind = kind;
    if (datalist_append(module->cmd_list, cmd) != 0) {
        ATA_LOG(1, "SYS ERROR: %m");
        cmd_destory(cmd);
        return -1;
    }
    return 0;
}

// Takes the command at `index` out of the queue and releases it.
void remove_command(GsmModule *module, int index, AtCommand *cmd) {
    datalist_remove(module->cmd_list, index);
    cmd_destory(cmd);
}

void replace_text(char **field, const char *text) {
    std::free(*field);
    *field = text != nullptr ? strdup(text) : nullptr;
}

// Writes the oldest command; the pause that follows it.
int write_next_command(GsmModule *module) {
    void *data = nullptr;
    if (datalist_getdata(module->cmd_list, 0, &data) != 0) return AT_DEFAULT_PAUSE_MS;
    auto *cmd = static_cast<AtCommand *>(data);
    gsm_write(cmd->cmd);
    if (cmd->wait_msg != nullptr) {
        replace_text(&module->wait_msg, cmd->wait_msg);
        replace_text(&module->wait_cmd, cmd->cmd);
        start_timer(module->wait_timer, 1);
    }
    const int pause = cmd->interval;
    remove_command(module, 0, cmd);
    return pause;
}

}  // namespace

int gsm_push_cmd(const char *text, int interval_ms) {
    return queue_command(AtKind::OTHER, text, interval_ms, nullptr);
}

int gsm_push_cmd2(const char *text, int interval_ms, const char *wait_msg) {
    return queue_command(AtKind::OTHER, text, interval_ms, wait_msg);
}

int gsm_push_cmd_kind(AtKind kind, const char *text, int interval_ms) {
    return queue_command(kind, text, interval_ms, nullptr);
}

int gsm_replace_cmd_kind(AtKind kind, const char *text, int interval_ms) {
    GsmModule *module = gsm_current();
    if (text == nullptr || module == nullptr) return -1;
    for (datanode *node = datalist_first(module->cmd_list); node != nullptr;
         node = datalist_next(node)) {
        auto *cmd = static_cast<AtCommand *>(datalist_itdata(node));
        if (cmd->kind != kind) continue;
        char *copy = strdup(text);
        if (copy == nullptr) {
            ATA_LOG(1, "SYS ERROR: %m");
            return -1;
        }
        std::free(cmd->cmd);
        cmd->cmd = copy;
        cmd->interval = interval_ms < 0 ? AT_DEFAULT_PAUSE_MS : interval_ms;
        return 0;
    }
    return gsm_push_cmd_kind(kind, text, interval_ms);
}

bool gsm_hang_up_pending() {
    const GsmModule *module = gsm_current();
    return module != nullptr && at_queue_count(module, AtKind::HANG_UP) > 0;
}

void gsm_drop_cmds_of_kind(AtKind kind) {
    GsmModule *module = gsm_current();
    if (module == nullptr) return;
    int index = 0;
    void *data = nullptr;
    while (datalist_getdata(module->cmd_list, index, &data) == 0) {
        auto *cmd = static_cast<AtCommand *>(data);
        if (cmd->kind != kind)
            ++index;
        else
            remove_command(module, index, cmd);
    }
    module->dropping_of_kind[kind_index(kind)] = false;
}

void gsm_drop_call_commands() {
    gsm_drop_cmds_of_kind(AtKind::CALL);
    gsm_drop_cmds_of_kind(AtKind::KEY_TONE);
}

int gsm_queue_length() {
    GsmModule *module = gsm_current();
    return module != nullptr ? datalist_size(module->cmd_list) : 0;
}

void gsm_send_cmd(void *context) {
    auto *module = static_cast<GsmModule *>(context);
    stop_timer(module->send_timer);
    int delay = AT_DEFAULT_PAUSE_MS;
    // During a wait the step only rearms itself at 1000 ms, so the next command goes out at a
    // later step, not the moment the wait ends.
    if (module->wait_msg == nullptr) delay = write_next_command(module);
    set_timer_interval(module->send_timer, static_cast<uint64_t>(delay));
    start_timer(module->send_timer, 1);
}

void release_wait_msg(GsmModule *module) {
    replace_text(&module->wait_msg, nullptr);
    replace_text(&module->wait_cmd, nullptr);
    // The resend count is lost here too, which is why sms_send_failed saves it before the call and
    // restores it afterwards.
    module->retry = 0;
    module->echoed = 0;
    stop_timer(module->wait_timer);
}

void cmd_no_response(void *context) {
    auto *module = static_cast<GsmModule *>(context);
    stop_timer(module->wait_timer);
    // Only an unanswered SMS send is reported as failed; other waits just end. The test must come
    // before wait_msg is cleared below.
    if (module->wait_msg != nullptr &&
        strncasecmp(module->wait_msg, AT_CMGS_PREFIX, std::strlen(AT_CMGS_PREFIX)) == 0) {
        gsm_report_sms_sending_state(1);
        module->retry = 0;
        module->echoed = 0;
    }
    replace_text(&module->wait_msg, nullptr);
}

void at_queue_clear(GsmModule *module) {
    for (datanode *node = datalist_first(module->cmd_list); node != nullptr;
         node = datalist_next(node))
        cmd_destory(static_cast<AtCommand *>(datalist_itdata(node)));
    datalist_free(module->cmd_list);
    for (bool &dropping : module->dropping_of_kind) dropping = false;
}

int at_queue_count(const GsmModule *module, AtKind kind) {
    int count = 0;
    for (datanode *node = datalist_first(module->cmd_list); node != nullptr;
         node = datalist_next(node))
        if (static_cast<AtCommand *>(datalist_itdata(node))->kind == kind) ++count;
    return count;
}

bool at_queue_holds(const GsmModule *module, const char *text) {
    for (datanode *node = datalist_first(module->cmd_list); node != nullptr;
         node = datalist_next(node))
        if (std::strcmp(static_cast<AtCommand *>(datalist_itdata(node))->cmd, text) == 0)
            return true;
    return false;
}
