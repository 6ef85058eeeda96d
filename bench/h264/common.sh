# shellcheck shell=bash
# Shared by the H.264 checks (compare.sh, browser_check.sh): the three H.264 presets'
# targets, the sources made with ffmpeg's lavfi, and the command that encodes a source under
# a preset. Sourced, not run.

# One line a preset: key, width, height, video kbit/s, highest frame rate, audio kbit/s,
# sample rate, x264 profile, x264 level, title (as the window shows it).
h264_presets='phone 1280 720 2500 30 160 48000 high 4.0 Phone and Tablet (H.264 720p)
tv 1920 1080 6000 60 192 48000 high 4.2 TV (H.264 1080p)
web 854 480 1000 30 128 44100 main 3.1 Web and Sharing (H.264 480p, Small Files)'

# Sets P_KEY P_W P_H P_VKBPS P_MAXFPS P_AKBPS P_RATE P_PROFILE P_LEVEL P_TITLE for preset $1.
preset_load() {
    local line
    line=$(printf '%s\n' "$h264_presets" | awk -v k="$1" '$1 == k')
    [ -n "$line" ] || { echo "no preset \"$1\" (phone, tv, web)" >&2; return 1; }
    # shellcheck disable=SC2034 # read by the checks that source this file
    read -r P_KEY P_W P_H P_VKBPS P_MAXFPS P_AKBPS P_RATE P_PROFILE P_LEVEL P_TITLE <<<"$line"
}

die() { echo "$*" >&2; exit 1; }

# Installs Debian packages that are missing (only what the calling check needs, so that the
# default setup stays lean for every developer).
need_packages() {
    local missing=() p sudo=""
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}" >&2
    $sudo apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# The picture of both sources: a detailed still (a Mandelbrot view rendered once) panned
# slowly, a test card moving over it, and film-like grain, so that the encoders meet detail,
# motion and noise as in a real film; every part is seeded, so a source is made the same way
# on every machine. $1 size, $2 frame rate, $3 seconds.
picture_graph() {
    local w=${1%x*} h=${1#*x}
    local bw=$((w * 4 / 3 / 2 * 2)) bh=$((h * 4 / 3 / 2 * 2))
    echo "mandelbrot=s=${bw}x${bh}:start_scale=0.6:end_scale=0.6:maxiter=200:outer=normalized_iteration_count:end_pts=1,trim=end_frame=1,loop=loop=-1:size=1,setpts=N/($2)/TB,format=yuv420p,crop=$w:$h:x='($bw-$w)/2*(1+sin(t*0.4))':y='($bh-$h)/2*(1+sin(t*0.3))'[bg];testsrc2=s=$((w / 3 / 2 * 2))x$((h / 3 / 2 * 2)):r=$2[card];[bg][card]overlay=x='$w/3*(1+sin(t*0.9))':y='$h/3*(1+cos(t*0.7))':shortest=1,noise=alls=5:allf=t+u:all_seed=1234,trim=duration=$3"
}
sound_graph() { # $1 sample rate, $2 seconds
    echo "aevalsrc=exprs='0.3*sin(2*PI*(330+110*sin(0.5*t))*t)|0.3*sin(2*PI*440*t)*(0.6+0.4*sin(3*t))':s=$1:d=$2"
}

# Makes the sources in $1 (kept there: they are made the same way each time), $2 seconds
# long, and prints their paths:
#   hd-SECONDS.mp4  1920x1080, 30 fps, H.264 High and AAC 48 kHz, as a camera or phone makes
#   sd-SECONDS.mpg  720x576 16:9, 25 fps interlaced (top field first), MPEG-2 and MP2 in an
#                   MPEG program stream, as on a DVD or a TV recording
make_sources() {
    local dir=$1 secs=$2 hd sd
    mkdir -p "$dir"
    hd=$dir/hd-$secs.mp4
    sd=$dir/sd-$secs.mpg
    if [ ! -s "$hd" ]; then
        echo "making $hd" >&2
        ffmpeg -nostdin -hide_banner -loglevel error -y \
            -f lavfi -i "$(picture_graph 1920x1080 30 "$secs")" -f lavfi -i "$(sound_graph 48000 "$secs")" \
            -c:v libx264 -preset veryfast -crf 16 -pix_fmt yuv420p -r 30 \
            -c:a aac -b:a 192k -fflags +bitexact -flags +bitexact -movflags +faststart \
            "$hd.part.mp4" || die "could not make $hd"
        mv "$hd.part.mp4" "$hd"
    fi
    if [ ! -s "$sd" ]; then
        echo "making $sd" >&2
        # 50 pictures a second woven into 25 interlaced frames: each field is its own moment.
        ffmpeg -nostdin -hide_banner -loglevel error -y \
            -f lavfi -i "$(picture_graph 1024x576 50 "$secs"),scale=720:576,interlace=scan=tff:lowpass=linear" \
            -f lavfi -i "$(sound_graph 48000 "$secs")" \
            -c:v mpeg2video -b:v 6000k -maxrate 9000k -bufsize 1835k -g 15 -bf 2 \
            -flags +ilme+ildct+bitexact -top 1 -aspect 16:9 -r 25 \
            -c:a mp2 -b:a 224k -fflags +bitexact -f vob "$sd.part.mpg" || die "could not make $sd"
        mv "$sd.part.mpg" "$sd"
    fi
    echo "$hd"
    echo "$sd"
}

# The frame rate an output takes from a source: the source's, halved until it is within
# the preset's highest (so 50 becomes 25, 60 becomes 30). Interlaced frames count as frames.
output_rate() { # $1 source, $2 highest
    local r
    r=$(ffprobe -v error -select_streams v:0 -show_entries stream=avg_frame_rate -of csv=p=0 "$1")
    awk -v r="$r" -v max="$2" 'BEGIN { split(r, f, "/"); x = f[1] / (f[2] ? f[2] : 1);
        while (x > max + 0.01) x /= 2; printf "%g\n", x }'
}

# The picture chain of a conversion as the encoder makes it: deinterlace what is flagged,
# the rate from the frames' times, fit the display aspect into WxH and pad with black, square
# pixels. The SSIM reference uses the same chain with its own scaler ($4).
picture_chain() { # $1 W, $2 H, $3 frame rate, $4 scaler flags
    local w=$1 h=$2 wider="gt(dar*$2,$1)"
    echo "bwdif=mode=send_frame:parity=auto:deint=interlaced,fps=$3,scale=w='if($wider,$w,min($w,max(2,2*round($h*dar/2))))':h='if($wider,min($h,max(2,2*round($w/dar/2))),$h)':flags=$4,pad=$w:$h:(ow-iw)/2:(oh-ih)/2:black,setsar=1"
}

# Prints the command (one word a line) that encodes $1 into $2 under the loaded preset.
#   ENCODER unset or "ffmpeg": plain ffmpeg with libx264 at the preset's settings, x264
#     preset $X264_PRESET: the reference until Tovaline has the presets
#   ENCODER=PATH with VWORD and RWORD: Tovaline's encoder with the preset's 20-element list
#     "-i IN -acodec aac -ab KBPS -ac 2 -ar RATE -vcodec VWORD -b KBPS -r RWORD -s W*H -y OUT"
encoder_command() {
    local in=$1 out=$2 fps
    if [ "${ENCODER:-ffmpeg}" = ffmpeg ]; then
        fps=$(output_rate "$in" "$P_MAXFPS")
        printf '%s\n' ffmpeg -nostdin -y -i "$in" -map 0:v:0 -map 0:a:0 \
            -vf "$(picture_chain "$P_W" "$P_H" "$fps" bicubic)" \
            -c:v libx264 -preset "${X264_PRESET:-medium}" -profile:v "$P_PROFILE" -level:v "$P_LEVEL" \
            -b:v "${P_VKBPS}k" -pix_fmt yuv420p \
            -c:a aac -b:a "${P_AKBPS}k" -ac 2 -ar "$P_RATE" -movflags +faststart "$out"
    else
        if [ -z "${VWORD:-}" ] || [ -z "${RWORD:-}" ]; then
            die "ENCODER=$ENCODER needs VWORD (the list's H.264 codec word) and RWORD (its as-the-source rate word)"
        fi
        printf '%s\n' "$ENCODER" -i "$in" -acodec aac -ab "$P_AKBPS" -ac 2 -ar "$P_RATE" \
            -vcodec "$VWORD" -b "$P_VKBPS" -r "$RWORD" -s "${P_W}*${P_H}" -y "$out"
    fi
}

# Runs encoder_command's command; its output goes to $3.
run_encoder() { # $1 in, $2 out, $3 log
    local cmd=()
    mapfile -t cmd < <(encoder_command "$1" "$2")
    "${cmd[@]}" </dev/null >"$3" 2>&1
}
