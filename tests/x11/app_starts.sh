#!/usr/bin/env bash
# The program starts on the rig's X server, keeps running, and ends on SIGTERM;
# without any X server it says why and exits non-zero.
set -euo pipefail
app=${VEXLIN_APP:?}

log=$VEXLIN_RIG_HOME/app_starts.log
VEXLIN_TRACE_COORDINATOR=1 "$app" >"$log" 2>&1 &
pid=$!
until grep -q "hotkeys conflicts=" "$log"; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended at start: $(cat "$log")"; exit 1; }
    sleep 0.05
done
# A second start is answered by the running program from its event loop and
# ends: the program is past its start, and still there.
timeout 120 "$app" >"$VEXLIN_RIG_HOME/second.log" 2>&1 ||
    { echo "the second start was not answered: $(cat "$VEXLIN_RIG_HOME/second.log")"; exit 1; }
kill -0 "$pid" || { echo "the program did not keep running: $(cat "$log")"; exit 1; }
kill -TERM "$pid"
wait "$pid" || true

set +e
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$app" 2>&1)
status=$?
set -e
[ "$status" -ne 0 ] || { echo "no X server, yet exit status 0"; exit 1; }
grep -q "needs an X11 session" <<<"$out" || { echo "unexpected message: $out"; exit 1; }
out=$(env -u DISPLAY WAYLAND_DISPLAY=wayland-0 "$app" 2>&1) && exit 1
grep -q "Wayland" <<<"$out" || { echo "unexpected message: $out"; exit 1; }
echo "1 passed, 0 failed"
