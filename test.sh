#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
talvo_install_packages
talvo_build
cd "$talvo_top/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$talvo_jobs"
