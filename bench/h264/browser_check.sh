#!/usr/bin/env bash
# Plays the H.264 presets' outputs in a real browser: headless Chromium (Debian's `chromium`,
# installed here when missing, not by the default setup) opens each file in a <video>
# element, and the file passes when it plays to its end at the expected picture size with no
# error (bench/h264/play.py says what else it checks). An MPEG-4 Part 2 MP4, what the older
# presets make, must fail the same check: it shows that the check can fail.
#
#   bench/h264/browser_check.sh [--seconds N] [--work DIR] [--tovaline ENCODER VWORD RWORD]
#   bench/h264/browser_check.sh FILE[=WxH]...
#
# With files, plays them (each at WxH if given, else at its own display size). Without, makes
# short sources (N seconds, 6 by default) and encodes them under each preset: by default with
# plain ffmpeg and libx264 at the preset's settings (checks the check and this Chromium);
# with --tovaline, with Tovaline's encoder and each preset's 20-element list (VWORD: its
# H.264 codec word, RWORD: its as-the-source rate word). Ends with "N passed, N failed"
# (the control counts as passed when it fails to play); exits 1 when a file failed or the
# control played.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$here/common.sh"

seconds=6 work=$root/build/h264-bench ENCODER=ffmpeg X264_PRESET=${X264_PRESET:-medium}
files=()
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --tovaline) ENCODER=$(realpath "$2") VWORD=$3 RWORD=$4; shift 4 ;;
    -*) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
    *) files+=("$1"); shift ;;
    esac
done
export ENCODER VWORD RWORD X264_PRESET

need_packages chromium ffmpeg python3
mkdir -p "$work/browser"
log=$work/browser/chromium.log
: >"$log"
chromium --version 2>/dev/null | tail -1 >&2

if [ ${#files[@]} -gt 0 ]; then
    timeout 1800 python3 "$here/play.py" --log "$log" "${files[@]}"
    exit
fi

mapfile -t sources < <(make_sources "$work/sources" "$seconds")
[ ${#sources[@]} -eq 2 ] || die "could not make the sources in $work/sources"
made=()
# Every preset from the 1080p source, and the smallest from the interlaced SD one.
for job in phone:0 tv:0 web:0 web:1; do
    preset_load "${job%:*}"
    src=${sources[${job#*:}]}
    out=$work/browser/$P_KEY-$(basename "${src%.*}").mp4
    rm -f "$out"
    echo "encoding $(basename "$src") as \"$P_TITLE\"" >&2
    run_encoder "$src" "$out" "$out.log" || die "the encoder failed on $src under $P_KEY (see $out.log)"
    # Fitted inside the preset's size in square pixels, sides even and cut down: a 16:9
    # picture in 854*480 is 852x480. The browser must show the size the file holds.
    read -r w h < <(ffprobe -v error -select_streams v:0 -show_entries stream=width,height \
        -of csv=p=0:s=x "$out" | tr x ' ')
    if [ "${w:-0}" -gt "$P_W" ] || [ "${h:-0}" -gt "$P_H" ] ||
        { [ "$w" -lt $((P_W - 2)) ] && [ "$h" -lt $((P_H - 2)) ]; }; then
        die "$out is ${w}x${h}: not fitted to ${P_W}x${P_H}"
    fi
    made+=("$out=${w}x${h}")
done
control=$work/browser/control-mpeg4-part2.mp4
ffmpeg -nostdin -hide_banner -loglevel error -y -i "${sources[0]}" -vf scale=640:360 \
    -c:v mpeg4 -b:v 1000k -c:a aac -b:a 128k -movflags +faststart "$control"

timeout 900 python3 "$here/play.py" --log "$log" "${made[@]}" --control "$control=640x360"
