#!/usr/bin/env bash
# Runs scripts/make-prompts.sh into a fresh root and checks every file the prompt lookup needs.
#   make_prompts_test.sh SCRIPT tones|speech
# speech needs espeak-ng and sox; without them the test is skipped (exit 77).
set -euo pipefail
script=$1
mode=$2

if [ "$mode" = speech ] && ! { command -v espeak-ng && command -v sox; } >/dev/null 2>&1; then
  echo "espeak-ng or sox missing: skipped"
  exit 77
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
options=(--no-install)
[ "$mode" = tones ] && options+=(--tones)
"$script" "${options[@]}" "$root" >/dev/null

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

expect_prompt() {
  local file="$root/usr/au/$1"
  if [ ! -s "$file" ]; then
    fail "$1 missing or empty"
  elif [ "$(head -c 4 "$file" | tr -d '\0')" = "RIFF" ]; then
    fail "$1 is a WAV file, not raw samples"
  fi
}

for name in busy not_found login_fail passwd enter wrong_pw; do
  expect_prompt "$name.au"
  expect_prompt "$name.zh_CN"
done
expect_prompt music.au
for name in 0 1 2 3 4 5 6 7 8 9 dot; do
  for suffix in au en_US zh_CN; do
    expect_prompt "digit/$name.$suffix"
  done
done

if [ "$mode" = tones ]; then
  # Three busy cycles of half a second on, half a second off: 3 s of samples.
  size=$(stat -c %s "$root/usr/au/busy.au")
  [ "$size" -eq 24000 ] || fail "busy.au holds $size samples, not 24000"
else
  cmp -s "$root/usr/au/digit/1.au" "$root/usr/au/digit/1.zh_CN" &&
    fail "the Chinese digit prompt is the English one"
fi

# Made twice, the files are the same (nothing depends on the time or the run).
again=$(mktemp -d)
"$script" "${options[@]}" "$again" >/dev/null
diff -r "$root/usr/au" "$again/usr/au" >/dev/null || fail "a second run made other files"
rm -rf "$again"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "make-prompts ($mode): every prompt made"
