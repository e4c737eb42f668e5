#!/usr/bin/env bash
# Checks the layering of the source folders: a folder of src/ includes only its own headers and
# those of the folders before it in the order below, and the machine-root builders of
# tools/builders include no window or start-up code. Every offending include is named as
# file:line; the check fails when there is one. Usage: check-layers.sh [source tree]
set -uo pipefail
top="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$top" || exit 2

layers=(platform db core updatedb productdb products install online ui app)

# Prints "file:line: ..." for every quoted include "folder/..." in $1 whose folder is not among
# the rest of the arguments.
scan() {
    local folder="$1"
    shift
    [ -d "$folder" ] || return 0
    grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$folder" |
        awk -v allowed=" $* " '{
            file = $0; sub(/:.*/, "", file)
            rest = substr($0, length(file) + 2)
            line = rest; sub(/:.*/, "", line)
            text = substr(rest, length(line) + 2)
            included = text; sub(/^[^"]*"/, "", included); sub(/\/.*/, "", included)
            if (index(allowed, " " included " ") == 0)
                printf "%s:%s: includes \"%s/\": %s\n", file, line, included, text
        }' | sort -t: -k1,1 -k2,2n
}

found="$(
    for i in "${!layers[@]}"; do
        scan "src/${layers[$i]}" "${layers[@]:0:i+1}"
    done
    for folder in src/*/; do
        folder="${folder%/}"
        [[ " ${layers[*]} " == *" ${folder#src/} "* ]] || echo "$folder: a source folder outside the layer order"
    done
    scan tools/builders builders platform db core updatedb productdb products install online
)"

if [ -n "$found" ]; then
    echo "Includes against the layer order (${layers[*]}):"
    echo "$found"
    exit 1
fi
echo "Layers: every include follows the order ${layers[*]}."
