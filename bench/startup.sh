#!/bin/sh
# Start-up to the first window, the program on a demo root beside the smallest Qt Widgets program:
# the median over RUNS starts of the time from starting the process to its window being shown.
#   bench/startup.sh [build dir] [runs]      (default: build-rel, 21)
set -eu
build=${1:-build-rel}
runs=${2:-21}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
"$build/tools/talvo_demo_root" "$root/root" "$build/src/app/TalvoUpdate" >/dev/null
export TALVO_ROOT="$root/root" QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Milliseconds from the start of the process to its "shown_ns=" line.
once() {
    start=$(date +%s%N)
    shown=$("$@" 2>/dev/null | sed -n 's/^shown_ns=//p')
    [ -n "$shown" ] || { echo "no window shown: $*" >&2; exit 1; }
    echo "$(( (shown - start) / 1000 ))" | awk '{ printf "%.1f\n", $1 / 1000 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: >"$root/minimal"; : >"$root/program"
for i in $(seq "$runs"); do
    once "$build/bench/bench_startup_minimal" >>"$root/minimal"
    once "$build/bench/bench_startup_program" >>"$root/program"
done
minimal=$(median <"$root/minimal")
program=$(median <"$root/program")
printf 'minimal Qt Widgets program  %8s ms\n' "$minimal"
printf 'program to the start page   %8s ms\n' "$program"
echo "$program $minimal" | awk '{ printf "ratio                       %8.2f\n", $1 / $2 }'
