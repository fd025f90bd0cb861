#!/usr/bin/env bash
# Scrolling capture end to end: the running program on the rig's X server, its
# scrolling hot key pressed and the viewport of a target page dragged over
# with xdotool; auto-scroll turns the target's wheel and the tall picture is
# checked in the save folder against the page itself.
#
#   scrolling.sh CASE SCROLL_TARGET HOTKEY_PROBE [SCALE]
#
# The rig is seeded with scrolling.conf (onboarding complete, saving on,
# auto-scroll at once, no clipboard, no Quick Access).
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
case_name=$1
target_program=${2:?}
probe=${3:?}
export QT_SCALE_FACTOR=${4:-1}
page="$work/page.ppm"
save_to_shots

target=""
cleanup() {
    stop_app
    [ -z "$target" ] || kill "$target" 2>/dev/null || true
}
trap cleanup EXIT

# The viewport at 100,100 (600 × 400), 40 pixels a wheel click (or $1),
# painting what scrolled in $2 ms after moving the rest (or at once), what
# another window uncovered $3 ms late (or at once), and taking the wheel's
# clicks in bursts, $4 ms after the first of each (or each click at once).
start_target() {
    "$target_program" 100 100 "${1:-40}" "$page" ${2:+"$2"} ${3:+"$3"} ${4:+"$4"} \
        >"$work/target.out" &
    target=$!
    wait_for 100 grep -q ready "$work/target.out" || fail "the target page did not appear"
}

# Threads of the program named after the capture's queue (the system keeps
# the first 15 characters).
capture_threads() { cat /proc/"$pid"/task/*/comm 2>/dev/null | grep -c '^Vexlin.scrollin' || true; }
no_capture_thread() { [ "$(capture_threads)" = 0 ]; }
scrolled_past() { # pixels
    [ "$(awk '$1 == "offset" { last = $2 } END { print last + 0 }' "$work/target.out")" -ge "$1" ]
}
hud_shown() { [ -n "$(xdotool search --onlyvisible --pid "$pid" --name '^Scrolling Capture$' 2>/dev/null)" ]; }

# The scrolling hot key and a drag over the whole viewport (or down to y $1).
start_capture() {
    xdotool mousemove 960 700
    xdotool key shift+alt+super+6
    wait_for_overlay
    drag 100 100 700 "${1:-500}"
    wait_for 30 hud_shown || fail "no HUD after the drag"
}

# The capture's one file, within 30 s: the whole page, pixel for pixel.
delivers_the_page() {
    wait_for 300 one_file || fail "no single file within 30 s: $(files)"
    file=$(files)
    [ "$(size_of "$file")" = 600x6000 ] || fail "the picture is $(size_of "$file"), not 600x6000"
    d=$(differing "$file" "$page")
    [ "$d" = 0 ] || fail "$d pixels differ from the page"
}

case "$case_name" in
auto_scroll)
    start_target
    start_app
    start=$(date +%s)
    start_capture
    delivers_the_page
    echo "delivered after $(($(date +%s) - start)) s"
    wait_for 20 no_capture_thread || fail "the capture thread is still there"
    hud_shown && fail "the HUD is still shown"
    "$probe" none Escape >/dev/null || fail "Escape is still held"
    no_failure_traced
    ;;
late_painter)
    # The page moves what stays in view at once and paints the rows that
    # scrolled in a moment later, as many programs do: a frame read in that
    # moment shows old rows where new ones belong, and none of them may reach
    # the picture.
    start_target 40 10
    start_app
    start_capture
    delivers_the_page
    no_failure_traced
    ;;
late_painter_in_bursts)
    # The same page on a busy machine: it takes the clicks that came while it
    # was busy all at once, so the screen goes from the last frame read
    # through a state never read (the first click painted) to the second
    # click's moved rows over the first one's, left there long enough for
    # two reads. Those rows are not what the last frame showed at the bottom,
    # and they are still not the page.
    start_target 40 110 0 150
    start_app
    start_capture
    delivers_the_page
    no_failure_traced
    ;;
late_expose)
    # The page repaints what the selection overlay covered 300 ms after the
    # overlay has gone; until then the screen shows what the overlay showed
    # there, the magnifier included (dragged up and left, the drag ends with
    # the magnifier inside the area), which the capture must not take for the
    # page's top.
    start_target 40 0 300
    start_app
    xdotool mousemove 960 700
    xdotool key shift+alt+super+6
    wait_for_overlay
    drag 700 500 100 100
    wait_for 30 hud_shown || fail "no HUD after the drag"
    delivers_the_page
    no_failure_traced
    ;;
escape)
    start_target
    start_app
    start_capture
    one_capture_thread() { [ "$(capture_threads)" = 1 ]; }
    wait_for 30 one_capture_thread || fail "no capture thread while capturing ($(capture_threads))"
    xdotool key Escape
    wait_for 20 no_window_shown ||
        fail "a window of the program is left after Escape: $(our_windows)"
    wait_for 20 no_capture_thread || fail "the capture thread outlived the capture"
    "$probe" none Escape >/dev/null || fail "Escape is still held after the capture"
    no_failure_traced
    # The program is free for the next capture. Once its screenshot is
    # saved, a picture of the cancelled capture, saved before it, would be
    # there too.
    xdotool key shift+alt+super+3
    screen=$(xdpyinfo | awk '/dimensions:/ {print $2}')
    screenshot_saved() {
        local f
        while IFS= read -r f; do
            [[ "$(basename "$f")" != .* ]] && [ "$(size_of "$f" 2>/dev/null)" = "$screen" ] && return 0
        done < <(files)
        return 1
    }
    wait_for 30 screenshot_saved || fail "no screenshot after the cancelled capture: $(files)"
    one_file || fail "Escape wrote a file: $(files)"
    ;;
window_closes)
    # The page closes mid-capture: the capture loses track for good, and
    # auto-scroll, its back-offs notwithstanding, ends it by itself once no
    # rows came for a while; what it had is delivered.
    start_target
    start_app
    start_capture
    # Closed once the capture has scrolled two views down, so that it has
    # more than the first view to deliver.
    wait_for 300 scrolled_past 800 || fail "the capture did not scroll the page"
    kill "$target"
    target=""
    wait_for 300 one_file || fail "the capture did not end by itself: $(files)"
    file=$(files)
    size=$(size_of "$file")
    [[ "$size" =~ ^600x([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -gt 800 ] ||
        fail "the picture is $size"
    convert "$page" -crop "$size+0+0" +repage "$work/top.png"
    d=$(differing "$file" "$work/top.png")
    [ "$d" = 0 ] || fail "$d pixels differ from the top of the page"
    wait_for 20 no_capture_thread || fail "the capture thread outlived the capture"
    hud_shown && fail "the HUD is still shown"
    no_failure_traced
    ;;
click_beyond_region)
    # A region 60 pixels high over a page that moves 50 pixels a click: no
    # click can be followed, yet auto-scroll ends the capture by itself, with
    # the one view it could take.
    start_target 50
    start_app
    start_capture 160
    wait_for 300 one_file || fail "the capture did not end by itself: $(files)"
    file=$(files)
    [ "$(size_of "$file")" = 600x60 ] || fail "the picture is $(size_of "$file"), not 600x60"
    convert "$page" -crop 600x60+0+0 +repage "$work/top.png"
    d=$(differing "$file" "$work/top.png")
    [ "$d" = 0 ] || fail "$d pixels differ from the top of the page"
    wait_for 20 no_capture_thread || fail "the capture thread outlived the capture"
    hud_shown && fail "the HUD is still shown"
    no_failure_traced
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
echo "1 passed, 0 failed"
