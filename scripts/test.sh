#!/usr/bin/env bash
# Installs what a fresh machine lacks, builds everything and runs every test.
#   scripts/test.sh [-j N]            the default build
#   scripts/test.sh [-j N] sanitize   the address and undefined-behaviour sanitizer build
# The build and the tests use N jobs: -j N, else CMAKE_BUILD_PARALLEL_LEVEL, else one per
# processor.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
if [ "${1:-}" = "-j" ] && [ "$#" -ge 2 ]; then
  jobs=$2
  shift 2
fi
preset="${1:-default}"
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"

scripts/install-deps.sh native

cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
