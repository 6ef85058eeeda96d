#!/usr/bin/env bash
# clang-tidy with the project's .clang-tidy (bugprone and performance checks) over every
# tracked C++ source, as the build at $1 (default build/) compiles it: any finding fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
cd "$here"
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: build first" >&2; exit 2; }
git ls-files -z '*.cpp' |
    xargs -0 -P"$(nproc)" -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' 2>/dev/null
echo "clang-tidy: no findings"
