#!/usr/bin/env bash
# Writes layer3_fixtures.inc: MPEG audio Layer III files made by a real encoder (lame, Debian
# package lame) from generated signals, as byte arrays for the Layer-III decoder tests. The
# signal formulas here are repeated in layer3_frame_decoder_test.cpp, which compares the decoded
# sound against them after the encoder's delay.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - <<'PY'
import math, struct
def raw(name, rate, seconds, channels):
    n = int(rate * seconds)
    with open(name, 'wb') as f:
        for i in range(n):
            for c in range(channels):
                f.write(struct.pack('<h', channels_fn[name](i, c, rate)))
def sine(freq, amp):
    return lambda i, rate: int(round(amp * 32767 * math.sin(2 * math.pi * freq * i / rate)))
channels_fn = {
    # 1 kHz at half scale.
    'mono44.raw': lambda i, c, r: sine(1000, 0.5)(i, r),
    'short44.raw': lambda i, c, r: sine(1000, 0.5)(i, r),
    # Left 440 Hz, right 660 Hz.
    'stereo44.raw': lambda i, c, r: sine(440 if c == 0 else 660, 0.4 if c == 0 else 0.3)(i, r),
    'mono22.raw': lambda i, c, r: sine(700, 0.5)(i, r),
    'stereo22.raw': lambda i, c, r: sine(440 if c == 0 else 660, 0.4 if c == 0 else 0.3)(i, r),
    'mono8.raw': lambda i, c, r: sine(300, 0.5)(i, r),
    # Silence with loud 2 kHz bursts of 40 ms every 100 ms: transients that call for short blocks.
    'bursts44.raw': lambda i, c, r: sine(2000, 0.8)(i, r) if (i % 4410) >= 1764 and (i % 4410) < 3528 else 0,
}
raw('mono44.raw', 44100, 0.25, 1)
raw('short44.raw', 44100, 0.1, 1)
raw('stereo44.raw', 44100, 0.25, 2)
raw('mono22.raw', 22050, 0.25, 1)
raw('stereo22.raw', 22050, 0.25, 2)
raw('mono8.raw', 8000, 0.5, 1)
raw('bursts44.raw', 44100, 0.3, 1)
PY
common=(--quiet -r --bitwidth 16 --signed --little-endian -t --cbr)
lame "${common[@]}" 2>/dev/null -s 44.1 -m m -b 128 mono44.raw mono44.mp3
# At the top rate the encoder keeps the level: the decoded sine matches without a gain.
lame "${common[@]}" 2>/dev/null -s 44.1 -m m -b 320 short44.raw short44_320.mp3
lame "${common[@]}" 2>/dev/null -s 44.1 -m j -b 128 stereo44.raw stereo44.mp3
lame "${common[@]}" 2>/dev/null -s 44.1 -m j -b 192 --nores stereo44.raw stereo44_nores.mp3
lame "${common[@]}" 2>/dev/null -s 44.1 -m m -b 128 -p mono44.raw mono44_crc.mp3
lame "${common[@]}" 2>/dev/null -s 22.05 -m m -b 64 mono22.raw mono22.mp3
lame "${common[@]}" 2>/dev/null -s 22.05 -m j -b 96 stereo22.raw stereo22.mp3
lame "${common[@]}" 2>/dev/null -s 22.05 -m m -b 64 --nores mono22.raw mono22_nores.mp3
lame "${common[@]}" 2>/dev/null -s 8 -m m -b 16 mono8.raw mono8.mp3
lame "${common[@]}" 2>/dev/null -s 44.1 -m m -b 128 bursts44.raw bursts44.mp3
lame "${common[@]}" 2>/dev/null -s 44.1 -m m -b 128 --nores bursts44.raw bursts44_nores.mp3
{
  echo "// Made by make_layer3_fixtures.sh (lame $(lame --version | head -1 | sed 's/.*version \([0-9.]*\).*/\1/')); do not edit."
  for f in mono44 short44_320 stereo44 stereo44_nores mono44_crc mono22 mono22_nores stereo22 mono8 bursts44 bursts44_nores; do
    echo "const unsigned char kLayer3Fixture_${f}[] = {"
    od -An -v -tu1 "$f.mp3" | sed 's/ \+/,/g; s/^,//; s/$/,/'
    echo "};"
  done
} > "$here/layer3_fixtures.inc"
for f in *.mp3; do printf "%s %s\n" "$f" "$(od -An -tx1 -N4 "$f")"; done
