// Releasing what group mode made, for group_reset_for_tests.
#pragma once

void release_group_server();
void release_group_clients();
