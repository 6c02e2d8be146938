# shellcheck shell=bash
# The board tree that the install lays out and the Debian packages carry (sourced by the
# tests).  Each listing has one line per entry, sorted by path: "d PATH" for a folder, "MODE
# PATH" for a file (MODE as ls shows it).  The prompt files under usr/share/ata-sim/au are
# left out of the listings (tree_layout drops them); the tests compare them with the build's.

# The folders above the files: every parent of every path read on standard input.
with_folders() {
  awk '{ print; path = $2
         while (sub("/[^/]*$", "", path)) if (!(path in seen)) { seen[path] = 1; print "d " path } }' |
    sort -u -k2
}

# layout_ata: the package ata, without the documentation that the Debian tools add.
layout_ata() {
  printf '%s\n' "-rw-r--r-- etc/default/ata" "-rwxr-xr-x etc/init.d/ata" \
    "-rw-r--r-- etc/syscfg/defaults" "-rw-r--r-- lib/systemd/system/ata.service" \
    "-rwxr-xr-x usr/bin/syscfg" "-rwxr-xr-x usr/bin/ata-tool" "-rwxr-xr-x usr/sbin/ata" \
    "-rw-r--r-- usr/share/man/man8/ata.8.gz" "-rw-r--r-- usr/share/man/man1/syscfg.1.gz" \
    "-rw-r--r-- usr/share/man/man1/ata-tool.1.gz"
}

# layout_sim: the package ata-sim, the same way.
layout_sim() {
  printf '%s\n' "-rwxr-xr-x usr/bin/ata-sim" "-rwxr-xr-x usr/bin/sim-board" \
    "d usr/share/ata-sim/au" \
    "-rw-r--r-- usr/share/man/man1/ata-sim.1.gz" "-rw-r--r-- usr/share/man/man1/sim-board.1.gz"
}

# layout_doc PACKAGE: what the Debian tools add to each package.
layout_doc() {
  printf '%s\n' "-rw-r--r-- usr/share/doc/$1/changelog.gz" "-rw-r--r-- usr/share/doc/$1/copyright"
}

# expected_layout HAS_ATA HAS_SIM: the tree of `cmake --install`.  HAS_ATA and HAS_SIM are 1
# when the build has the daemon and the simulator.
expected_layout() {
  local has_ata=$1 has_sim=$2
  {
    layout_ata | if [ "$has_ata" = 1 ]; then cat; else grep -v ' usr/sbin/ata$'; fi
    if [ "$has_sim" = 1 ]; then layout_sim; fi
  } | with_folders
}

# expected_package ata|ata-sim: the files of that package.
expected_package() {
  { if [ "$1" = ata ]; then layout_ata; else layout_sim; fi; layout_doc "$1"; } | with_folders
}

# tree_layout DIR: the entries under DIR in the same form.
tree_layout() {
  (cd "$1" && find . -mindepth 1 -printf '%y %M %P\n') |
    awk '$1 == "d" { print "d " $3; next } { print $2 " " $3 }' |
    grep -v ' usr/share/ata-sim/au/' | sort -k2
}
