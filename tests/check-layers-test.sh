#!/usr/bin/env bash
# The layer check on a small tree of its own: it names each upward include by file and line, and
# passes the includes that follow the order.
set -uo pipefail
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/platform" "$tree/src/db" "$tree/src/core" "$tree/src/ui" "$tree/tools/builders"
printf '#include "platform/A.h"\n#include "ui/frmX.h"\n#include <QString>\n#include "db/R.h"\n' >"$tree/src/core/B.cpp"
printf '#include "platform/A.h"\n#include "core/B.h"\n#include "install/C.h"\n' >"$tree/src/ui/frmX.cpp"
printf '#include "core/B.h"\n\n  #  include "app/modMain.h"\n#include "db/R.h"\n' >"$tree/tools/builders/R.h"
printf '#include "core/B.h"\n#include "db/R.h"\n' >"$tree/src/platform/A.h"
printf '#include "platform/A.h"\n#include "core/B.h"\n' >"$tree/src/db/R.h"

output="$("$check" "$tree")"
status=$?
expected="src/platform/A.h:1:
src/platform/A.h:2:
src/db/R.h:2:
src/core/B.cpp:2:
tools/builders/R.h:3:"
named="$(grep -oE '^[^ ]+:[0-9]+:' <<<"$output")"
if [ "$status" -ne 1 ] || [ "$named" != "$expected" ]; then
    echo "expected exit 1 naming:"
    echo "$expected"
    echo "got exit $status:"
    echo "$output"
    exit 1
fi

# The same tree without its upward includes passes.
sed -i '/ui\//d' "$tree/src/core/B.cpp"
sed -i '/core\//d; /db\//d' "$tree/src/platform/A.h"
sed -i '/core\//d' "$tree/src/db/R.h"
sed -i '/app\//d' "$tree/tools/builders/R.h"
if ! "$check" "$tree"; then
    echo "a tree that follows the order failed"
    exit 1
fi
