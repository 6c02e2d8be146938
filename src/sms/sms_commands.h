// The administrator's SMS commands: INFO (no password), RESET and REBOOT (ADMIN_PASSWORD).
#pragma once

// Sends the INFO reply (version, addresses, VoIP protocol and number, line status) to `sender`.
void sms_info_reply(const char *sender);
// "RESET" and a separator, then the password: restores the factory settings and reboots
// 2 seconds later.  Nothing happens (and nothing is answered) for a wrong password or when
// ADMIN_PASSWORD is absent or empty.
void sms_reset_command(const char *text);
// "REBOOT" and a separator, then the password: reboots.
void sms_reboot_command(const char *text);

// Drops a reboot that a RESET has scheduled (tests).
void sms_commands_reset_for_tests();
