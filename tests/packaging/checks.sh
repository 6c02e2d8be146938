# shellcheck shell=bash
# What every packaging test shares (sourced): a work folder removed on exit, and a count of
# failed checks that end_checks turns into the exit status.
#
# A test that must do more on exit sets its own EXIT trap, which removes "$work" as well.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# fail MESSAGE...: one failed check; the test goes on with the next one.
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# end_checks: exits 1 when a check failed, else 0.
end_checks() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

# skip_without_debian_tools: a test of the Debian packages skips (exit 77) on a machine without
# dpkg-buildpackage.
skip_without_debian_tools() {
  if ! command -v dpkg-buildpackage >/dev/null; then
    echo "SKIP: the Debian tools are not installed"
    exit 77
  fi
}
