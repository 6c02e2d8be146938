# shellcheck shell=bash
# The board tree that the install lays out and the .deb carries (sourced by the tests).
#
# expected_layout HAS_ATA HAS_SIM: one line per entry, sorted by path: "d PATH" for a folder,
# "MODE PATH" for a file (MODE as ls shows it).  HAS_ATA and HAS_SIM are 1 when the build
# has the daemon and the simulator.
expected_layout() {
  local has_ata=$1 has_sim=$2
  {
    printf '%s\n' "d etc" "d etc/init.d" "-rwxr-xr-x etc/init.d/ata" "d etc/syscfg" \
      "d lib" "d lib/systemd" "d lib/systemd/system" "-rw-r--r-- lib/systemd/system/ata.service" \
      "d usr" "d usr/bin" "-rwxr-xr-x usr/bin/syscfg" "-rwxr-xr-x usr/bin/ata-tool" \
      "d usr/share" "d usr/share/man" "d usr/share/man/man1" "d usr/share/man/man8" \
      "-rw-r--r-- usr/share/man/man8/ata.8.gz" "-rw-r--r-- usr/share/man/man1/syscfg.1.gz" \
      "-rw-r--r-- usr/share/man/man1/ata-tool.1.gz"
    if [ "$has_ata" = 1 ]; then
      printf '%s\n' "d usr/sbin" "-rwxr-xr-x usr/sbin/ata"
    fi
    if [ "$has_sim" = 1 ]; then
      printf '%s\n' "-rwxr-xr-x usr/bin/ata-sim" "-rw-r--r-- usr/share/man/man1/ata-sim.1.gz"
    fi
  } | sort -k2
}

# tree_layout DIR: the entries under DIR in the same form.
tree_layout() {
  (cd "$1" && find . -mindepth 1 -printf '%y %M %P\n') |
    awk '$1 == "d" { print "d " $3; next } { print $2 " " $3 }' | sort -k2
}
