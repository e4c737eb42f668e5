#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
talvo_install_packages
talvo_build
exec "$talvo_top/build/src/app/TalvoUpdate" "$@"
