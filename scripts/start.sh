#!/usr/bin/env bash
# Installs what is missing, builds and starts Tovaline.
set -euo pipefail
build=$("$(dirname "$0")/setup.sh" | tail -n 1)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Tovaline under xvfb-run, where its window is not visible." >&2
    exec xvfb-run -a "$build/tovaline" "$@"
fi
exec "$build/tovaline" "$@"
