#!/usr/bin/env bash
# Installs, with apt-get, what a fresh Debian 12 machine needs to build and test ata.
#
#   scripts/install-deps.sh [native]  the native build: tests, benchmarks, sanitizers, fuzzing
#   scripts/install-deps.sh armhf     the same, plus the board build: the armhf cross toolchain,
#                                     the armhf libraries the project links, and qemu to run it
#   scripts/install-deps.sh prompts   only what scripts/make-prompts.sh speaks with (also part
#                                     of the native build)
#
# Asks nothing and may be run any number of times: packages already installed are left alone,
# and when nothing is missing it changes nothing at all (not even the package lists) and needs
# no root.  Installing needs root, or sudo when it exists.  Every step says what it does; a
# step that fails stops the script with the step's name and exit code.
set -euo pipefail

usage() {
  sed -n '2,13s/^# \{0,1\}//p' "$0"
}

with_armhf=0
only_prompts=0
if [ "$#" -gt 1 ]; then
  usage >&2
  exit 2
fi
case "${1:-native}" in
  native) ;;
  armhf) with_armhf=1 ;;
  prompts) only_prompts=1 ;;
  -h | --help) usage; exit 0 ;;
  *) echo "install-deps: unknown build '$1'" >&2; usage >&2; exit 2 ;;
esac

native_arch=$(dpkg --print-architecture)

# Tools are named plainly; libraries carry the architecture they are for, so that an armhf
# copy never passes for the native one.
native_packages=(
  cmake make ninja-build gcc g++ pkg-config file git
  clang clang-format libclang-rt-dev
  # the fuzz targets' coverage (scripts/fuzz-coverage.sh): llvm-profdata-14, llvm-cov-14
  llvm-14
  googletest
  # the packaging tests: manual pages, the init script under BusyBox, shell checks
  groff-base busybox shellcheck
  "libsqlite3-dev:$native_arch"
  "libgtest-dev:$native_arch"
  "libgmock-dev:$native_arch"
  "libbenchmark-dev:$native_arch"
  # scripts/bench.sh: system calls, instruction counts, spandsp's DTMF receiver as reference
  strace valgrind "libspandsp-dev:$native_arch"
)
# The speech synthesiser and the converter that make the simulated board's prompts.
prompt_packages=(espeak-ng sox)
# The Debian packages (dpkg-buildpackage, debhelper, lintian) and the drawing of the state
# machines (Graphviz's dot), which their tests use.
debian_packages=(dpkg-dev debhelper lintian graphviz)
armhf_packages=(
  crossbuild-essential-armhf
  g++-arm-linux-gnueabihf
  binutils-arm-linux-gnueabihf
  qemu-user-static
  # the armhf runtime that the emulated programs load, as the board's image carries it
  libc6:armhf
  libstdc++6:armhf
  libgcc-s1:armhf
  libsqlite3-dev:armhf
  libgtest-dev:armhf
  libgmock-dev:armhf
  libbenchmark-dev:armhf
  # the board's Debian packages: the cross pkg-config that dpkg-buildpackage -aarmhf runs
  pkgconf:armhf
)

fail() {
  echo "install-deps: FAILED: $1" >&2
  exit 1
}

# step DESCRIPTION COMMAND...: prints the step, runs it, and stops with its name on failure.
step() {
  local what=$1
  shift
  echo "install-deps: $what"
  local rc=0
  "$@" || rc=$?
  if [ "$rc" -ne 0 ]; then
    fail "$what (exit $rc)"
  fi
}

is_installed() {
  dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^ii'
}

wanted=("${native_packages[@]}" "${prompt_packages[@]}" "${debian_packages[@]}")
if [ "$only_prompts" -eq 1 ]; then
  wanted=("${prompt_packages[@]}")
fi
add_armhf=0
if [ "$with_armhf" -eq 1 ]; then
  dpkg --print-foreign-architectures | grep -qx armhf || add_armhf=1
  wanted+=("${armhf_packages[@]}")
fi

missing=()
for package in "${wanted[@]}"; do
  is_installed "$package" || missing+=("$package")
done

if [ "$add_armhf" -eq 0 ] && [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: everything is installed already"
  exit 0
fi

# Something must change: that takes root.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    fail "must run as root (or with sudo) to install: ${missing[*]}"
  fi
fi

if [ "$add_armhf" -eq 1 ]; then
  step "adding the armhf architecture" "${as_root[@]}" dpkg --add-architecture armhf
fi

export DEBIAN_FRONTEND=noninteractive
echo "install-deps: missing: ${missing[*]}"
step "updating the package lists" "${as_root[@]}" apt-get update -q
step "installing ${#missing[@]} packages" "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"

# apt-get may succeed without installing what was asked (a held package): check the result.
still_missing=()
for package in "${missing[@]}"; do
  is_installed "$package" || still_missing+=("$package")
done
if [ "${#still_missing[@]}" -ne 0 ]; then
  fail "still not installed: ${still_missing[*]}"
fi
echo "install-deps: done"
