# Shared by run.sh and test.sh: install missing Debian packages, configure and build.
# shellcheck shell=bash

talvo_top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

talvo_install_packages() {
    local missing=()
    local pkg
    while read -r pkg; do
        [ -n "$pkg" ] || continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done <"$talvo_top/scripts/packages.txt"
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them (as root: apt-get install ${missing[*]}) and run again." >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Parallel jobs of builds and test runs (TALVO_JOBS, default: every processor).
talvo_jobs="${TALVO_JOBS:-$(nproc)}"

# Configures and builds a build folder (default: build/); further arguments go to cmake.
talvo_build() {
    local build_dir="${1:-$talvo_top/build}"
    shift || true
    cmake -S "$talvo_top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVO_WERROR=ON "$@"
    cmake --build "$build_dir" -j "$talvo_jobs"
}
