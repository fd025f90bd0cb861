#!/usr/bin/env bash
# An alert of ours left where the user cannot see it, while it holds the
# whole program: "could not check for updates", from the tray's "Check for
# Updates…" with the service unreachable. Covered by another window that
# stays on top, a click on the tray icon brings it back as the active window;
# left on another desktop, the click brings it to the desktop the user is on;
# covered again, a second start of the program brings it back. Each time
# Return then reaches its default button; at the end it closes the alert.
#
#   alert_front.sh APP_WINDOW
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/x11/tray.sh
source "$(dirname "$0")/tray.sh"
app_window=${1:?}

cover_pid=""
cleanup() {
    stop_app
    [ -z "$cover_pid" ] || kill "$cover_pid" 2>/dev/null || true
    stop_tray
}
trap cleanup EXIT

# Nothing listens on the discard port: the check fails at once.
setting serviceBaseURL "http://127.0.0.1:9"
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')

start_tray
panel_up() { xwininfo -root -tree | grep -q '"panel": ("panel" "trayer")'; }
wait_for 50 panel_up || fail "the tray did not come up"
start_app
wait_for_icon

alert=""
alert_up() {
    local w
    for w in $(our_windows); do
        if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG; then
            alert=$w
            return 0
        fi
    done
    return 1
}
alert_active() { [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$alert" ]; }
desktop_of() { xprop -id "$1" _NET_WM_DESKTOP | awk '{print $NF}'; }
current_desktop() { xprop -root _NET_CURRENT_DESKTOP | awk '{print $NF}'; }

from_tray_menu Up Up Up Up Up
wait_for 100 alert_up || fail "no alert after the check with the service unreachable"
wait_for 50 alert_active || fail "the alert did not open as the active window"

# Another program's window that stays on top covers the screen below the
# tray and has the focus.
"$app_window" Cover cover above >"$scratch/cover.out" &
cover_pid=$!
cover=""
cover_up() {
    cover=$(head -n 1 "$scratch/cover.out" 2>/dev/null || true)
    [ -n "$cover" ]
}
wait_for 50 cover_up || fail "the covering window did not appear"
cover_screen() {
    # All of the screen below the tray's panel.
    xdotool windowmove --sync "$cover" 0 100
    xdotool windowsize --sync "$cover" "$screen_w" "$((screen_h - 100))"
    xdotool windowactivate --sync "$cover"
    covered() { [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$((cover))" ]; }
    wait_for 50 covered || fail "the covering window did not take the focus"
}
picture() { # name
    [ -z "${VEXLIN_PICTURES:-}" ] ||
        import -window root "$VEXLIN_PICTURES/alert-$1-${screen_w}x${screen_h}-scale${QT_SCALE_FACTOR:-1}.png"
}

# Covered: a click on the icon.
cover_screen
icon_middle
xdotool mousemove "$cx" "$cy" click 1
wait_for 50 alert_active || fail "a click on the tray icon did not bring the covered alert forward"
picture tray-click

# On another desktop: a click on the icon brings it here.
xdotool set_num_desktops 2
xdotool set_desktop 1
on_second() { [ "$(current_desktop)" = 1 ]; }
wait_for 50 on_second || fail "the desktop did not change"
alert_active && fail "the alert is still active on the other desktop"
xdotool mousemove "$cx" "$cy" click 1
here_and_active() { alert_active && [ "$(desktop_of "$alert")" = 1 ]; }
wait_for 50 here_and_active ||
    fail "the alert is not active here (desktop $(desktop_of "$alert"), active $(xdotool getactivewindow))"
[ "$(current_desktop)" = 1 ] || fail "the click took the user to desktop $(current_desktop)"
picture other-desktop

# Covered again, from the first desktop (activating the cover goes there): a
# second start of the program.
cover_screen
status=0
timeout 60 "$app" >"$scratch/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the second start exited with $status: $(cat "$scratch/second.log")"
here_and_active() { alert_active && [ "$(desktop_of "$alert")" = "$(current_desktop)" ]; }
wait_for 50 here_and_active || fail "a second start did not bring the covered alert forward"
picture second-start
# Nothing else opened on the way (the settings wait behind the alert).
[ -z "$(our_windows_named '^General$')" ] || fail "the settings opened too"

# The default button has the keyboard: Return closes the alert.
xdotool key Return
alert_gone() { ! xwininfo -id "$alert" 2>/dev/null | grep -q IsViewable; }
wait_for 50 alert_gone || fail "Return left the alert up"
kill -0 "$pid" || fail "the program ended"
echo "1 passed, 0 failed"
