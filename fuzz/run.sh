#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz/ (clang, ASan + UBSan) and runs each for the given number of
# seconds (default 30) on the seeds the project's builders write, then on what it found so far.
# Fails when a target finds a fault; its input is kept as build-fuzz/artifacts/<target>/crash-*.
#   fuzz/run.sh [seconds] [target...]
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
talvo_install_packages
seconds="${1:-30}"
shift || true
build_dir="$talvo_top/build-fuzz"
talvo_build "$build_dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTALVO_FUZZ=ON \
    -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=OFF
cmake --build "$build_dir" -j "$talvo_jobs" --target fuzz_all
source "$talvo_top/scripts/sanitizer-options.sh"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for program in "$build_dir"/fuzz/fuzz_*; do
        [ -f "$program" ] && [ -x "$program" ] || continue
        targets+=("$(basename "$program" | sed 's/^fuzz_//')")
    done
fi

seeds="$build_dir/seeds"
rm -rf "$seeds"
"$build_dir/fuzz/talvo_fuzz_seeds" "$seeds"

failed=()
for target in "${targets[@]}"; do
    corpus="$build_dir/corpus/$target"
    artifacts="$build_dir/artifacts/$target"
    mkdir -p "$corpus" "$artifacts" "$seeds/$target"
    echo "== fuzz_$target: ${seconds} s"
    # One process at a time: a fault ends the run with the input in the artifact folder.
    if ! "$build_dir/fuzz/fuzz_$target" "$corpus" "$seeds/$target" \
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -max_len=262144 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 \
        >"$build_dir/artifacts/$target.log" 2>&1; then
        failed+=("$target")
        echo "fuzz_$target found a fault: $build_dir/artifacts/$target.log" >&2
        grep -E -A1 "ERROR|FUZZ CHECK|runtime error|Test unit written" "$build_dir/artifacts/$target.log" | head -20 >&2 || true
    else
        grep -E "^stat::number_of_executed_units|^Done" "$build_dir/artifacts/$target.log" | head -2 || true
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Faults found by: ${failed[*]}" >&2
    exit 1
fi
echo "Fuzz targets: no fault in ${#targets[@]} targets of ${seconds} s each."
