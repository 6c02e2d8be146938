// The simulated module's own answers: a table of command patterns, each answered from the
// module's state.  The first matching row answers; a pattern ending in '*' takes every
// command that begins with the rest.
#include <cstdlib>
#include <iterator>

#include "sim/sim_modem.h"

namespace {

using Answer = std::string (*)(SimModemState &state, const std::string &command);

// One row of the answer table. Plain pointers in both fields let the table be constexpr. The
// handlers share one signature, so those that need no state or no command leave that parameter
// unnamed.
struct AnswerRow {
    const char *pattern;
    Answer answer;
};

std::string lines(const std::vector<std::string> &text) {
    return SimModem::lines_text(text);
}

std::string ok(SimModemState &, const std::string &) {
    return lines({"OK"});
}

std::string error(SimModemState &, const std::string &) {
    return lines({"ERROR"});
}

std::string model(SimModemState &state, const std::string &) {
    return lines({state.model, "OK"});
}

std::string revision(SimModemState &state, const std::string &) {
    return lines({state.revision, "OK"});
}

std::string registration(SimModemState &state, const std::string &) {
    return lines({"+CREG: 0," + std::to_string(state.creg), "OK"});
}

std::string signal(SimModemState &state, const std::string &) {
    return lines({"+CSQ: " + std::to_string(state.rssi) + "," + std::to_string(state.ber), "OK"});
}

// Gives the number that "+CPAS" reports. The switch has no default, so a compiler that warns about
// unhandled enumerators points here when SimCall grows.
int call_status(const SimModemState &state) {
    switch (state.call) {
        case SimCall::INCOMING:
            return 3;
        case SimCall::OUTGOING:
            return state.dialing_cpas;
        case SimCall::ACTIVE:
            return 4;
        case SimCall::NONE:
            break;
    }
    return 0;
}

std::string activity(SimModemState &state, const std::string &) {
    return lines({"+CPAS: " + std::to_string(call_status(state)), "OK"});
}

std::string operator_list(SimModemState &state, const std::string &) {
    std::string list = "+COPS: ";
    for (const SimOperator &op : state.operators) {
        list += "(" + std::to_string(op.stat) + ",\"" + op.long_name + "\",\"" + op.short_name +
                "\",\"" + op.code + "\"),";
    }
    // Each operator has already left a comma behind it, so this comma makes the empty field before
    // the two ranges: a single operator gives (2,"Net One","NET1","00101"),,(0-4),(0-2).
    list += ",(0-4),(0-2)";
    return lines({list, "OK"});
}

std::string current_operator(SimModemState &state, const std::string &) {
    return lines({"+COPS: 0,0,\"" + state.current_operator + "\"", "OK"});
}

std::string sim_csmins(SimModemState &state, const std::string &) {
    // This and the next two handlers read the same sim_inserted flag, so a change of it shows in
    // all three queries at once; only the text around the digit differs.
    return lines({std::string("+CSMINS: 0,") + (state.sim_inserted ? "1" : "0"), "OK"});
}

std::string sim_esims(SimModemState &state, const std::string &) {
    return lines({std::string("+ESIMS: ") + (state.sim_inserted ? "1" : "0"), "OK"});
}

std::string sim_tsim(SimModemState &state, const std::string &) {
    return lines({std::string("%TSIM ") + (state.sim_inserted ? "1" : "0"), "OK"});
}

std::string dial(SimModemState &state, const std::string &command) {
    const bool registered = state.creg == 1 || state.creg == 5;
    // A refused dial leaves the state alone, so the call in progress keeps its number. Dialling
    // needs home (1) or roaming (5) registration.
    if (state.call != SimCall::NONE || !registered) return lines({"NO CARRIER"});
    state.call = SimCall::OUTGOING;
    // Skips "ATD" and stops before the semicolon: in "ATD5551;" it is at index 7, so 7 - 3 = 4
    // characters give "5551". Without a semicolon the length is npos - 3, which substr cuts to the
    // rest of the command.
    state.call_number = command.substr(3, command.find(';') - 3);
    return lines({"OK"});
}

std::string answer_call(SimModemState &state, const std::string &) {
    // Only a ringing call can be answered. A repeated ATA finds the call ACTIVE and gets "NO
    // CARRIER", while the call stays up.
    if (state.call != SimCall::INCOMING) return lines({"NO CARRIER"});
    state.call = SimCall::ACTIVE;
    return lines({"OK"});
}

// A key tone needs a call that is up.
std::string key_tone(SimModemState &state, const std::string &) {
    if (state.call != SimCall::ACTIVE) return lines({"+CME ERROR: 3"});
    return lines({"OK"});
}

std::string hang_up(SimModemState &state, const std::string &) {
    // Accepted in every call state, also when there is no call; call_number is left as it was.
    state.call = SimCall::NONE;
    return lines({"OK"});
}

std::string clir_set(SimModemState &state, const std::string &command) {
    // 8 is the length of "AT+CLIR=", which the table's pattern has already matched. atoi gives 0
    // when no digits follow.
    state.clir_mode = std::atoi(command.c_str() + 8);
    return lines({"OK"});
}

std::string clir_query(SimModemState &state, const std::string &) {
    return lines(
        {"+CLIR: " + std::to_string(state.clir_mode) + "," + std::to_string(state.clir_network),
         "OK"});
}

std::string band_set(SimModemState &state, const std::string &command) {
    const size_t open = command.find('"');
    const size_t close = command.rfind('"');
    // A single quote mark is found by both searches, so close equals open and the command is
    // refused before the length below could wrap around.
    if (open == std::string::npos || close <= open) return lines({"ERROR"});
    state.band = command.substr(open + 1, close - open - 1);
    return lines({"OK"});
}

// "AT+CCFC=0,<mode>[,\"<number>\"]": unconditional forwarding (reason 0) registered (mode 3)
// or erased (mode 4); the network refuses it while the module is not registered.
std::string call_forwarding(SimModemState &state, const std::string &command) {
    const bool registered = state.creg == 1 || state.creg == 5;
    if (!registered) return lines({"+CME ERROR: 30"});
    const std::string args = command.substr(8);
    // The size test protects args[2]: "0," passes the prefix test but holds no mode.
    if (args.rfind("0,", 0) != 0 || args.size() < 3) return lines({"ERROR"});
    const char mode = args[2];
    const size_t open = args.find('"');
    const size_t close = args.rfind('"');
    if (mode == '3') {
        // Registering needs a number of at least one character. For 0,3,"123" the quotes are at 4
        // and 8, so three characters from index 5 are stored; an empty pair of quotes has close ==
        // open + 1 and is refused.
        if (open == std::string::npos || close <= open + 1) return lines({"ERROR"});
        state.forward_number = args.substr(open + 1, close - open - 1);
    } else if (mode == '4') {
        state.forward_number.clear();
    } else {
        return lines({"ERROR"});
    }
    // Reached only after a registration or an erasure, so refused commands do not count. Erasing
    // when nothing was registered does.
    ++state.forward_changes;
    return lines({"OK"});
}

// Order matters: "AT*" would take every row above it if it came earlier, and "*" takes what does
// not begin with AT. Patterns without a star match whole commands, so "AT+CSQ=?" passes the signal
// row and gets the plain OK.
constexpr AnswerRow answer_table[] = {
    {"AT+CGMM", model},
    {"AT+CGMR", revision},
    {"AT+CREG?", registration},
    {"AT+CSQ", signal},
    {"AT+CPAS", activity},
    {"AT+COPS=?", operator_list},
    {"AT+COPS?", current_operator},
    {"AT+CSMINS?", sim_csmins},
    {"AT+ESIMS?", sim_esims},
    {"AT%TSIM", sim_tsim},
    {"AT+CLIR?", clir_query},
    {"AT+CLIR=*", clir_set},
    {"AT+CBAND=*", band_set},
    {"ATD*", dial},
    {"ATA", answer_call},
    {"ATH", hang_up},
    {"AT+VTS=*", key_tone},
    {"AT+CCFC=*", call_forwarding},
    {"AT*", ok},
    {"*", error},
};

}  // namespace

// Asking for an answer also carries the command out: the handlers get the live state, so
// "ATD5551;" starts an outgoing call here. A caller that only wants to look at the text must
// expect that change.
std::string SimModem::default_answer(const std::string &command) {
    for (const AnswerRow &row : answer_table)
        if (sim_pattern_matches(row.pattern, command)) return row.answer(state, command);
    return error(state, command);
}
