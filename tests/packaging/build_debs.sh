#!/usr/bin/env bash
# Builds the Debian packages of the source tree with the Debian tools, as a packager would
# (dpkg-buildpackage -us -uc -b), from a copy of the tree, so that the tree itself stays as
# it is.  The packages, .changes and .buildinfo end up in OUT_DIR, the log in OUT_DIR/build.log.
#
#   build_debs.sh SOURCE_DIR OUT_DIR [ARCH]
#
# ARCH: the packages of another architecture, cross-built (armhf, the board's: dpkg-buildpackage
# -aarmhf, with the cross toolchain of scripts/install-deps.sh armhf).
# The build uses CMAKE_BUILD_PARALLEL_LEVEL jobs (default 4).  Exits 77 (skipped) when the
# Debian tools are not installed (scripts/install-deps.sh installs them).
set -uo pipefail

source_dir=$1 out=$2 arch=${3:-}
for tool in dpkg-buildpackage dh; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

rm -rf "$out"
mkdir -p "$out/src"
# The tree as it is checked out and edited, without build folders.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z -c -o --exclude-standard -- . ':!:build/*' |
    while IFS= read -r -d '' file; do [ -e "$file" ] || [ -L "$file" ] && printf '%s\0' "$file"; done |
    tar -c --null -T - -f -) | tar -x -C "$out/src" -f -
else
  tar -C "$source_dir" --exclude=./build -c -f - . | tar -x -C "$out/src" -f -
fi

options=(-us -uc -b "-j${CMAKE_BUILD_PARALLEL_LEVEL:-4}")
[ -z "$arch" ] || options+=("-a$arch")
echo "dpkg-buildpackage ${options[*]}"
if ! (cd "$out/src" && dpkg-buildpackage "${options[@]}") >"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log"
  echo "FAILED: dpkg-buildpackage (the whole log: $out/build.log)"
  exit 1
fi
rm -rf "$out/src"
(cd "$out" && ls -- *.deb)
