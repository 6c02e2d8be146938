/*
 * Supplies a scenario as text and the settings its scenes start from. Scenes share one running
 * state: each call is hung up and followed by a wait before the next begins, and the last scene
 * empties the forwarding number, so a scene that needs forwarding must come before it.
 */
#include "sim_demo.h"

// The # lines inside the raw literal belong to the returned text. The literal has static storage,
// so the pointer stays valid and the caller frees nothing.
const char *sim_demo_script() {
    return R"(# The demonstration of ata-sim: start-up, a call each way, an SMS command, a star
# command read out.  The windows of the expectations are wide: the daemon's queue sends one
# command at a time, each with its pause, so a call's commands may wait a few seconds behind
# the module's periodic ones.
say Start-up: the module registers on the network, the agent logs the line in
expect registered within 30s
# The module's settings follow the registration, one by one, the operator list last.
expect gsm AT+COPS=? within 60s

say A GSM call, forwarded to the VoIP number 1000 and answered there
gsm ring +15550100
expect voip line 0 hd within 10s
expect voip line 0 1000 within 10s
wait 1s
voip answer 0
expect gsm ATA within 10s
wait 3s
voip hangup 0
expect voip line 0 hu within 5s
wait 2s

say A VoIP call, dialled out over GSM to 5550123
voip call 0 5550123
expect gsm ATD5550123; within 10s
wait 2s
gsm answer
expect voip line 0 hd within 10s
wait 3s
gsm hangup
expect voip line 0 hu within 5s
wait 2s

say An SMS asking for the gateway's INFO, answered by SMS
gsm sms +15550100 INFO
expect gsm "SMS to +15550100:*" within 15s
wait 1s

say A GSM caller dials the star command *01 and hears the gateway's address read out
# Without a VoIP number to forward to, the gateway answers and the caller dials.
store L1_FW_NUM_TO_VOIP ""
store LAN_PORT_DEV lo
gsm ring +15550100
expect gsm ATA within 10s
wait 1s
dsp keys 0 *01
# "127.0.0.1", digit by digit, in English: the caller's audio in the line's WAV file.
wait 8s
gsm hangup
expect voip line 0 hu within 5s
wait 1s
)";
}

ConfigSettings sim_demo_settings() {
    return {
        {"L1_FW_NUM_TO_VOIP", "1000"},
        {"ENDPOINT_TYPE", "SIP"},
        {"SIP_PHONE_NUMBER", "2000"},
        {"SIP_183", "1"},
    };
}
