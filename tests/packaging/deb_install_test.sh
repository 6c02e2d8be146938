#!/usr/bin/env bash
# The package ata installed into a scratch root by dpkg, its maintainer scripts run there
# (dpkg --root with scripts outside a chroot: DPKG_ROOT names the root): the systemd unit is
# enabled on install and stays so on upgrade, the files are there, and a purge removes the
# files and the unit's links.  The scripts' start, restart and stop of the service (which a
# scratch root cannot run) are checked in their text, as debhelper wrote them.
#
#   deb_install_test.sh DEBS_DIR VERSION
set -uo pipefail

debs=$1 version=$2
# shellcheck source=tests/packaging/checks.sh
source "$(dirname "$0")/checks.sh"
skip_without_debian_tools
deb="$debs/ata_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { fail "no $deb"; end_checks; }

root="$work/root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
# The scratch root has no libraries: the dependencies are the host's business.
in_root() {
  dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null "$@" \
    >"$work/dpkg.log" 2>&1
}
wants="$root/etc/systemd/system/multi-user.target.wants/ata.service"

echo "install"
in_root -i "$deb" || { cat "$work/dpkg.log"; fail "dpkg -i"; }
for file in usr/sbin/ata etc/init.d/ata etc/default/ata etc/syscfg/defaults \
  lib/systemd/system/ata.service; do
  [ -e "$root/$file" ] || fail "installed without $file"
done
[ "$(readlink "$wants")" = /lib/systemd/system/ata.service ] ||
  fail "the unit is not enabled (multi-user.target.wants/ata.service: '$(readlink "$wants")')"
dpkg --root="$root" -s ata 2>/dev/null | grep -qx 'Status: install ok installed' ||
  fail "ata is not installed and configured"

echo "upgrade (the same version again)"
in_root -i "$deb" || { cat "$work/dpkg.log"; fail "dpkg -i over itself"; }
[ -L "$wants" ] || fail "the upgrade left the unit disabled"

echo "purge"
in_root --purge ata || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
[ -e "$root/usr/sbin/ata" ] && fail "purge left usr/sbin/ata"
[ -e "$root/etc/syscfg/defaults" ] && fail "purge left the conffile etc/syscfg/defaults"
[ -L "$wants" ] && fail "purge left the unit's link"

echo "what the maintainer scripts do on a running system"
dpkg-deb -e "$deb" "$work/control"
# expect_in SCRIPT PATTERN WHAT
expect_in() {
  grep -q -e "$2" "$work/control/$1" || fail "$1 does not $3"
}
expect_in postinst "deb-systemd-helper enable 'ata.service'" "enable the unit"
expect_in postinst "_dh_action=start" "start the service on install"
expect_in postinst "_dh_action=restart" "restart it on upgrade"
expect_in postinst "deb-systemd-invoke \$_dh_action 'ata.service'" "start it through systemd"
expect_in postinst "update-rc.d ata defaults" "register the init script"
expect_in postinst "invoke-rc.d --skip-systemd-native ata \$_dh_action" "start it without systemd"
expect_in prerm "deb-systemd-invoke stop 'ata.service'" "stop the service on removal"
expect_in prerm "invoke-rc.d --skip-systemd-native ata stop" "stop it without systemd"
expect_in postrm "update-rc.d ata remove" "unregister the init script on purge"
expect_in postrm "deb-systemd-helper purge 'ata.service'" "forget the unit on purge"

end_checks
