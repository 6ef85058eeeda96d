#!/usr/bin/env bash
# Installs what is missing (Debian packages), then configures and builds Tovaline.
# Usage: scripts/setup.sh [--sanitize] ; prints the build folder on its last line.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
sanitize=OFF
build="$here/build"
if [ "${1:-}" = "--sanitize" ]; then
    sanitize=ON
    build="$here/build-sanitize"
fi

packages=(cmake g++ make pkg-config qt6-base-dev libgl-dev ffmpeg libavformat-dev libavcodec-dev
    libavutil-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdg-utils
    desktop-file-utils appstream dpkg-dev file)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}" >&2
    $sudo apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVALINE_SANITIZE=$sanitize >&2
cmake --build "$build" -j"$(nproc)" >&2
echo "$build"
