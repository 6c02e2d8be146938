#!/usr/bin/env bash
# Makes the prompt files of the simulated board under ROOT/usr/au/: raw A-law samples,
# 8000 per second, one channel, as the board's audio device takes them.
#
#   scripts/make-prompts.sh [--tones] [--no-install] ROOT
#
#   default       spoken prompts from the speech synthesiser espeak-ng, converted with sox;
#                 the music on hold is a melody made with sox.  When either program is
#                 missing it is installed (scripts/install-deps.sh prompts) if this runs as
#                 root or with sudo; otherwise, or when installing fails, tones are made.
#   --tones       tone patterns made by this script alone (no other program than awk)
#   --no-install  never install anything
#
# Files: busy, not_found, login_fail, passwd, enter, wrong_pw, music (.au, and .zh_CN for the
# spoken ones), and digit/0 to digit/9 and digit/dot (.au, .en_US, .zh_CN).  Existing files
# are replaced.
set -euo pipefail

usage() {
  sed -n '2,16s/^# \{0,1\}//p' "$0"
}

tones=0
install=1
root=""
while [ "$#" -gt 0 ]; do
  case "$1" in
    --tones) tones=1 ;;
    --no-install) install=0 ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "make-prompts: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    *)
      if [ -n "$root" ]; then usage >&2; exit 2; fi
      root=$1
      ;;
  esac
  shift
done
if [ -z "$root" ]; then
  usage >&2
  exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
au="$root/usr/au"
mkdir -p "$au/digit"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- What each prompt says ----------------------------------------------------------------
declare -A english=(
  [busy]="The number you dialled is busy. Please try again later."
  [not_found]="The number you dialled does not exist."
  [login_fail]="This line is not registered with the voice over I P server."
  [passwd]="Please enter your password, then press the pound key."
  [enter]="Password accepted. Please dial the number."
  [wrong_pw]="Wrong password. Please try again."
)
declare -A chinese=(
  [busy]="您拨打的电话正忙，请稍后再拨。"
  [not_found]="您拨打的号码不存在。"
  [login_fail]="本线路没有注册到网络电话服务器。"
  [passwd]="请输入密码，并以井号键结束。"
  [enter]="密码正确，请拨号。"
  [wrong_pw]="密码错误，请重新输入。"
)
english_digits=(zero one two three four five six seven eight nine)
chinese_digits=(零 一 二 三 四 五 六 七 八 九)
english_dot="dot"
chinese_dot="点"

# ---- Tones: awk alone ---------------------------------------------------------------------
# tone_file OUT SPEC...: each SPEC is FREQ1[+FREQ2]:MS (a pause when FREQ1 is 0).  The samples
# are sums of sines, A-law encoded (G.711) here.
tone_file() {
  local out=$1
  shift
  LC_ALL=C awk -v spec="$*" '
    function bxor(a, b,   r, bit) {
      r = 0
      for (bit = 1; bit < 256; bit *= 2)
        if ((int(a / bit) % 2) != (int(b / bit) % 2)) r += bit
      return r
    }
    function alaw(sample,   mask, value, segment, limit, code) {
      value = int(sample / 8)             # 13 bits, rounded down as a shift would
      if (value * 8 > sample) value--
      if (value >= 0) mask = 213          # 0xD5
      else { mask = 85; value = -value - 1 }  # 0x55
      if (value > 4095) value = 4095
      segment = 0
      limit = 31
      while (value > limit) { segment++; limit = limit * 2 + 1 }
      if (segment < 2) code = segment * 16 + int(value / 2) % 16
      else code = segment * 16 + int(value / 2 ^ segment) % 16
      return bxor(code, mask)
    }
    BEGIN {
      pi = atan2(0, -1)
      n = split(spec, parts, " ")
      for (p = 1; p <= n; p++) {
        split(parts[p], piece, ":")
        split(piece[1], freq, "+")
        samples = piece[2] * 8
        for (i = 0; i < samples; i++) {
          s = 0
          if (freq[1] > 0) {
            s = 6000 * sin(2 * pi * freq[1] * i / 8000)
            if (freq[2] > 0) s += 6000 * sin(2 * pi * freq[2] * i / 8000)
          }
          printf "%c", alaw(s)
        }
        delete freq
      }
    }' > "$out"
}

make_tones() {
  tone_file "$au/busy.au" 480+620:500 0:500 480+620:500 0:500 480+620:500 0:500
  tone_file "$au/not_found.au" 950:330 1400:330 1800:330 0:1000
  tone_file "$au/login_fail.au" 400:400 0:200 400:400 0:600
  tone_file "$au/passwd.au" 1000:300 0:300
  tone_file "$au/enter.au" 800:150 0:50 1200:150 0:300
  tone_file "$au/wrong_pw.au" 1200:150 0:50 800:150 0:300
  tone_file "$au/music.au" 523:250 659:250 784:250 1047:250 784:250 659:250 523:500 0:250
  for name in busy not_found login_fail passwd enter wrong_pw; do
    cp "$au/$name.au" "$au/$name.zh_CN"
  done
  for digit in 0 1 2 3 4 5 6 7 8 9; do
    tone_file "$au/digit/$digit.au" "$((400 + 100 * digit)):300" 0:150
  done
  tone_file "$au/digit/dot.au" 300:100 0:250
  for name in 0 1 2 3 4 5 6 7 8 9 dot; do
    cp "$au/digit/$name.au" "$au/digit/$name.en_US"
    cp "$au/digit/$name.au" "$au/digit/$name.zh_CN"
  done
}

# ---- Speech: espeak-ng and sox ------------------------------------------------------------
# say OUT VOICE TEXT: the synthesiser's speech at 8000 Hz A-law, its silence trimmed at both
# ends, then a pause of 0.2 s.
say() {
  local out=$1 voice=$2 text=$3
  espeak-ng -v "$voice" -s 150 -w "$work/speech.wav" -- "$text"
  sox -R -q "$work/speech.wav" -r 8000 -c 1 -e a-law -t raw "$out" \
    silence 1 0.01 0.3% reverse silence 1 0.01 0.3% reverse pad 0 0.2 gain -n -3
}

# The music on hold: a plucked melody, note by note.
make_music() {
  local notes=(C4:0.3 E4:0.3 G4:0.3 C5:0.6 G4:0.3 E4:0.3 C4:0.9 -:0.3) parts=() i=0
  for note in "${notes[@]}"; do
    local part="$work/note$i.wav"
    if [ "${note%%:*}" = "-" ]; then
      sox -R -q -n -r 8000 -c 1 "$part" trim 0 "${note#*:}"
    else
      sox -R -q -n -r 8000 -c 1 "$part" synth "${note#*:}" pluck "${note%%:*}"
    fi
    parts+=("$part")
    i=$((i + 1))
  done
  sox -R -q "${parts[@]}" -r 8000 -c 1 -e a-law -t raw "$au/music.au" gain -n -6
}

make_speech() {
  for name in "${!english[@]}"; do
    say "$au/$name.au" en-us "${english[$name]}"
    say "$au/$name.zh_CN" cmn "${chinese[$name]}"
  done
  make_music
  for digit in 0 1 2 3 4 5 6 7 8 9; do
    say "$au/digit/$digit.au" en-us "${english_digits[$digit]}"
    cp "$au/digit/$digit.au" "$au/digit/$digit.en_US"
    say "$au/digit/$digit.zh_CN" cmn "${chinese_digits[$digit]}"
  done
  say "$au/digit/dot.au" en-us "$english_dot"
  cp "$au/digit/dot.au" "$au/digit/dot.en_US"
  say "$au/digit/dot.zh_CN" cmn "$chinese_dot"
}

have_speech() {
  command -v espeak-ng >/dev/null 2>&1 && command -v sox >/dev/null 2>&1
}

can_install() {
  [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1
}

if [ "$tones" -eq 0 ] && ! have_speech && [ "$install" -eq 1 ] && can_install; then
  echo "make-prompts: installing the speech synthesiser and sox"
  "$here/install-deps.sh" prompts || echo "make-prompts: installing failed; making tones" >&2
fi

if [ "$tones" -eq 0 ] && have_speech; then
  echo "make-prompts: spoken prompts under $au"
  make_speech
else
  echo "make-prompts: tone prompts under $au"
  make_tones
fi
