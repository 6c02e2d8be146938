// The JSON object of "ata-tool status --json": the same values as the text, null where a
// value is not known.
#include <cstdio>

#include "json_text.h"
#include "status_report.h"

namespace {

// Writes the members of one object, a comma before every member but the first.
class Members {
  public:
    // The stream is borrowed: it is neither closed nor flushed here.
    explicit Members(FILE *out) : out_(out) {}
    // Writes the name and colon only, so the caller must write exactly one value before the next
    // key. This is how nested objects and arrays are added.
    void key(const char *name) {
        std::fputs(first_ ? "" : ",", out_);
        first_ = false;
        print_json_string(out_, name);
        std::fputc(':', out_);
    }
    void text(const char *name, const std::optional<std::string> &value) {
        key(name);
        // Tests presence, not content: an empty string is printed as a string and only an unset
        // value as null.
        if (value)
            print_json_string(out_, value->c_str());
        else
            std::fputs("null", out_);
    }
    void number(const char *name, const std::optional<int> &value) {
        key(name);
        if (value)
            std::fprintf(out_, "%d", *value);
        else
            std::fputs("null", out_);
    }
    void flag(const char *name, const std::optional<bool> &value) {
        key(name);
        // Presence is tested first, so an unset flag is not dereferenced and a known false stays
        // apart from null.
        std::fputs(!value ? "null" : *value ? "true" : "false", out_);
    }

  private:
    FILE *out_;
    // Belongs to one object, so each nested object needs a Members of its own.
    bool first_ = true;
};

void print_lines(FILE *out, const StatusReport &r) {
    std::fputc('[', out);
    for (size_t i = 0; i < r.lines.size(); ++i) {
        const LineReport &line = r.lines[i];
        // The comma goes before each object but the first: two lines give [{...},{...}] and no
        // lines give [].
        std::fputs(i == 0 ? "{" : ",{", out);
        Members m(out);
        m.number("line", line.line);
        m.text("login", line.login);
        m.flag("off_hook", line.off_hook);
        m.flag("agent_off_hook", line.agent_off_hook);
        m.text("state", line.state);
        m.flag("ringing", line.ringing);
        std::fputc('}', out);
    }
    std::fputc(']', out);
}

void print_gsm(FILE *out, const StatusReport &r) {
    std::fputc('{', out);
    Members m(out);
    m.text("state", r.gsm_state);
    m.text("registration", r.registration);
    m.text("signal", r.signal);
    m.text("operator", r.oper);
    m.text("sim", r.sim);
    m.text("model", r.model);
    m.number("at_queue", r.queue);
    std::fputc('}', out);
}

void print_links(FILE *out, const StatusReport &r) {
    std::fputs("{\"group\":{", out);
    Members group(out);
    group.text("configured", r.group_configured);
    group.text("mode", r.group_mode);
    group.number("members", r.group_members);
    group.text("forwarded_to", r.group_forwarded);
    group.text("server", r.group_server);
    // Closes the group object and opens its sibling. Writing on through the group's Members would
    // put a comma right after the new brace.
    std::fputs("},\"sms\":{", out);
    Members sms(out);
    sms.text("configured", r.sms_configured);
    sms.text("server", r.sms_server);
    sms.number("sends", r.sms_sends);
    sms.flag("busy", r.sms_busy);
    // Closes sms and then the links object opened at the top.
    std::fputs("}}", out);
}

}  // namespace

void print_status_json(FILE *out, const StatusReport &r) {
    std::fputc('{', out);
    Members top(out);
    top.text("root", r.root);
    top.key("daemon");
    std::fputc('{', out);
    Members daemon(out);
    daemon.flag("running", r.running);
    // The pid is a plain int that is 0 when unknown, so the file's presence decides between a
    // number and null.
    daemon.number("pid", r.file_found ? std::optional<int>(r.pid) : std::nullopt);
    std::fputc('}', out);
    top.key("lines");
    print_lines(out, r);
    top.key("gsm");
    print_gsm(out, r);
    // The outer Members stays in use across the nested values, so its commas carry on correctly.
    top.key("links");
    print_links(out, r);
    top.text("watchdog", r.watchdog);
    std::fputs("}\n", out);
}
