#!/usr/bin/env bash
# The update check a person starts from the tray's "Check for Updates…",
# against a service of the test's own, at the scale the test runs the program
# at (QT_SCALE_FACTOR): a newer release is announced in an alert that is the
# active window and stands whole on the screen, it is recorded as announced,
# and Escape (Later) closes it; with the service gone the same item tells that
# the program could not check, in an alert that Return closes. The program
# runs on throughout.
#
#   update_check.sh UPDATE_SERVER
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

"$server" offer >"$scratch/port" 2>"$scratch/server.log" &
served=$!
port_known() { [ -s "$scratch/port" ]; }
wait_for 50 port_known || fail "the server did not start: $(cat "$scratch/server.log")"
setting serviceBaseURL "http://127.0.0.1:$(cat "$scratch/port")"

read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')

start_tray
start_app
wait_for_icon

of_type() { # window type
    xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "_NET_WM_WINDOW_TYPE_$2"
}
windows_of_type() { # type
    local w
    for w in $(our_windows); do
        if of_type "$w" "$1"; then echo "$w"; fi
    done
    return 0
}

# "Check for Updates…" is the fifth item from the bottom of the tray's menu
# (Quit, Settings…, Welcome Guide…, the review item, then it), with an update
# on offer or without.
check_from_tray() { from_tray_menu Up Up Up Up Up; }

alert=""
alert_up() {
    alert=$(windows_of_type DIALOG | head -n 1)
    [ -n "$alert" ]
}
alert_gone() { [ -z "$(windows_of_type DIALOG)" ]; }
# The alert is the active window, whole on the screen with its frame.
alert_shown() { # what
    local w h x y left right top bottom
    wait_for 100 alert_up || fail "no $1"
    alert_active() { [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$alert" ]; }
    wait_for 50 alert_active || fail "the $1 is not the active window"
    read -r w h x y <<<"$(window_geometry "$alert" | tr 'x+' '  ')"
    read -r left right top bottom < <(xprop -id "$alert" _NET_FRAME_EXTENTS |
        sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p')
    left=${left:-0} right=${right:-0} top=${top:-0} bottom=${bottom:-0}
    [ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] &&
        [ $((x + w + right)) -le "$screen_w" ] && [ $((y + h + bottom)) -le "$screen_h" ] ||
        fail "the $1 runs off the ${screen_w}x${screen_h} screen: ${w}x${h}+${x}+${y}"
    [ -z "${VEXLIN_PICTURES:-}" ] ||
        import -window "$alert" "$VEXLIN_PICTURES/${1// /-}-${screen_w}x${screen_h}-scale${QT_SCALE_FACTOR:-1}.png"
}

# A newer release: announced, recorded, and gone with Escape.
check_from_tray
alert_shown "update alert"
grep -qx "announcedUpdateBuild=999999" "$conf" || fail "the release was not recorded as announced"
xdotool key Escape
wait_for 50 alert_gone || fail "Escape left the update alert up"

# The service gone: the check says so, and Return closes that.
kill "$served"
wait "$served" 2>/dev/null || true
served=""
check_from_tray
alert_shown "check-failed alert"
xdotool key Return
wait_for 50 alert_gone || fail "Return left the check-failed alert up"
kill -0 "$pid" || fail "the program ended"
no_failure_traced
echo "passed"
