#!/usr/bin/env bash
# The shortcut recorder against the real hot keys, also reached with the
# keyboard alone, and the welcome window of a first start.
#   shortcuts.sh CASE PANE PROBE [SCALE]
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
case_name=$1 pane=$2 probe=$3

pane_pid=""
pane_out="$scratch/pane.out"
cleanup() {
    for p in $pane_pid $holder ${other:-}; do kill "$p" 2>/dev/null || true; done
    stop_app
}
trap cleanup EXIT

# A second start opens the settings; the arrow keys pick Shortcuts, and Tab
# and Space start listening on the area's field, which lets its keys go.
active_named() { [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "$1" ]; }
listen_on_area_field() {
    timeout 10 "$app" >"$scratch/second.log" 2>&1 || fail "the second start failed"
    wait_for 50 active_named General || fail "the settings are not the active window"
    xdotool key Down Down
    wait_for 30 active_named Shortcuts || fail "the arrow keys did not pick Shortcuts"
    xdotool key Tab space
    released() { "$probe" shift+alt+super 4 >/dev/null; }
    wait_for 50 released || fail "Tab and Space did not start listening on the area's field"
}

case "$case_name" in
record_area)
    "$pane" >"$pane_out" 2>"$scratch/pane.err" &
    pane_pid=$!
    pane_up() { grep -q '^area ' "$pane_out"; }
    wait_for 100 pane_up || fail "the pane did not show: $(cat "$scratch/pane.err")"
    read -r _ x y < <(grep '^area ' "$pane_out")
    # The defaults are held: nobody else gets the area's keys.
    probe_says 3 shift+alt+super 4

    xdotool mousemove "$x" "$y" click 1
    # While the recorder listens every hot key is free.
    listening() { "$probe" shift+alt+super 4 >/dev/null; }
    wait_for 50 listening || fail "the recorder did not start listening"
    probe_says 0 shift+alt+super 4
    probe_says 0 shift+alt+super 5
    xdotool key ctrl+shift+4
    stored() { grep -q '^stored ' "$pane_out"; }
    wait_for 50 stored || fail "nothing was stored"
    [ "$(grep '^stored ' "$pane_out")" = 'stored {"keyCode":21,"modifiers":393216}' ] ||
        fail "stored: $(cat "$pane_out")"
    # Afterwards the new key is ours, the old one is nobody's, the others are
    # back.
    probe_says 3 control+shift 4
    probe_says 0 shift+alt+super 4
    probe_says 3 shift+alt+super 5
    ;;

print_key)
    # Ctrl+Print recorded for the full-screen capture, then pressed to the
    # running program, makes a screenshot of the whole screen.
    scale=${4:-1}
    export QT_SCALE_FACTOR=$scale
    save_to_shots
    setting showQuickAccess false
    setting saveToDisk true
    "$pane" >"$pane_out" 2>"$scratch/pane.err" &
    pane_pid=$!
    pane_up() { grep -q '^fullscreen ' "$pane_out"; }
    wait_for 100 pane_up || fail "the pane did not show: $(cat "$scratch/pane.err")"
    read -r _ x y < <(grep '^fullscreen ' "$pane_out")
    xdotool mousemove "$x" "$y" click 1
    # Listening: the hot keys stand aside.
    released() { "$probe" shift+alt+super 3 >/dev/null; }
    wait_for 50 released || fail "the recorder did not start listening"
    xdotool key ctrl+Print
    stored() { grep -q '"fullscreen":{"keyCode":105,"modifiers":262144}' "$pane_out"; }
    wait_for 50 stored || fail "Ctrl+Print was not stored: $(cat "$pane_out")"
    kill "$pane_pid"
    wait "$pane_pid" 2>/dev/null || true
    pane_pid=""

    start_app
    [ -z "$(files)" ] || fail "files before the press: $(files)"
    xdotool key ctrl+Print
    wait_for 100 one_file || fail "Ctrl+Print made no file: $(files)"
    screen=$(xdpyinfo | awk '/dimensions:/ {print $2}')
    [ "$(size_of "$(files)")" = "$screen" ] || fail "the file is $(size_of "$(files)"), not $screen"
    ;;

shared_keys)
    # The window capture given the area's keys: both rows are outlined.
    export QT_SCALE_FACTOR=${4:-1}
    "$pane" >"$pane_out" 2>"$scratch/pane.err" &
    pane_pid=$!
    pane_up() { grep -q '^window ' "$pane_out"; }
    wait_for 100 pane_up || fail "the pane did not show: $(cat "$scratch/pane.err")"
    read -r _ x y < <(grep '^window ' "$pane_out")
    xdotool mousemove "$x" "$y" click 1
    released() { "$probe" shift+alt+super 5 >/dev/null; }
    wait_for 50 released || fail "the recorder did not start listening"
    xdotool key shift+alt+super+4
    both() { [ "$(grep '^flagged ' "$pane_out" | tail -n 1)" = "flagged area window" ]; }
    wait_for 50 both || fail "not both flagged: $(cat "$pane_out")"
    ;;

keyboard_record)
    # The settings walked without the mouse: a second start opens them as the
    # active window, the arrow keys pick Shortcuts in the sidebar, Tab reaches
    # the area's field at once, Space starts listening and the keys typed are
    # stored; Escape ends a listening that was started again.
    export QT_SCALE_FACTOR=${4:-1}
    start_app
    listen_on_area_field
    xdotool key ctrl+shift+9
    # The store keeps the map as JSON in a quoted string.
    stored() { grep -qF '\"area\":{\"keyCode\":25,\"modifiers\":393216}' "$conf"; }
    wait_for 50 stored || fail "Ctrl+Shift+9 was not stored: $(grep shortcuts "$conf")"
    probe_says 3 control+shift 9
    # Listening again, Escape ends it and keeps the new key.
    xdotool key space
    wait_for 50 released || fail "Space did not start listening again"
    xdotool key Escape
    held_again() { ! "$probe" shift+alt+super 3 >/dev/null; }
    wait_for 50 held_again || fail "Escape did not end the listening"
    probe_says 3 control+shift 9
    stored || fail "Escape changed the stored key: $(grep shortcuts "$conf")"
    ;;

taken_key)
    # Another program holds Ctrl+Shift+9 as its hot key. Typed to the
    # listening field it is recorded all the same, and the settings say at
    # once that it is taken.
    export QT_SCALE_FACTOR=${4:-1}
    hold_with_probe control+shift 9
    start_app
    listen_on_area_field
    xdotool key ctrl+shift+9
    stored() { grep -qF '\"area\":{\"keyCode\":25,\"modifiers\":393216}' "$conf"; }
    wait_for 50 stored || fail "Ctrl+Shift+9 was not recorded: $(grep shortcuts "$conf")"
    taken() { grep -q "coordinator: hotkeys conflicts=area$" "$log"; }
    wait_for 50 taken || fail "the area's new keys are not reported as taken"
    # Listening is over: the other hot keys are ours again.
    held_again() { ! "$probe" shift+alt+super 3 >/dev/null; }
    wait_for 50 held_again || fail "the hot keys did not come back"

    # Listening again, the user turns to another program's window: listening
    # ends there, and what is typed in that window stays its own.
    xlogo -geometry 300x200+40+40 >/dev/null 2>&1 &
    other=$!
    other_window=""
    other_shown() {
        other_window=$(xdotool search --onlyvisible --class XLogo 2>/dev/null | head -n 1)
        [ -n "$other_window" ]
    }
    wait_for 50 other_shown || fail "the other program's window did not show"
    settings=$(our_windows_named '^Shortcuts$' | head -n 1)
    xdotool windowactivate --sync "$settings"
    xdotool key space
    wait_for 50 released || fail "Space did not start listening again"
    xdotool windowactivate --sync "$other_window"
    wait_for 50 held_again || fail "listening went on after the user turned to another window"
    xdotool key ctrl+shift+8
    kill "$other"
    stored || fail "a key typed in another window was recorded: $(grep shortcuts "$conf")"
    ;;

welcome_closes)
    # No settings at all: a first start.
    rm -f "$conf"
    start_app
    welcome() { [ -n "$(our_windows_named 'Welcome to Vexlin Capture')" ]; }
    wait_for 50 welcome || fail "no welcome window"
    grep -q '^hasCompletedOnboarding=true' "$conf" 2>/dev/null && fail "completed before closing"
    window=$(our_windows_named 'Welcome to Vexlin Capture' | head -1)
    # The window manager's close (openbox: Alt+F4), not the program's button.
    # On a loaded machine the manager once let the press go by (the window
    # active, nothing closed): it is pressed again, as a user would, while
    # the window stays.
    closed() { ! welcome; }
    for _ in 1 2 3; do
        xdotool windowactivate --sync "$window" 2>/dev/null || true
        xdotool key --clearmodifiers alt+F4
        wait_for 30 closed && break
    done
    closed || fail "the welcome window stayed"
    done_flag() { grep -q '^hasCompletedOnboarding=true' "$conf"; }
    wait_for 20 done_flag || fail "onboarding not stored: $(cat "$conf")"
    kill -0 "$pid" || fail "the program ended with the window"
    ;;

*) fail "unknown case $case_name" ;;
esac
echo "1 passed, 0 failed"
