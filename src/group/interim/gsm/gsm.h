// Stand-in for the GSM module's header until the module lands: the two calls the group
// server makes, declared as the module publishes them.  Removed when the module is merged.
#pragma once

int gsm_push_cmd(const char *text, int interval_ms);
int gsm_login_state();
