#!/usr/bin/env bash
# Installs what a fresh machine lacks, builds everything and runs every test.
#   scripts/test.sh            the default build
#   scripts/test.sh sanitize   the address and undefined-behaviour sanitizer build
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

scripts/install-deps.sh native

jobs="$(nproc)"
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
