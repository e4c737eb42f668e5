#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/
# and runs every test there. Any report ends the test that caused it, so the run fails.
set -euo pipefail
source "$(dirname "$0")/common.sh"
talvo_install_packages
build_dir="$talvo_top/build-sanitize"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
talvo_build "$build_dir" -DTALVO_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
source "$talvo_top/scripts/sanitizer-options.sh"
cd "$build_dir"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$talvo_jobs"
