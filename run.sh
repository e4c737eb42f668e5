#!/usr/bin/env bash
# Installs what is missing, builds, builds the demo machine root when it is missing (or completes an
# older one), starts the demo's update service and then the program on it. TALVO_ROOT chooses the
# machine root (default: build/demo-root).
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
talvo_install_packages
talvo_build
export TALVO_ROOT="${TALVO_ROOT:-$talvo_top/build/demo-root}"
program="$talvo_top/build/src/app/TalvoUpdate"
service_port=47017
if [ ! -f "$TALVO_ROOT/registry.reg" ]; then
    "$talvo_top/build/tools/talvo_demo_root" "$TALVO_ROOT" "$program"
elif [ ! -f "$TALVO_ROOT/service/index.txt" ]; then
    "$talvo_top/build/tools/talvo_demo_root" "$TALVO_ROOT" "$program" --complete
fi
# The demo's update CD is a folder of the root.
export TALVO_CDROM="${TALVO_CDROM:-$TALVO_ROOT/cdrom}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: the windows run offscreen (set DISPLAY to see them)." >&2
    export QT_QPA_PLATFORM=offscreen
fi

# The update service answers the internet update on 127.0.0.1.
service_log="$TALVO_ROOT/service.log"
"$talvo_top/build/tools/talvo_update_service" "$TALVO_ROOT/service" "$service_port" >"$service_log" 2>&1 &
service_pid=$!
stop_service() { kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; }
trap stop_service EXIT
for _ in $(seq 50); do
    grep -q "Update service on" "$service_log" 2>/dev/null && break
    if ! kill -0 "$service_pid" 2>/dev/null; then
        cat "$service_log" >&2
        echo "The update service could not start: port $service_port on 127.0.0.1 is taken." >&2
        echo "End whatever uses it and run again." >&2
        exit 1
    fi
    sleep 0.1
done

# The lock file names the running instance; a "/lng" restart hands it to the new instance.
instance_alive() {
    local lock="$TALVO_ROOT/TalvoUpdate.lock" pid
    [ -f "$lock" ] || return 1
    pid="$(head -n 1 "$lock" 2>/dev/null || true)"
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}
status=0
"$program" "$@" || status=$?
# Wait for a restarted instance too: it takes the lock within a second or two of the first one ending.
for _ in 1 2 3; do
    while instance_alive; do sleep 1; done
    sleep 1
done
exit "$status"
