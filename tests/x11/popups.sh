#!/usr/bin/env bash
# Our rounded pop-ups on a screen without a compositing manager: while the
# self-timer's countdown or a toast is shown, everything around its rounded
# outline is exactly what the screen showed before (no black box, no black
# corners), and the inside is the panel. At the given scale (QT_SCALE_FACTOR).
#
#   popups.sh CASE SCALE OUTLINE_CHECK PANEL_GRAB [TEXT_TARGET]
#   CASE: self_timer | toast
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
case_name=$1
scale=$2
check=${3:?}
panel_grab=${4:?}
text_target=${5:-}

target=""
grabber=""
cleanup() {
    [ -z "$grabber" ] || kill "$grabber" 2>/dev/null || true
    stop_app
    [ -z "$target" ] || { kill "$target" 2>/dev/null || true; wait "$target" 2>/dev/null || true; }
}
trap cleanup EXIT

mkdir -p "$work"
# A patterned desktop, so that black corners or a shifted panel cannot pass
# for the background.
xsetroot -mod 7 7 -fg '#c04040' -bg '#4080c0'

# The screen in during.png the moment one of our panels is shown and
# painted, caught by a program of its own (a toast is up for 1.8 s only); sets
# x, y, width and height to the panel's window.
grab_panel() {
    local found
    found=$("$panel_grab" "$pid" "$work/before.png" "$work/during.png" 60) || return 1
    read -r x y width height <<<"$found"
}

# No compositing manager runs here: the case the masks are for.
if xprop -root 2>/dev/null | grep -q '_NET_WM_CM_S0'; then fail "a compositing manager runs"; fi

case "$case_name" in
self_timer)
    QT_SCALE_FACTOR=$scale start_app
    import -window root "$work/before.png"
    xdotool key shift+alt+super+4
    side=$((96 * scale))
    grab_panel || fail "no countdown painted after the area hot key"
    [ "$width" = "$side" ] || fail "the countdown is ${width} pixels wide, not $side"
    "$check" "$work/before.png" "$work/during.png" "$x" "$y" "$width" "$height" \
        $((22 * scale)) 24 || fail "the countdown changes the screen outside its rounded square"
    xdotool key Escape
    ;;
toast)
    # The cheapest toast: a text capture of white, which finds no text.
    "$text_target" --text "" >"$scratch/target.out" 2>&1 &
    target=$!
    wait_for 100 grep -q ready "$scratch/target.out" || fail "the target window did not come up"
    QT_SCALE_FACTOR=$scale start_app
    import -window root "$work/before.png"
    xdotool key shift+alt+super+2
    wait_for_overlay
    # Looked for from before the drag: a toast is up for a moment, which on a
    # busy machine can pass before a look begun after it starts. The first
    # toast painted may be "Recognizing text…", a toast window all the same.
    "$panel_grab" "$pid" "$work/before.png" "$work/during.png" 60 >"$work/grab.txt" &
    grabber=$!
    drag 230 230 1070 570
    wait_for 300 grep -q 'coordinator: text toast title="No text found"' "$log" ||
        fail "no \"No text found\" toast"
    wait "$grabber" || fail "no toast painted"
    grabber=""
    read -r x y width height <"$work/grab.txt"
    # The capsule lies inside a 12-point margin kept for the shadow, 4 points
    # more below, where the shadow drops.
    inset=$((12 * scale))
    capsule_height=$((height - 2 * inset - 4 * scale))
    "$check" "$work/before.png" "$work/during.png" $((x + inset)) $((y + inset)) \
        $((width - 2 * inset)) "$capsule_height" "$(awk "BEGIN {print $capsule_height / 2}")" 24 ||
        fail "the toast changes the screen outside its capsule"
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
no_failure_traced
echo "1 passed, 0 failed"
