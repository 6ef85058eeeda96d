#!/usr/bin/env bash
# The H.264 presets against HandBrake's command-line tool on the same work: the same sources,
# picture size, frame rate and average bitrate, and a comparable x264 speed (the same x264
# preset on both sides). Targets: the tested encoder's wall time at most 1.0 times
# HandBrake's (median of the rounds' ratios), and its SSIM at least HandBrake's minus 0.002.
# Prints a table whose last line is the verdict; exits 1 when a target is missed, 2 when a
# run fails.
#
#   bench/h264/compare.sh [--seconds N] [--rounds N] [--pairs "PRESET:SOURCE ..."]
#                         [--x264-preset NAME] [--ref-scaler FLAGS] [--work DIR]
#                         [--tovaline ENCODER VWORD RWORD]
#
#   --seconds    length of the sources (10; they are made once and kept in the work folder)
#   --rounds     interleaved rounds, sides alternating first (3)
#   --pairs      presets (phone, tv, web) on sources (hd: 1080p30 H.264; sd: 576i25 MPEG-2),
#                default "phone:hd tv:hd phone:sd web:sd"
#   --x264-preset  HandBrake's x264 preset, and the reference command's (medium: libx264's
#                own default); give the one Tovaline's presets use
#   --ref-scaler the scaler of the SSIM reference (lanczos)
#   --work       folder for sources and outputs (build/h264-bench)
#   --tovaline   test Tovaline's encoder (build/resources/ffmpeg) with each preset's 20-element
#                list, VWORD its H.264 codec word and RWORD its as-the-source rate word.
#                Without it the tested side is plain ffmpeg with libx264 at the preset's
#                settings, as a reference.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$here/common.sh"

seconds=10 rounds=3 pairs="phone:hd tv:hd phone:sd web:sd" scaler=lanczos
work=$root/build/h264-bench
X264_PRESET=medium ENCODER=ffmpeg

source_path() {
    case "$1" in
    hd) echo "${sources[0]}" ;;
    sd) echo "${sources[1]}" ;;
    *) die "no source \"$1\" (hd, sd)" ;;
    esac
}

# HandBrake at the size and rate the tested output has, the preset's bitrates, profile and
# level; deinterlacing as the tested side does it (bwdif on every frame of an interlaced
# source, nothing on a progressive one), no other filter.
hb_command() { # $1 in, $2 out, $3 WxH, $4 frame rate
    local deint=(--no-comb-detect --no-decomb --no-deinterlace --no-bwdif --no-detelecine)
    [ "$(ffprobe -v error -select_streams v:0 -show_entries stream=field_order -of csv=p=0 "$1")" = progressive ] ||
        deint=(--no-comb-detect --no-decomb --no-deinterlace --bwdif --no-detelecine)
    printf '%s\n' HandBrakeCLI -i "$1" -o "$2" -f av_mp4 -O \
        -e x264 --encoder-preset "$X264_PRESET" --encoder-profile "$P_PROFILE" --encoder-level "$P_LEVEL" \
        -b "$P_VKBPS" -r "$4" --cfr -w "${3%x*}" -l "${3#*x}" --crop 0:0:0:0 --non-anamorphic \
        "${deint[@]}" --no-hqdn3d --no-nlmeans --no-deblock --no-grayscale \
        -a 1 -E av_aac -B "$P_AKBPS" -6 stereo -R "$(awk -v r="$P_RATE" 'BEGIN { printf "%g", r / 1000 }')"
}

# Runs the command $2... with its output in the file $1 and prints "wall cpu" in seconds (cpu:
# user and system time of the command and every process it waited for); fails when it fails.
timed() {
    local log=$1 t
    shift
    t=$({ TIMEFORMAT='%3R %3U %3S'; time "$@" </dev/null >"$log" 2>&1; } 2>&1) || return 1
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$t"
}

probe() { # $1 file, $2 stream (v or a), $3 entries
    ffprobe -v error -select_streams "$2:0" -show_entries "stream=$3" -of csv=p=0 "$1"
}

# SSIM (All: Y, U and V weighted) of $1 against the source $2 put through the tested
# encoder's picture chain at $1's size and rate with the reference scaler; prints
# "ssim frames".
ssim_of() {
    local out=$1 src=$2 size rate stats=$work/out/ssim-stats.txt
    size=$(probe "$out" v width,height | tr , x)
    rate=$(probe "$out" v avg_frame_rate)
    ffmpeg -nostdin -hide_banner -i "$out" -i "$src" -filter_complex \
        "[1:v]$(picture_chain "${size%x*}" "${size#*x}" "$rate" "$scaler"),format=yuv420p,setpts=PTS-STARTPTS[ref];[0:v]format=yuv420p,setsar=1,setpts=PTS-STARTPTS[out];[out][ref]ssim=shortest=1:stats_file=$stats" \
        -f null - 2>&1 | sed -n 's/.*SSIM .* All:\([0-9.]*\).*/\1/p' | tr '\n' ' '
    wc -l <"$stats"
}

level_of() { probe "$1" v profile,level | awk -F, '{ printf "%s@%.1f", $1, $2 / 10 }'; }
kbps() { probe "$1" "$2" bit_rate | awk '{ printf "%d", $1 / 1000 }'; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The whole run is one function, so that the shell has read all of it before it starts: an
# edit of this file during a long run does not change what it does next.
main() {
    while [ $# -gt 0 ]; do
        case "$1" in
        --seconds) seconds=$2; shift 2 ;;
        --rounds) rounds=$2; shift 2 ;;
        --pairs) pairs=$2; shift 2 ;;
        --x264-preset) X264_PRESET=$2; shift 2 ;;
        --ref-scaler) scaler=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --tovaline) ENCODER=$(realpath "$2") VWORD=$3 RWORD=$4; shift 4 ;;
        *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
        esac
    done
    export X264_PRESET ENCODER VWORD RWORD

    need_packages ffmpeg handbrake-cli
    mkdir -p "$work/out"
    mapfile -t sources < <(make_sources "$work/sources" "$seconds")
    [ ${#sources[@]} -eq 2 ] || die "could not make the sources in $work/sources"

    tested_name=$([ "$ENCODER" = ffmpeg ] && echo "ffmpeg libx264 (reference)" || echo "Tovaline ($ENCODER $VWORD $RWORD)")
    echo "tested: $tested_name; HandBrakeCLI $(HandBrakeCLI --version 2>/dev/null | awk '/HandBrake/ { print $2; exit }');" \
        "x264 preset $X264_PRESET; $seconds s sources; $rounds rounds; SSIM reference scaler $scaler"
    echo "cores: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"

    declare -A size rate
    for round in $(seq 1 "$rounds"); do
        for pair in $pairs; do
            preset_load "${pair%:*}"
            src=$(source_path "${pair#*:}")
            key=${pair/:/-}
            a=$work/out/$key-tested.mp4 b=$work/out/$key-handbrake.mp4
            # Alternate which side goes first, so that a machine that gets busier hurts both.
            for side in $([ $((round % 2)) -eq 1 ] && echo "tested handbrake" || echo "handbrake tested"); do
                if [ "$side" = tested ]; then
                    rm -f "$a"
                    mapfile -t cmd < <(encoder_command "$src" "$a")
                    if ! r=$(timed "$a.log" "${cmd[@]}") || [ ! -s "$a" ]; then
                        echo "$pair: the tested encoder failed (see $a.log)" >&2
                        exit 2
                    fi
                    size[$key]=$(probe "$a" v width,height | tr , x)
                    rate[$key]=$(probe "$a" v avg_frame_rate)
                else
                    # HandBrake follows the tested output's size and rate (known: the first
                    # round starts with the tested side).
                    rm -f "$b"
                    mapfile -t cmd < <(hb_command "$src" "$b" "${size[$key]}" "$(awk -v r="${rate[$key]}" 'BEGIN { split(r, f, "/"); printf "%g", f[1] / (f[2] ? f[2] : 1) }')")
                    if ! r=$(timed "$b.log" "${cmd[@]}") || [ ! -s "$b" ]; then
                        echo "$pair: HandBrakeCLI failed (see $b.log)" >&2
                        exit 2
                    fi
                fi
                echo "$r" >>"$work/out/$key-$side.times.$$"
                echo "round $round, $pair, $side: wall, cpu $r s" >&2
            done
        done
    done

    printf '\n%-6s %-3s %-9s %-5s | %8s %8s %6s | %5s %5s | %8s %8s %7s | %11s | %s\n' \
        preset src size fps "tested s" "HB s" ratio cores "HB" SSIM "HB SSIM" diff "kbit/s v" "frames; profile@level"
    worst_ratio=0 worst_diff=1 missed=0
    for pair in $pairs; do
        preset_load "${pair%:*}"
        src=$(source_path "${pair#*:}")
        key=${pair/:/-}
        a=$work/out/$key-tested.mp4 b=$work/out/$key-handbrake.mp4
        ta=$work/out/$key-tested.times.$$ tb=$work/out/$key-handbrake.times.$$
        wall_a=$(cut -d' ' -f1 "$ta" | median) wall_b=$(cut -d' ' -f1 "$tb" | median)
        ratio=$(paste -d' ' "$ta" "$tb" | awk '{ print $1 / $3 }' | median)
        cores_a=$(awk '{ s += $2 / $1 } END { printf "%.2f", s / NR }' "$ta")
        cores_b=$(awk '{ s += $2 / $1 } END { printf "%.2f", s / NR }' "$tb")
        rm -f "$ta" "$tb"
        [ "$(probe "$b" v width,height | tr , x)" = "${size[$key]}" ] ||
            echo "$pair: HandBrake made $(probe "$b" v width,height | tr , x), not ${size[$key]}" >&2
        read -r ssim_a frames_a < <(ssim_of "$a" "$src")
        read -r ssim_b frames_b < <(ssim_of "$b" "$src")
        diff=$(awk -v a="$ssim_a" -v b="$ssim_b" 'BEGIN { printf "%+.4f", a - b }')
        fps=$(awk -v r="${rate[$key]}" 'BEGIN { split(r, f, "/"); printf "%g", f[1] / (f[2] ? f[2] : 1) }')
        printf '%-6s %-3s %-9s %-5s | %8.2f %8.2f %6.3f | %5s %5s | %8.5f %8.5f %7s | %5s %5s | %s %s; %s, %s\n' \
            "$P_KEY" "${pair#*:}" "${size[$key]}" "$fps" "$wall_a" "$wall_b" "$ratio" "$cores_a" "$cores_b" \
            "$ssim_a" "$ssim_b" "$diff" "$(kbps "$a" v)" "$(kbps "$b" v)" "$frames_a" "$frames_b" "$(level_of "$a")" "$(level_of "$b")"
        awk -v r="$ratio" 'BEGIN { exit !(r > 1.0) }' && missed=1
        awk -v d="$diff" 'BEGIN { exit !(d < -0.002) }' && missed=1
        worst_ratio=$(awk -v a="$worst_ratio" -v b="$ratio" 'BEGIN { print (b > a) ? b : a }')
        worst_diff=$(awk -v a="$worst_diff" -v b="$diff" 'BEGIN { print (b < a) ? b : a }')
    done
    echo
    printf 'tested / HandBrake wall time, largest median: %.3f (target <= 1.0); SSIM tested - HandBrake, lowest: %+.4f (target >= -0.002): %s\n' \
        "$worst_ratio" "$worst_diff" "$([ $missed -eq 0 ] && echo met || echo MISSED)"
    exit $missed
}

main "$@"
