// The simulated board's prompt files: made at build time by scripts/make-prompts.sh (spoken
// when the speech synthesiser is installed, tones otherwise) into the build's prompts folder,
// and copied from there into a root's usr/au/.
#pragma once

#include <string>

// The folder that holds usr/au/ as the build made it.
const char *sim_prompts_dir();
// Copies the prompts into `root_dir`/usr/au/ (replacing files of the same name).  False when
// the build's prompts are missing or cannot be copied.
bool sim_install_prompts(const std::string &root_dir);
