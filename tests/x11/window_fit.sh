#!/usr/bin/env bash
# Every window of ours stands whole on the screen, frame and all, at the
# scale the test runs the program at (QT_SCALE_FACTOR): the welcome guide of
# a first start with its closing button, the settings a second start opens,
# the editor a full-screen capture opens, and the About and review windows
# its application menu opens (typing goes into the review's name field and
# Escape closes it), each centred on the screen when it opens, and the
# settings open centred again from the editor.
# A 1920×1080 screen at scale 2
# has 960×540 points, less than the welcome guide and the settings are tall.
#
#   window_fit.sh
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
save_to_shots
setting hasCompletedOnboarding false
setting openEditor true
setting showQuickAccess false
trap stop_app EXIT

read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
# The pictures' names say the screen as well as the scale: two cases share a scale.
pictured() { echo "$VEXLIN_PICTURES/$1-${screen_w}x${screen_h}-scale${QT_SCALE_FACTOR:-1}.png"; }

# The window with its window manager's frame inside the screen; $where says
# where it stands.
where=""
fits() { # window
    local info x y w h left right top bottom
    info=$(xwininfo -id "$1")
    x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
    w=$(awk '/^  Width:/ {print $2}' <<<"$info")
    h=$(awk '/^  Height:/ {print $2}' <<<"$info")
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS |
        sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p')
    left=${left:-0} right=${right:-0} top=${top:-0} bottom=${bottom:-0}
    where="${w}x${h}+${x}+${y} on ${screen_w}x${screen_h}, frame $left $right $top $bottom"
    [ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] &&
        [ $((x + w + right)) -le "$screen_w" ] && [ $((y + h + bottom)) -le "$screen_h" ]
}

# The window in the middle of the screen: across, its middle is the screen's;
# down, its title bar may count or not, and a window taller than the screen
# stands at its top.
centred() { # window
    local w h x y top off_x off_y
    read -r w h x y <<<"$(window_geometry "$1" | tr 'x+' '  ')"
    read -r _ _ top _ < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
    off_x=$((x + w / 2 - screen_w / 2))
    off_y=$((y + h / 2 - screen_h / 2))
    [ "${off_x#-}" -le 2 ] && { [ "${off_y#-}" -le $((top + 2)) ] || [ $((y - top)) -eq 0 ]; }
}

# Taken in by the window manager, which frames a window before it maps it.
managed() { # window
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= *[0-9]'
}
# The window managed and whole on the screen, and centred when asked: a
# window the program or the window manager still moves comes there or fails.
placed() { # window [centred]
    managed "$1" && fits "$1" && { [ -z "${2:-}" ] || centred "$1"; }
}
placed_whole() { # window what
    wait_for 30 placed "$1" || fail "$2 runs off the screen: $where"
    echo "$2: $where"
}
placed_centred() { # window what
    wait_for 30 placed "$1" centred || fail "$2 is not whole and centred: $where"
    echo "$2: $where"
}

start_app
welcome=""
find_welcome() {
    welcome=$(our_windows_named '^Welcome to Vexlin Capture$' | head -n 1)
    [ -n "$welcome" ]
}
wait_for 50 find_welcome || fail "a first start showed no welcome guide"
placed_centred "$welcome" "the welcome guide"
import -window "$welcome" "$work/welcome.png"
[ -z "${VEXLIN_PICTURES:-}" ] || cp "$work/welcome.png" "$(pictured welcome)"
# Its closing button ends the guide: Return presses it.
xdotool windowactivate --sync "$welcome" 2>/dev/null || true
xdotool key Return
welcome_gone() { [ -z "$(our_windows_named '^Welcome to Vexlin Capture$')" ]; }
wait_for 30 welcome_gone || fail "Return did not close the welcome guide"

timeout 10 "$app" >/dev/null 2>&1 || fail "the second start failed"
settings=""
find_settings() {
    settings=$(our_windows_named '^General$' | head -n 1)
    [ -n "$settings" ]
}
wait_for 50 find_settings || fail "the second start opened no settings"
placed_whole "$settings" "the settings"
[ -z "${VEXLIN_PICTURES:-}" ] || import -window "$settings" "$(pictured settings)"
xdotool windowactivate --sync "$settings" 2>/dev/null || true
xdotool key ctrl+w
settings_gone() { [ -z "$(our_windows_named '^General$')" ]; }
wait_for 30 settings_gone || fail "Ctrl+W did not close the settings"

xdotool mousemove $((screen_w / 2)) $((screen_h / 2))
xdotool key shift+alt+super+3
editor=""
find_editor() {
    editor=$(our_windows_named '^Vexlin Capture\*?$' | head -n 1)
    [ -n "$editor" ]
}
wait_for 50 find_editor || fail "the full-screen capture opened no editor"
placed_whole "$editor" "the editor"
[ -z "${VEXLIN_PICTURES:-}" ] || import -window "$editor" "$(pictured editor)"

# An item of the editor's application menu, the first menu of its bar: the
# item's middle so many points below the bar's top.
points() { awk -v p="$1" -v s="${QT_SCALE_FACTOR:-1}" 'BEGIN { printf "%d", p * s }'; }
from_menu() { # points-down window-title what
    local x y found="" title=$2
    read -r x y < <(xwininfo -id "$editor" |
        awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {print x, $4}')
    xdotool windowactivate --sync "$editor" 2>/dev/null || true
    local shown
    shown=$(our_windows | wc -l)
    xdotool mousemove $((x + $(points 40))) $((y + $(points 10))) click 1
    # A press and release on an item pick it whether or not the pointer
    # rested on it: the menu open is all the click needs.
    menu_open() { [ "$(our_windows | wc -l)" -gt "$shown" ]; }
    wait_for 30 menu_open || fail "the editor's application menu did not open"
    xdotool mousemove --sync $((x + $(points 60))) $((y + $(points "$1")))
    xdotool click 1
    find_it() {
        found=$(our_windows_named "^$title\$" | head -n 1)
        [ -n "$found" ]
    }
    wait_for 50 find_it || fail "the application menu opened no $3"
    # It opens in the middle of the screen, not beside the editor.
    placed_centred "$found" "the $3"
    [ -z "${VEXLIN_PICTURES:-}" ] ||
        import -window "$found" "$(pictured "${3// /-}")"
    closed() { [ -z "$(our_windows_named "^$title\$")" ]; }
    if [ "${4:-}" = typed ]; then
        # Typing goes into its first field as soon as it has the focus, and
        # Escape closes it from there.
        has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$found" ]; }
        wait_for 30 has_focus || fail "the $3 did not get the focus"
        xdotool type --delay 20 "Zed"
        xdotool key Escape
        wait_for 30 closed || fail "Escape after typing did not close the $3"
        return
    fi
    xdotool windowactivate --sync "$found" 2>/dev/null || true
    xdotool key ctrl+w
    wait_for 30 closed || fail "Ctrl+W did not close the $3"
}
from_menu 36 'About Vexlin Capture' 'About window'
from_menu 80 'Write a Review' 'review window'
from_menu 80 'Write a Review' 'review window' typed

# The settings open again centred on the screen, as they were first shown,
# not where the window manager finds room beside the editor.
xdotool windowactivate --sync "$editor" 2>/dev/null || true
xdotool key ctrl+comma
wait_for 50 find_settings || fail "Ctrl+, opened no settings"
placed_centred "$settings" "the settings"
no_failure_traced
echo "passed"
