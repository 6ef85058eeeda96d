#!/bin/sh
# Builds and runs every benchmark and prints their tables (each one's last line is its
# ratio). Run it on a quiet machine: the figures are wall times.
#
#   bench/run.sh [BUILD_DIR]        (default: build/ beside this folder)
set -u
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build}

app_benches="bench_startup bench_file_list bench_progress bench_adding bench_batch"
targets="$app_benches encoder_bench"

log=$build/bench-build.log
cmake -S "$src" -B "$build" >"$log" 2>&1 || { cat "$log"; exit 1; }
# One at a time: a benchmark that cannot be built (a missing library) is reported as such.
for t in tovaline tovaline_encoder $targets; do
    cmake --build "$build" -j2 --target "$t" >>"$log" 2>&1 ||
        echo "could not build $t (see $log)"
done

echo "cores: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
failed=0
run() {
    if [ -x "$1" ]; then
        "$1" || failed=1
    else
        echo "not built: $1"
        failed=1
    fi
}
for b in $app_benches; do
    run "$build/bench/app/$b"
done
run "$build/bench/encoder/encoder_bench"
exit $failed
