#!/usr/bin/env bash
# The manual pages: each one's title names its file's program and section, groff renders it
# without a single warning, and it names every option and command that its program's --help
# lists (and, for a program with commands, every option of each command's --help).
#
#   man_pages_test.sh MAN_DIR [PAGE=PROGRAM]...
#
# PAGE is a file of MAN_DIR ("ata.8"); PROGRAM its built program, or empty when the build has
# none.  ATA_TEST_EMULATOR, when set, is the command that runs the build's programs.  Exits
# 77 (skipped) when groff is not installed.
set -uo pipefail

man_dir=$1
shift
if ! command -v groff >/dev/null; then
  echo "SKIP: groff is not installed"
  exit 77
fi
read -r -a emulator <<<"${ATA_TEST_EMULATOR:-}"
# shellcheck source=tests/packaging/checks.sh
source "$(dirname "$0")/checks.sh"

# The words a --help text promises: every --option, and the first word of each line indented
# by two blanks (a command, or an option).
help_words() {
  grep -o -- '--[a-z][a-z-]*' "$1"
  sed -n 's/^  \([a-z][a-z-]*\).*/\1/p' "$1"
}

# check_help PAGE_TEXT HELP_FILE WHAT: every word of the help is in the page.
check_help() {
  local word
  for word in $(help_words "$2" | sort -u); do
    grep -q -w -e "$word" "$1" || fail "$3 lists '$word', which the page does not name"
  done
}

check_page() {
  local page=$1 program=$2 file="$man_dir/$1"
  local name=${page%.*} section=${page##*.}
  echo "$page"
  local title
  title=$(sed -n 's/^\.TH \([^ ]*\) \([^ ]*\).*/\1 \2/p' "$file")
  [ "$title" = "${name^^} $section" ] || fail "$page: title '$title', not '${name^^} $section'"

  groff -man -Tutf8 -ww -z "$file" 2>"$work/warnings"
  if [ -s "$work/warnings" ]; then
    fail "$page: groff warns:"
    cat "$work/warnings"
  fi

  [ -n "$program" ] || return 0
  groff -man -Tascii -P-cbou "$file" 2>/dev/null >"$work/text"
  "${emulator[@]}" "$program" --help >"$work/help" 2>&1 || fail "$program --help failed"
  check_help "$work/text" "$work/help" "$name --help"
  # A program with commands: each command's own --help.
  if grep -q '^commands:' "$work/help"; then
    local command
    # shellcheck disable=SC2013  # one command name per line, no blanks in them
    for command in $(sed -n '/^commands:/,$s/^  \([a-z][a-z-]*\).*/\1/p' "$work/help"); do
      "${emulator[@]}" "$program" "$command" --help >"$work/command_help" 2>&1 ||
        fail "$program $command --help failed"
      check_help "$work/text" "$work/command_help" "$name $command --help"
    done
  fi
}

for pair in "$@"; do
  check_page "${pair%%=*}" "${pair#*=}"
done

end_checks
