// The simulated board's prompt files: made at build time by scripts/make-prompts.sh (spoken
// when the speech synthesiser is installed, tones otherwise) into prompts/usr/au of the build
// folder, installed with ata-sim as usr/share/ata-sim/au, and copied from there into a root's
// usr/au/.
//
// The folder is found from the running program's own folder, never from a path of the
// machine that built it, so an installed or unpacked tree works where it lies:
//   1. $ATA_SIM_PROMPTS, when set (a folder that holds busy.au, digit/, ...);
//   2. ../share/ata-sim/au beside the program's folder (an installed tree: usr/bin/ata-sim);
//   3. prompts/usr/au in the program's folder or up to three folders above it (the build
//      folder: build/sim/ata-sim, build/tests/sim/..., build/bench/daemon/...).
#pragma once

#include <string>
#include <vector>

// The folder of the running program (from /proc/self/exe); empty when it cannot be read.
std::string sim_program_dir();
// The folders looked at for the prompts, in order.
std::vector<std::string> sim_prompt_candidates();
// The first of them that holds the prompts, or empty.
std::string sim_prompts_dir();
// Copies the prompts into `root_dir`/usr/au/ (replacing files of the same name).  False with
// `error` saying why (no prompts found, and where it looked; a failed copy).
bool sim_install_prompts(const std::string &root_dir, std::string &error);
