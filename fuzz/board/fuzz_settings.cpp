/*
 * Expands fuzz input octets into a list of key and value settings and a modem state. Both
 * functions keep no state between calls, so the same octets give the same result. Every octet
 * value is valid, since bits are masked.
 */
#include "fuzz_settings.h"

#include <string>

FuzzSettings fuzz_call_settings(uint8_t profile, uint8_t more) {
    FuzzSettings settings = {{"ADMIN_PASSWORD", "admin"}, {"GSM_NUMBER", "5550100"}};
    auto add = [&settings](const char *key, const char *value) {
        settings.push_back({key, value});
    };
    if ((profile & 0x01) != 0) add("L1_FW_NUM_TO_VOIP", "1000");
    if ((profile & 0x02) != 0) {
        add("L1_FW2VOIP_AUTH_MODE", "PASSWD_TRUSTLIST");
        add("L1_FW_TO_VOIP_PASSWD", "1234");
        add("L1_PSTN_TRUST_NUM_1", "5557777");
    }
    if ((profile & 0x04) != 0) add("L1_FW_NUM_TO_PSTN", "5550123");
    if ((profile & 0x08) != 0) {
        add("L1_FW2PSTN_AUTH_MODE", "PASSWD_TRUSTLIST");
        add("L1_FW_TO_PSTN_PASSWD", "4321");
        add("L1_VOIP_TRUST_NUM_1", "3001");
    }
    // Bit 5 wins over bit 4: 0x10 relays, while 0x20 and 0x30 both dial, so SMS_MODE is added at
    // most once.
    if ((profile & 0x30) == 0x10) {
        add("SMS_MODE", "RELAY");
        add("SMS_FW_NUM", "2000");
    } else if ((profile & 0x20) != 0) {
        add("SMS_MODE", "DIAL");
        add("SMS_DIAL_ENABLE", "1");
    }
    if ((profile & 0x40) != 0) {
        add("ENDPOINT_TYPE", "H323");
        add("H323_CID_FW", "1");
        add("H323_PHONE_NUM", "2000");
    } else {
        add("ENDPOINT_TYPE", "SIP");
        add("SIP_PHONE_NUMBER", "2000");
        add("SIP_CID_FW_MODE", "1");
        add("SIP_183", "1");
    }
    if ((profile & 0x80) != 0) add("GROUP_MODE", "SVR");
    // Pushed directly because add takes C strings and to_string returns a std::string; more = 0x07
    // gives "3".
    settings.push_back({"PSTN_FW_FAIL", std::to_string(more & 0x03)});
    if ((more & 0x04) != 0) add("NO_CARRIER_REBOOT", "1");
    if ((more & 0x08) != 0) add("L1_DISABLE_IN", "1");
    if ((more & 0x10) != 0) add("L1_DISABLE_OUT", "1");
    if ((more & 0x20) != 0) add("CALLER_ANONYMOUS", "1");
    if ((more & 0x40) != 0) add("LED_BLINKING", "1");
    if ((more & 0x80) != 0) add("LANG", "zh_CN");
    return settings;
}

SimModemState fuzz_module_setup(uint8_t module) {
    static constexpr const char *MODELS[] = {"SIMCOM_S100", "+CGMM: MTK_6261", "GTM900B", "XYZ_1"};
    SimModemState state;
    // The mask keeps the index within the four entries: module 0x0E picks index 2, "GTM900B",
    // without a card and with creg 5.
    state.model = MODELS[module & 0x03];
    // Inverted, so a zero octet leaves the card in.
    state.sim_inserted = (module & 0x04) == 0;
    if ((module & 0x08) != 0) state.creg = 5;
    return state;
}
