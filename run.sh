#!/usr/bin/env bash
# Installs what is missing, builds, builds the demo machine root when it is missing, and starts the
# program on it. TALVO_ROOT chooses the machine root (default: build/demo-root).
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
talvo_install_packages
talvo_build
export TALVO_ROOT="${TALVO_ROOT:-$talvo_top/build/demo-root}"
program="$talvo_top/build/src/app/TalvoUpdate"
if [ ! -f "$TALVO_ROOT/registry.reg" ]; then
    "$talvo_top/build/tools/talvo_demo_root" "$TALVO_ROOT" "$program"
fi
# The demo's update CD is a folder of the root.
export TALVO_CDROM="${TALVO_CDROM:-$TALVO_ROOT/cdrom}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: the windows run offscreen (set DISPLAY to see them)." >&2
    export QT_QPA_PLATFORM=offscreen
fi
exec "$program" "$@"
