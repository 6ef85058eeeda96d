#!/usr/bin/env bash
# Installs what is missing (Debian packages), then configures and builds Tovaline.
# Usage: scripts/setup.sh [--sanitize|--release|--hardened] ; prints the build folder on its
# last line.
#   (none)       build/            RelWithDebInfo
#   --sanitize   build-sanitize/   RelWithDebInfo with AddressSanitizer and UBSan
#   --release    build-release/    Release (-O3)
#   --hardened   build-hardened/   the flags a Debian package is built with (dpkg-buildflags,
#                                  every hardening feature); CI packages this one
# Warnings are errors in every one of them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVALINE_SANITIZE=OFF)
build="$here/build"
case "${1:-}" in
"") ;;
--sanitize)
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVALINE_SANITIZE=ON)
    build="$here/build-sanitize"
    ;;
--release)
    options=(-DCMAKE_BUILD_TYPE=Release)
    build="$here/build-release"
    ;;
--hardened)
    build="$here/build-hardened"
    ;;
*)
    echo "usage: $0 [--sanitize|--release|--hardened]" >&2
    exit 2
    ;;
esac

packages=(cmake g++ make pkg-config qt6-base-dev libgl-dev ffmpeg libavformat-dev libavcodec-dev
    libavutil-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdg-utils dbus-daemon dbus-bin
    desktop-file-utils appstream dpkg-dev file bindfs lintian man-db groff-base clang-format
    clang-tidy)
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

if [ "${1:-}" = "--hardened" ]; then
    # As debhelper builds a package: build type None, the flags from dpkg-buildflags, with
    # every hardening feature (bind-now as well as fortify, stack protector and relro).
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    ldflags=$(dpkg-buildflags --get LDFLAGS)
    options=(-DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=$flags"
        "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
        "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags")
fi

cmake -S "$here" -B "$build" "${options[@]}" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >&2
cmake --build "$build" -j"$(nproc)" >&2
echo "$build"
