#!/bin/sh
# Peak memory of one import, program beside baseline, each in a process of its own.
#   bench/import_memory.sh [build dir] [sizes...]     (default: build-rel, 1000 10000 100000)
# PRODUCTS (default "empty filled"), FILES (default "files") and SCHEMA (default 235; 233 and 232
# carry ATK records) choose the other parts of a case.
set -eu
build=${1:-build-rel}
[ $# -gt 0 ] && shift
sizes=${*:-1000 10000 100000}
driver="$build/bench/bench_import_memory"
mib() { echo "$1" | sed -n 's/.*peak_kib=\([0-9]*\).*/\1/p' | awk '{ printf "%.1f", $1 / 1024 }'; }
printf '%-10s %-7s %-8s %12s %12s %12s\n' substances product files "program MiB" "baseline MiB" "difference"
for size in $sizes; do
    for product in ${PRODUCTS:-empty filled}; do
        for files in ${FILES:-files}; do
            program=$(mib "$("$driver" "$size" program "$product" "$files" "${SCHEMA:-235}")")
            baseline=$(mib "$("$driver" "$size" baseline "$product" "$files" "${SCHEMA:-235}")")
            printf '%-10s %-7s %-8s %12s %12s %12s\n' "$size" "$product" "$files" "$program" "$baseline" \
                "$(echo "$program $baseline" | awk '{ printf "%+.1f", $1 - $2 }')"
        done
    done
done
