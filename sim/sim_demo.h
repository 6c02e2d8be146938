// The demonstration ata-sim runs without a script, and the settings of the simulated board.
#pragma once

#include "platform/config_defaults.h"

// The built-in script (the format of sim_script.h).
const char *sim_demo_script();

// The factory settings a fresh simulated root gets: GSM callers are forwarded to the VoIP
// number 1000, the gateway speaks SIP as number 2000, and a VoIP call is answered once the
// GSM party has.
ConfigSettings sim_demo_settings();
