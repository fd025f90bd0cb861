# shellcheck shell=bash
# The tray for the end-to-end scripts that walk the program from its icon's
# menu, sourced after lib.sh: a tray (trayer) that the script ends, the icon's
# window in it, and its menu opened by a click.

tray=""
start_tray() {
    trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel \
        --height 32 >/dev/null 2>&1 &
    tray=$!
}
stop_tray() {
    if [ -n "$tray" ]; then
        kill "$tray" 2>/dev/null || true
        wait "$tray" 2>/dev/null || true
    fi
    tray=""
}

# Sets $icon to our icon's window inside the tray.
icon=""
icon_embedded() {
    icon=$(xwininfo -root -tree | awk '/"trayer"/ {inside = 1}
        inside && /"vexlin-capture"/ {print $1; exit}')
    [ -n "$icon" ]
}
wait_for_icon() { wait_for 50 icon_embedded || fail "the icon is not in the tray"; }

# Sets $geometry to our icon's place (WxH+X+Y) and $cx, $cy to its middle.
geometry=""
icon_middle() {
    local w h x y
    geometry=$(window_geometry "$icon")
    read -r w h x y <<<"$(tr 'x+' '  ' <<<"$geometry")"
    cx=$((x + w / 2))
    cy=$((y + h / 2))
}

# Clicks the icon until its menu is up (a click that comes while the icon is
# still settling in the tray may go unanswered), then presses the keys given,
# counted from the bottom of the menu with Up, and Return.
from_tray_menu() { # keys…
    local w h x y before
    read -r w h x y <<<"$(window_geometry "$icon" | tr 'x+' '  ')"
    before=$(our_windows | wc -l)
    menu_up() { [ "$(our_windows | wc -l)" -gt "$before" ]; }
    for _ in 1 2 3; do
        xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
        if wait_for 20 menu_up; then
            xdotool key "$@" Return
            return 0
        fi
    done
    fail "clicks on the icon opened no menu"
}
