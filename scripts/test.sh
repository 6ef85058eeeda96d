#!/usr/bin/env bash
# Installs what is missing, builds Tovaline and runs the whole test suite.
# Usage: scripts/test.sh [--sanitize|--release|--hardened]  (the builds of scripts/setup.sh)
set -euo pipefail
build=$("$(dirname "$0")/setup.sh" "$@" | tail -n 1)
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 300
