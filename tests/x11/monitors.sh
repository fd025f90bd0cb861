#!/usr/bin/env bash
# Two monitors of different sizes, the primary one (the rig's --primary 1)
# right of the other, in the running program:
#   card_follows  a display goes away while the area capture's Quick Access
#                 card stands in its bottom-left corner: the card comes to the
#                 same corner of the display that is left, whole on it, and
#                 still answers the pointer (its Copy copies the area).
#   pin_follows   a display goes away while a pin given by the card stands on
#                 it: the pin comes whole onto the display that is left, its
#                 size and picture unchanged.
#   recording_display_goes  the display chosen for a whole-display recording
#                 goes away in setup: the frame and the control bar go with
#                 it, a toast says why and nothing is written; it comes back
#                 and is recorded, then goes away while recording: the
#                 recording stops, a toast says why, and the movie of that
#                 display until then is saved.
#   scrolling_display_goes  a scrolling capture of an area of the display
#                 that goes away: its panel goes with it, and the picture it
#                 took until then is saved, pixel for pixel.
#   shots         on each display in turn: the full-screen hot key with the
#                 pointer there takes exactly that display's pixels, and an
#                 area dragged from it across the seam onto the other display
#                 ends at the seam, with exactly the screen's pixels.
#
#   window_across a window over the seam, picked in window mode from its part
#                 on each display: the picture is the whole window with its
#                 frame, pixel for pixel, with nothing of the overlay in it.
#
#   monitors.sh CASE ROOT_PATTERN CAPTURE_TARGET GONE [SCALE]
#
# GONE is the RandR monitor (vexlin-N, from the left) that is taken away, the
# capture made on it; shots starts on it. SCALE (QT_SCALE_FACTOR, 1 by default)
# multiplies every size and place in points.
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
case_name=$1
pattern=${2:?}
target_program=${3:?}
gone=${4:?}
s=${5:-1}
export QT_SCALE_FACTOR=$s
save_to_shots
setting copyToClipboard false
setting showQuickAccess true
setting quickAccessCorner bottomLeft
setting quickAccessAutoClose false
finish() {
    stop_app
    for t in "${targets[@]}"; do kill "$t" 2>/dev/null || true; done
}
trap finish EXIT

# "W H X Y" of a RandR monitor, in pixels.
monitor() { # name
    xrandr --listmonitors | awk -v name="$1" '$2 ~ "^[*+]*" name "$" {
        split($3, g, /[x+\/]/); print g[1], g[3], g[5], g[6] }'
}
read -r gw gh gx gy <<<"$(monitor "$gone")"
[ -n "$gw" ] || fail "no monitor $gone: $(xrandr --listmonitors)"
# The other monitor, which stays.
stays=$(xrandr --listmonitors | awk -v name="$gone" 'NR > 1 && $2 !~ "^[*+]*" name "$" {
    sub(/^[*+]*/, "", $2); print $2 }' | head -n 1)
read -r sw sh sx sy <<<"$(monitor "$stays")"

cards() { our_windows_named '^Quick Access$'; }
card=""
place=""
# The one card stands in the bottom-left corner of the monitor W H X Y, 6
# points in from its left and bottom sides.
card_in_corner_of() { # w h x y
    local w h x y
    card=$(cards | head -n 1)
    [ -n "$card" ] && [ "$(cards | wc -l)" = 1 ] || return 1
    place=$(window_geometry "$card")
    IFS='x+' read -r w h x y <<<"$place"
    [ "$x" = $(($3 + 6 * s)) ] && [ $((y + h)) = $(($4 + $2 - 6 * s)) ]
}
inside() { # WxH+X+Y mw mh mx my
    local w h x y
    IFS='x+' read -r w h x y <<<"$1"
    [ "$x" -ge "$4" ] && [ "$y" -ge "$5" ] && [ $((x + w)) -le $(($4 + $2)) ] &&
        [ $((y + h)) -le $(($5 + $3)) ]
}

# An area of 300 × 200 points 100 points in from the top-left corner of the
# monitor that goes, kept as $work/area.png; its card in that monitor's
# corner.
ax=$((gx + 100 * s))
ay=$((gy + 100 * s))
aw=$((300 * s))
ah=$((200 * s))
capture_on_gone() {
    "$pattern" paint 5 || fail "could not paint the desktop"
    import -window root -crop "${aw}x${ah}+${ax}+${ay}" +repage "$work/area.png"
    xdotool mousemove $((ax - 20)) $((ay - 20))
    xdotool key shift+alt+super+4
    wait_for_overlay
    drag "$ax" "$ay" $((ax + aw)) $((ay + ah))
    wait_for 30 card_in_corner_of "$gw" "$gh" "$gx" "$gy" ||
        fail "no card in the corner of $gone: ${place:-none}"
}
# Takes the monitor away, the pointer left where it was, on no monitor now.
take_away() {
    xrandr --delmonitor "$gone" >/dev/null
    monitors_left() { [ "$(xrandr --listmonitors | head -n 1)" = "Monitors: 1" ]; }
    wait_for 30 monitors_left || fail "$gone is still there: $(xrandr --listmonitors)"
}

case "$case_name" in
card_follows)
    start_app
    capture_on_gone
    size=${place%%+*}
    take_away
    wait_for 30 card_in_corner_of "$sw" "$sh" "$sx" "$sy" ||
        fail "the card did not come to the corner of $stays: ${place:-none}"
    [ "${place%%+*}" = "$size" ] || fail "the card changed its size: $size to ${place%%+*}"
    inside "$place" "$sw" "$sh" "$sx" "$sy" || fail "the card at $place is not whole on $stays"
    # Its Copy, where the card now stands, puts the area on the clipboard.
    IFS='x+' read -r w h x y <<<"$place"
    # "Copy" stands left of the middle of the tile, 18 points in.
    hover_card "$card" $((x + w / 2 - 38 * s)) $((y + h / 2))
    xdotool click 1
    clipboard_png() {
        xclip -selection clipboard -t image/png -o >"$work/clip.png" 2>/dev/null &&
            [ -s "$work/clip.png" ] && identify "$work/clip.png" >/dev/null 2>&1
    }
    wait_for 30 clipboard_png || fail "no PNG on the clipboard after the moved card's Copy"
    d=$(differing "$work/clip.png" "$work/area.png")
    [ "$d" = 0 ] || fail "$d pixels of the copy differ from the area"
    card_gone() { [ -z "$(cards)" ]; }
    wait_for 30 card_gone || fail "the card stays after its Copy"
    ;;
pin_follows)
    start_app
    capture_on_gone
    # The card's Pin to Screen, 6 points in from the tile's bottom-left.
    IFS='x+' read -r w h x y <<<"$place"
    hover_card "$card" $((x + (18 + 20) * s)) $((y + h - (18 + 20) * s))
    xdotool click 1
    pin=""
    find_pin() {
        pin=$(our_windows_named '^Pinned Screenshot$' | head -n 1)
        [ -n "$pin" ]
    }
    wait_for 30 find_pin || fail "Pin to Screen showed no pinned screenshot"
    pinned=$(window_geometry "$pin")
    [ "${pinned%%+*}" = "${aw}x${ah}" ] || fail "the pin is $pinned"
    inside "$pinned" "$gw" "$gh" "$gx" "$gy" || fail "the pin at $pinned is not on $gone"
    take_away
    pin_on_stays() {
        pinned=$(window_geometry "$pin")
        inside "$pinned" "$sw" "$sh" "$sx" "$sy"
    }
    wait_for 30 pin_on_stays || fail "the pin stays at $pinned, not whole on $stays"
    [ "${pinned%%+*}" = "${aw}x${ah}" ] || fail "the pin changed its size: $pinned"
    # The pointer off the pin, whose close mark then goes: inside its rounded
    # corners it shows the capture.
    xdotool mousemove "$sx" "$((sy + sh - 1))"
    IFS='x+' read -r w h x y <<<"$pinned"
    e=$((8 * s))
    convert "$work/area.png" -crop "$((w - 2 * e))x$((h - 2 * e))+${e}+${e}" +repage "$work/want.png"
    d=""
    pin_shows_capture() {
        import -window root -crop "$((w - 2 * e))x$((h - 2 * e))+$((x + e))+$((y + e))" +repage \
            "$work/pin.png"
        d=$(differing "$work/pin.png" "$work/want.png")
        [ "$d" = 0 ]
    }
    wait_for 30 pin_shows_capture || fail "$d pixels of the pin on $stays differ from the capture"
    ;;
recording_display_goes)
    setting showQuickAccess false
    setting recordingCountdown 0
    "$pattern" paint 3 || fail "could not paint the desktop"
    geometry=$(xrandr --listmonitors | awk -v name="$gone" '$2 ~ "^[*+]*" name "$" { print $3 }')
    start_app
    traced() { grep -qF -- "$1" "$log"; }
    traced_times() { [ "$(grep -cF -- "$1" "$log")" -ge "$2" ]; }
    # Window mode, a click on the desktop of the display that goes.
    record_whole_gone() { # nth session
        xdotool mousemove $((gx + gw / 2)) $((gy + gh / 2))
        xdotool key shift+alt+super+7
        wait_for_overlay
        # Space, a move and the click reach the overlay in this order.
        xdotool key space
        xdotool mousemove $((gx + gw / 2 + 10)) $((gy + gh / 2 + 10))
        xdotool click 1
        wait_for 30 traced_times "recording phase=setup" "$1" || fail "no session in setup"
        grep "recording session region=" "$log" | tail -n 1 | grep -q "region=0,0 $((gw / s))x$((gh / s))" ||
            fail "not the whole display: $(grep 'recording session' "$log" | tail -n 1)"
    }
    # The control bar, and the frame (and any overlay) as large as the display.
    session_windows() {
        local w
        our_windows_named '^Recording$'
        for w in $(our_windows); do
            [ "$(window_geometry "$w" | cut -d+ -f1)" = "${gw}x${gh}" ] && echo "$w"
        done
        true
    }
    record_whole_gone 1
    session_windows_shown() { [ "$(session_windows | wc -l)" = 2 ]; }
    wait_for 30 session_windows_shown || fail "no frame and control bar in setup: $(session_windows)"
    take_away
    wait_for 30 traced 'recording toast title="The display was disconnected."' ||
        fail "no toast when the display went away in setup"
    no_session_windows() { [ -z "$(session_windows)" ]; }
    wait_for 30 no_session_windows || fail "the session's windows stay: $(session_windows)"
    [ -z "$(files)" ] || fail "a file was written: $(files)"

    # Back again, recorded, and gone while recording.
    xrandr --setmonitor "$gone" "$geometry" none >/dev/null
    monitors_back() { [ "$(xrandr --listmonitors | head -n 1)" = "Monitors: 2" ]; }
    wait_for 30 monitors_back || fail "$gone did not come back: $(xrandr --listmonitors)"
    record_whole_gone 2
    xdotool key shift+alt+super+7
    wait_for 50 traced "recording elapsed=0:01" || fail "the recording did not start"
    take_away
    wait_for 30 traced 'recording toast title="The display was disconnected, so the recording stopped."' ||
        fail "no toast when the display went away while recording"
    wait_for 100 traced "recording made " || fail "no recording was made"
    wait_for 100 one_file || fail "no recording saved: $(files)"
    movie=$(files)
    [[ "$movie" == *.mp4 ]] || fail "not a movie: $movie"
    size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$movie")
    [ "$size" = "${gw}x${gh}" ] || fail "the movie is $size, not the display's ${gw}x${gh}"
    [ -z "$(ffmpeg -v error -i "$movie" -f null - 2>&1)" ] || fail "the movie does not play"
    wait_for 30 no_session_windows || fail "the session's windows stay: $(session_windows)"
    ;;
scrolling_display_goes)
    setting showQuickAccess false
    setting autoScrollImmediately false
    "$pattern" paint 4 || fail "could not paint the desktop"
    import -window root -crop "${aw}x${ah}+${ax}+${ay}" +repage "$work/area.png"
    start_app
    hud_shown() { [ -n "$(our_windows_named '^Scrolling Capture$')" ]; }
    xdotool mousemove $((ax - 20)) $((ay - 20))
    xdotool key shift+alt+super+6
    wait_for_overlay
    drag "$ax" "$ay" $((ax + aw)) $((ay + ah))
    wait_for 30 hud_shown || fail "no panel after the drag"
    # The first frame came once the panel's preview shows the area: a
    # thousand of its pixels in the desktop's colour.
    colour=$(convert "$work/area.png" -format '%[pixel:p{0,0}]' info:)
    previewed() {
        local hud
        hud=$(our_windows_named '^Scrolling Capture$' | head -n 1)
        [ -n "$hud" ] || return 1
        [ "$(xwd -silent -id "$hud" | convert xwd:- -alpha off -fuzz 6% -fill black +opaque "$colour" \
            -fill white -opaque "$colour" -format '%[fx:int(mean*w*h)]' info:)" -ge 1000 ]
    }
    wait_for 50 previewed || fail "the panel never showed the area"
    take_away
    wait_for 100 one_file || fail "nothing was saved: $(files)"
    file=$(files)
    [ "$(size_of "$file")" = "${aw}x${ah}" ] || fail "the picture is $(size_of "$file")"
    d=$(differing "$file" "$work/area.png")
    [ "$d" = 0 ] || fail "$d pixels of the picture differ from the area"
    hud_gone() { ! hud_shown; }
    wait_for 30 hud_gone || fail "the panel stays"
    ;;
window_across)
    setting showQuickAccess false
    setting windowShadow false
    "$pattern" paint 8 || fail "could not paint the desktop"
    # 600 × 300 points, a third of it on the display that goes.
    wx=$((gx + gw - 200 * s))
    wy=$((gy + 150 * s))
    start_target "$wx" "$wy" $((600 * s)) $((300 * s))
    read -r left right top bottom < <(xprop -id "$target_id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
    frame="$((600 * s + left + right))x$((300 * s + top + bottom))+$((wx - left))+$((wy - top))"
    import -window root -crop "$frame" +repage "$work/window.png"
    start_app
    n=0
    for at in $((gx + gw - 100 * s)) $((gx + gw + 100 * s)); do
        xdotool mousemove "$at" $((wy + 100 * s))
        xdotool key shift+alt+super+5
        wait_for_overlay
        xdotool click 1
        n=$((n + 1))
        nth_file() { [ "$(find "$shots" -maxdepth 1 -name '*.png' | wc -l)" = "$n" ]; }
        wait_for 50 nth_file || fail "no picture picked at x $at: $(files)"
        file=$(find "$shots" -maxdepth 1 -name '*.png' -printf '%T@ %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-)
        [ "$(size_of "$file")" = "${frame%%+*}" ] ||
            fail "picked at x $at, the picture is $(size_of "$file"), not the window's ${frame%%+*}"
        d=$(differing "$file" "$work/window.png")
        [ "$d" = 0 ] || fail "picked at x $at, $d pixels differ from the window"
    done
    # Picked for a recording from its part on the display that goes, the
    # window's part there is recorded: it reaches that display's side at
    # the seam.
    at=$((gx + gw - 100 * s))
    xdotool mousemove "$at" $((wy + 100 * s))
    xdotool key shift+alt+super+7
    wait_for_overlay
    xdotool key space
    xdotool click 1
    session_traced() { grep -qE "recording (session region=|region-dropped)" "$log"; }
    wait_for 30 session_traced || fail "the recording pick was not traced"
    region=$(sed -n 's/.*recording session region=\([0-9,x -]*\).*/\1/p' "$log" | head -n 1)
    [ -n "$region" ] || fail "no recording of the window picked on $gone: $(grep recording "$log")"
    IFS=', x' read -r rx _ rw _ <<<"$region"
    [ "$rw" -gt 0 ] && [ $((rx + rw)) = $((gw / s)) ] ||
        fail "the recorded region $region is not the window's part on $gone"
    xdotool key Escape
    ;;
shots)
    setting showQuickAccess false
    "$pattern" paint 9 || fail "could not paint the desktop"
    import -window root "$work/root.png"
    start_app
    newest() { find "$shots" -maxdepth 1 -name '*.png' -printf '%T@ %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-; }
    n=0
    for name in "$gone" "$stays"; do
        read -r w h x y <<<"$(monitor "$name")"
        # The pointer in the middle: the display's own picture.
        xdotool mousemove $((x + w / 2)) $((y + h / 2))
        xdotool key shift+alt+super+3
        n=$((n + 1))
        nth_file() { [ "$(find "$shots" -maxdepth 1 -name '*.png' | wc -l)" = "$n" ]; }
        wait_for 50 nth_file || fail "no picture of $name: $(files)"
        file=$(newest)
        [ "$(size_of "$file")" = "${w}x${h}" ] || fail "the picture of $name is $(size_of "$file")"
        convert "$work/root.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/part.png"
        d=$(differing "$file" "$work/part.png")
        [ "$d" = 0 ] || fail "$d pixels of the picture of $name differ from it"
        # An area from 40 points inside this display's side at the seam to
        # 200 points past it, on the other display: it ends at the seam.
        top=$((y + 100 * s + 1))
        if [ "$x" = 0 ]; then
            from=$((x + w - 40 * s - 1))
            to=$((x + w + 200 * s))
            want="$((40 * s + 1))x$((150 * s))+${from}+${top}"
        else
            from=$((x + 40 * s + 1))
            to=$((x - 200 * s))
            want="$((40 * s + 1))x$((150 * s))+${x}+${top}"
        fi
        xdotool mousemove "$from" "$top"
        xdotool key shift+alt+super+4
        wait_for_overlay
        drag "$from" "$top" "$to" $((top + 150 * s))
        n=$((n + 1))
        wait_for 50 nth_file || fail "no area from $name: $(files)"
        file=$(newest)
        [ "$(size_of "$file")" = "${want%%+*}" ] ||
            fail "the area from $name across the seam is $(size_of "$file"), not ${want%%+*}"
        convert "$work/root.png" -crop "$want" +repage "$work/part.png"
        d=$(differing "$file" "$work/part.png")
        [ "$d" = 0 ] || fail "$d pixels of the area from $name differ from the screen"
    done
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
no_failure_traced
echo "1 passed, 0 failed"
