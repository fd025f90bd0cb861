#!/usr/bin/env bash
# The updater of the running program against a hostile server of the test's
# own: started with the install-now flag from a copy of the program in an
# installed folder, it is offered a release whose signature (1.5 GB) or
# archive (700 MB) streams without a length. The update ends with the failure
# alert, the program's resident memory stays under 200 MB throughout (its
# peak), the installed program is byte for byte what it was, and nothing is
# left beside it.
#
# The case download_without_browser runs from the build tree instead, whose
# update fails at once, and presses the failure alert's Download.
#
# The cases endless_head and stalled offer an archive whose head never ends,
# or that stops after its first 64 KiB of a declared 100 MB and sends nothing
# more: the download ends at the cap of the head, or once the server was silent
# for 30 s, long before its deadline, with the same alert and checks.
#
# The case interrupted kills the program while its archive trickles in, as the
# end of a session may: what it left beside the installed folder is gone once
# the program has started again.
#
#   update.sh signature|archive|endless_head|stalled|download_without_browser|interrupted \
#       UPDATE_SERVER
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
case_name=$1
server=${2:?}

served=""
cleanup() {
    stop_app
    [ -z "$served" ] || kill "$served" 2>/dev/null || true
}
trap cleanup EXIT

# The download case needs only a newer release on offer, which either mode
# serves.
mode=$case_name
[ "$case_name" != download_without_browser ] || mode=signature
"$server" "$mode" >"$scratch/port" 2>"$scratch/server.log" &
served=$!
port_known() { [ -s "$scratch/port" ]; }
wait_for 50 port_known || fail "the server did not start: $(cat "$scratch/server.log")"
setting serviceBaseURL "http://127.0.0.1:$(cat "$scratch/port")"

# The failure alert's Download on a desktop without a web browser: the address
# the program could not open is told in an alert of its own, not dropped.
if [ "$case_name" = download_without_browser ]; then
    unset BROWSER DEFAULT_BROWSER
    for browser in xdg-open firefox mozilla netscape opera; do
        if command -v "$browser" >/dev/null; then
            echo "skipped: $browser can open web pages here"
            exit 0
        fi
    done
    # Started from the build tree, which the updater never replaces: asked
    # to install at once, it fails and offers the download.
    printf '#!/bin/sh\nexec "%s" -VexlinInstallUpdateNow\n' "$app" >"$scratch/run"
    chmod +x "$scratch/run"
    app="$scratch/run"
    start_app
    dialogs() {
        local w
        for w in $(our_windows); do
            xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG &&
                echo "$w"
        done
        return 0
    }
    offer=""
    offered() {
        offer=$(dialogs | head -n 1)
        [ -n "$offer" ]
    }
    wait_for 300 offered || fail "no failure alert"
    offer_active() { [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$offer" ]; }
    wait_for 50 offer_active || fail "the failure alert is not the active window"
    # Return presses its first button, Download.
    xdotool key Return
    told() { [ -n "$(dialogs)" ] && [ "$(dialogs)" != "$offer" ]; }
    wait_for 50 told || fail "Download without a web browser told nothing"
    kill -0 "$pid" || fail "the program ended"
    echo "passed"
    exit 0
fi

# An installed release: the program and the marker, in a folder of its own.
apps="$scratch/apps"
installed="$apps/VexlinCapture"
mkdir -p "$installed"
cp "$app" "$installed/vexlin-capture"
echo 1.0 >"$installed/.vexlin-release"
printf '#!/bin/sh\nexec "%s" -VexlinInstallUpdateNow\n' "$installed/vexlin-capture" >"$scratch/run"
chmod +x "$scratch/run"
app="$scratch/run"
start_app
started=$(date +%s%N)

if [ "$case_name" = interrupted ]; then
    # The update's folder beside the installed one, with the archive begun.
    downloading() { compgen -G "$apps/.vexlin-update-*/archive" >/dev/null; }
    wait_for 300 downloading || fail "no download began"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    [ "$(ls -A "$apps")" != VexlinCapture ] || fail "the killed program left nothing to remove"
    # Started again as a person does, without asking for an update.
    app="$installed/vexlin-capture"
    start_app
    only_installed() { [ "$(ls -A "$apps")" = VexlinCapture ]; }
    wait_for 100 only_installed || fail "left beside the folder after the start: $(ls -A "$apps")"
    cmp -s "$installed/vexlin-capture" "$VEXLIN_APP" || fail "the installed program changed"
    kill -0 "$pid" || fail "the program ended"
    echo "passed"
    exit 0
fi

# The failure alert is the one dialog of ours (the progress panel is a
# utility window).
alert_up() {
    local w
    for w in $(our_windows); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG && return 0
    done
    return 1
}
# The check comes 5 s after the start; the archive is written to disk up to
# its cap before it is refused, and a stalled one is given up after 30 s of
# silence.
wait_for 900 alert_up || fail "no failure alert"
echo "the failure alert came $((($(date +%s%N) - started) / 1000000)) ms after the start"
[ -z "${VEXLIN_PICTURES:-}" ] || import -window root "$VEXLIN_PICTURES/update-$case_name-scale${QT_SCALE_FACTOR:-1}.png"
peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
held=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
echo "resident memory: peak $((peak / 1024)) MB, after the failure $((held / 1024)) MB"
[ "$peak" -lt $((200 * 1024)) ] || fail "the program's memory peaked at $((peak / 1024)) MB"
cmp -s "$installed/vexlin-capture" "$VEXLIN_APP" || fail "the installed program changed"
[ "$(cat "$installed/.vexlin-release")" = 1.0 ] || fail "the installed marker changed"
[ "$(ls -A "$apps")" = VexlinCapture ] || fail "left beside the folder: $(ls -A "$apps")"
kill -0 "$pid" || fail "the program ended"
