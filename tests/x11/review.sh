#!/usr/bin/env bash
# A review written as a person does, from the tray's "Write a Review…", at the
# scale the test runs the program at (QT_SCALE_FACTOR): the keyboard chooses
# four stars and types the name and the review, Ctrl+Return sends it. With the
# service down the window stays with the problem under the form and nothing is
# stored; sent again to a service that takes it, the review arrives once, as
# typed, the thank-you page follows and Return closes the window, and the
# program keeps that the review was sent.
#
#   review.sh REVIEW_SERVER
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/x11/tray.sh
source "$(dirname "$0")/tray.sh"
server=${1:?}

served=""
cleanup() {
    stop_app
    [ -z "$served" ] || kill "$served" 2>/dev/null || true
    stop_tray
}
trap cleanup EXIT

received="$scratch/received"
serve() {
    : >"$scratch/port"
    "$server" "$received" >"$scratch/port" 2>"$scratch/server.log" &
    served=$!
    port_known() { [ -s "$scratch/port" ]; }
    wait_for 50 port_known || fail "the server did not start: $(cat "$scratch/server.log")"
}
# Down: a port where a server listened a moment ago.
serve
setting serviceBaseURL "http://127.0.0.1:$(cat "$scratch/port")"
kill "$served"
wait "$served" 2>/dev/null || true
served=""

start_tray
start_app
wait_for_icon
# "Write a Review…" is the fourth item from the bottom of the tray's menu.
from_tray_menu Up Up Up Up
window=""
window_up() {
    window=$(our_windows_named '^Write a Review$' | head -n 1)
    [ -n "$window" ]
}
wait_for 50 window_up || fail "the menu opened no review window"
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$window" ]; }
wait_for 50 has_focus || fail "the review window did not get the focus"
height() { window_geometry "$window" | sed 's/^[0-9]*x\([0-9]*\)+.*/\1/'; }

# The name takes the typing; the stars are one step back, the review one on.
xdotool type --delay 20 "Ann Lee"
xdotool key shift+Tab Right Right Right Right Tab Tab
text="A fine tool for screenshots, thank you."
xdotool type --delay 10 "$text"
form=$(height)
xdotool key ctrl+Return
problem_shown() { [ "$(height)" -gt "$form" ]; }
wait_for 100 problem_shown || fail "no problem shown under the form with the service down"
[ -n "$(our_windows_named '^Write a Review$')" ] || fail "the window went with the service down"
! grep -q reviewSent "$conf" || fail "a review the service never got is stored as sent"
[ -z "${VEXLIN_PICTURES:-}" ] || import -window "$window" \
    "$VEXLIN_PICTURES/review-problem-$(xdpyinfo | awk '/dimensions:/ {print $2}')-scale${QT_SCALE_FACTOR:-1}.png"

# Up again: what was typed goes out as it is.
serve
setting serviceBaseURL "http://127.0.0.1:$(cat "$scratch/port")"
xdotool key ctrl+Return
thanks_shown() { [ "$(height)" -lt "$form" ]; }
wait_for 100 thanks_shown || fail "no thank-you page once the service took the review"
[ "$(wc -l <"$received")" = 1 ] || fail "the service got $(wc -l <"$received") reviews"
for member in '"name":"Ann Lee"' '"rating":4' "\"text\":\"$text\""; do
    grep -qF "$member" "$received" || fail "sent without $member: $(cat "$received")"
done
xdotool key Return
window_gone() { [ -z "$(our_windows_named '^Write a Review$')" ]; }
wait_for 50 window_gone || fail "Return on the thank-you page did not close the window"
grep -qx "reviewSent=true" "$conf" || fail "the sent review is not kept"
kill -0 "$pid" || fail "the program ended"
no_failure_traced
echo "passed"
