#!/usr/bin/env bash
# Pinned screenshots and the share menu in the running program, from the
# editor of a 1000×600 area capture on a desktop of four coloured quarters:
#   pin_from_editor              the editor's Pin gives a 1000×600 pin at
#                                (460, 240), sticky and above, that shows the
#                                capture; a full-screen screenshot taken then
#                                holds the pin; dragged, it follows the
#                                pointer; a double-click closes it and opens
#                                it in a second editor.
#   share_shows_in_file_manager  Share, then "Show in File Manager", asks the
#                                file manager on the session bus to show the
#                                shared file.
#
# A pin of a window captured with its shadow, from its Quick Access card, on a
# desktop of four coloured quarters:
#   window_pin_without_compositor  made while no compositing manager runs:
#                                around the window the screen shows the
#                                desktop behind the pin, no plate where the
#                                shadow would be, and the window shows the
#                                capture; the Opacity choices are disabled,
#                                their tooltip says a compositing window
#                                manager is needed, and a click on one changes
#                                nothing. Dragged by the window, zoomed by the
#                                wheel and resized by the window's corner, it
#                                still shows nothing around the window. A
#                                compositing manager that starts then draws
#                                its shadow, and its Opacity works.
#   window_pin_odd_pixels        a window of an odd number of pixels each way,
#                                pinned: the pin shows the capture's pixels
#                                one to one, not stretched to the whole
#                                points its window has.
#   window_pin_edge_composited   made under a compositing manager: the
#                                pin's frame, all round its edges, shows just
#                                what the screen showed there before it (the
#                                shadow fades out inside it, and no border is
#                                drawn round it), as it does zoomed in.
#   window_pin_compositor_goes   made under a compositing manager: its shadow
#                                is drawn and it takes an opacity of 50 %; the
#                                compositing manager quits: the window shows
#                                whole and opaque with the desktop around it,
#                                and its Opacity choices are disabled; it
#                                starts again: the shadow and the 50 % are
#                                back.
#
# A pin of a 1000×600 area capture, from its Quick Access card, made under a
# compositing manager:
#   area_pin_composited          on the desktop of four quarters: the pin's
#                                window holds the picture, pixel for pixel,
#                                in a margin where it draws a soft shadow
#                                below and beside it that fades out inside the
#                                window's edge; the margin takes no pointer,
#                                the picture does; a notch of the wheel zooms
#                                the picture about its centre, its corner
#                                resizes it keeping its proportions, the
#                                margin staying round it; the compositing
#                                manager quits: the window is the picture
#                                alone where it stood, and nothing of the
#                                margin shows.
#   area_pin_composited_busy     the same on a busy desktop.
#   area_pin_client_shadows      made under xcompmgr drawing shadows of its
#                                own (-c), which leaves windows with an alpha
#                                channel without one but makes a new frame's
#                                shadow before it looks at its channels: from
#                                the moment the pin shows, beyond the
#                                picture's own shadow, the pin's window and
#                                the screen round it show just the desktop.
#   window_pin_opacity_picom     under picom with its example configuration,
#                                which shows inactive windows at 80 %, while
#                                another window is active: the pin shows its
#                                picture's own colours at 100 %, at first and
#                                when 100 % is chosen again after 50 %.
#   area_pin_resized_by_the_window_manager [composited]
#                                dragged away in ten steps, then shrunk as
#                                far as the window manager's own resize (Alt
#                                and the right button) goes and grown again,
#                                then zoomed out by the wheel as far as it goes:
#                                the picture keeps the capture's proportions
#                                and never has a side below 40 points; the
#                                hints that say so hold in every value they
#                                take meanwhile, as a spy on them reads it.
#
#   pins.sh CASE ROOT_PATTERN FAKE_FILE_MANAGER [CAPTURE_TARGET SCALE]
#
# SCALE (QT_SCALE_FACTOR, 1 by default) multiplies every size and place in
# points of the window cases.
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
case_name=$1
pattern=${2:?}
fake_file_manager=${3:?}
target_program=${4:-}
s=${5:-1}
export QT_SCALE_FACTOR=$s
save_to_shots
setting openEditor true
setting showQuickAccess false
setting copyToClipboard false

compositor_pid=""
finish() {
    stop_app
    stop_fake_file_manager
    for t in "${targets[@]}"; do kill "$t" 2>/dev/null || true; done
    [ -z "$compositor_pid" ] || kill "$compositor_pid" 2>/dev/null || true
    [ -z "$spy_pid" ] || kill "$spy_pid" 2>/dev/null || true
}
trap finish EXIT

"$pattern" quadrants || fail "could not paint the desktop"

editors() { our_windows_named '^Vexlin Capture\*?$'; }
editor=""
find_editor() {
    editor=$(editors | head -n 1)
    [ -n "$editor" ]
}

# The area hot key over (100, 100)–(1100, 700): one saved file and an editor.
capture_area() {
    xdotool key shift+alt+super+4
    wait_for_overlay
    drag 100 100 1100 700
    wait_for 50 find_editor || fail "the area capture opened no editor"
    wait_for 20 one_file || fail "the capture was not saved: $(files)"
    capture=$(files)
    [ "$(size_of "$capture")" = 1000x600 ] || fail "the capture is $(size_of "$capture")"
    # Placed by the window manager and taking the pointer's clicks.
    xdotool windowactivate --sync "$editor" 2>/dev/null || true
    wait_for 30 is_active "$editor" || fail "the editor did not become the active window"
}

# A button of the editor's bottom bar, by its distance from the window's
# right edge (the bar is laid out from the right: Pin, Share, Copy, Save).
click_bar_button() { # pixels from the right edge
    local info x y w h
    info=$(xwininfo -id "$editor")
    x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
    w=$(awk '/Width:/ {print $2}' <<<"$info")
    h=$(awk '/Height:/ {print $2}' <<<"$info")
    # The button sees the pointer come before the click.
    xdotool mousemove --sync $((x + w - $1)) $((y + h - 25))
    xdotool click 1
}
pin_button=259
share_button=217

# --- A pin of a window captured with its shadow ---

screen_height=$(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[2]}')

# A compositing manager of the test's own: xcompmgr, drawing no shadows, by
# default; COMPOSITOR may name another command.
compositor=(xcompmgr)
composited() { xwininfo -root -tree | grep -q "\"${compositor[0]}\""; }
start_compositor() {
    "${compositor[@]}" >"$work/compositor.log" 2>&1 &
    compositor_pid=$!
    wait_for 50 composited || fail "${compositor[*]} did not start: $(cat "$work/compositor.log")"
}
stop_compositor() {
    kill "$compositor_pid"
    wait "$compositor_pid" 2>/dev/null || true
    compositor_pid=""
}

# Drags the bottom-right corner of the pin's picture (the frame $wx, $wy,
# $ww, $wh) out by 30 points, then by 60, and lets go once the pin has grown
# with each stretch. The press hands the resize to the window manager, which
# follows the pointer's moves from when it takes it: the first stretch is
# moved a pixel to and fro until the pin follows.
stretch_by_corner() {
    local x=$((wx + ww)) y=$((wy + wh)) nudge=0 before
    before=$(window_geometry "$pin" | cut -dx -f1)
    grown() { [ "$(window_geometry "$pin" | cut -dx -f1)" -gt $((before + $1 * s)) ]; }
    first_stretch() {
        nudge=$((1 - nudge))
        xdotool mousemove --sync $((x + 30 * s + nudge)) $((y + 30 * s))
        grown 15
    }
    xdotool mousemove --sync $((x - 2)) $((y - 2))
    xdotool mousedown 1
    wait_for 30 first_stretch || fail "the corner did not resize the pin: $(window_geometry "$pin")"
    xdotool mousemove --sync $((x + 60 * s)) $((y + 60 * s))
    wait_for 30 grown 45 || fail "the second stretch did not resize the pin: $(window_geometry "$pin")"
    xdotool mouseup 1
}

# The pin's frame (pw, ph, px, py) and the window inside it (ww, wh, wx, wy),
# in pixels: 40 points of the shadow's margin left and right, 26 above and 54
# below, stretched with the pin.
pw="" ph="" px="" py="" ww="" wh="" wx="" wy=""
picture_w="" picture_h=""
read_pin_frame() {
    IFS='x+' read -r pw ph px py <<<"$(window_geometry "$pin")"
    local left=$(((40 * s * pw + picture_w / 2) / picture_w))
    local right=$(((40 * s * pw + picture_w / 2) / picture_w))
    local top=$(((26 * s * ph + picture_h / 2) / picture_h))
    local bottom=$(((54 * s * ph + picture_h / 2) / picture_h))
    wx=$((px + left)) wy=$((py + top)) ww=$((pw - left - right)) wh=$((ph - top - bottom))
}

# A window of the capture target near the top-left corner, away from the
# middle where the pin comes; its picture with the shadow, taken with the
# window hot key and pinned from its card: $capture, $pin and the frames.
# The desktop with the target, before any pin, is $work/desktop.png.
capture=""
pin_a_window() { # [composited | odd]
    setting saveToDisk true
    setting showQuickAccess true
    setting quickAccessCorner bottomLeft
    setting quickAccessAutoClose false
    setting openEditor false
    setting windowShadow true
    "$pattern" quadrants || fail "could not paint the desktop"
    # A window whose frame is a whole number of points each way: a pin of a
    # picture of an odd number of pixels at two pixels a point would stand
    # on half a point and be drawn stretched by a pixel.
    # "odd" asks for just that: a frame of an odd number of pixels each way.
    local client_h=$((200 * s)) left right top bottom
    start_target $((80 * s)) $((80 * s)) $((300 * s)) "$client_h"
    read -r left right top bottom < <(xprop -id "$target_id" _NET_FRAME_EXTENTS |
        sed 's/.*= //; s/,/ /g')
    local more_w=$(((300 * s + left + right) % s)) more_h=$(((client_h + top + bottom) % s))
    if [ "${1:-}" = odd ]; then
        more_w=$((1 - (300 * s + left + right) % 2)) more_h=$((1 - (client_h + top + bottom) % 2))
    fi
    if [ "$more_w" != 0 ] || [ "$more_h" != 0 ]; then
        kill "${targets[-1]}"
        start_target $((80 * s)) $((80 * s)) $((300 * s + more_w)) $((client_h + more_h))
    fi
    import -window root "$work/desktop.png"
    if [ "${1:-}" = composited ]; then
        start_compositor
        # What the screen shows under the compositing manager before the pin;
        # picom paints the desktop as it is.
        if [ "${compositor[0]}" = picom ]; then
            cp "$work/desktop.png" "$work/composited.png"
        else
            wait_for 30 composited_screen "$work/composited.png" "$work/desktop.png" ||
                fail "the compositing manager does not paint the screen"
        fi
    fi
    start_app
    xdotool mousemove $(((80 + 150) * s)) $(((80 + 100) * s))
    xdotool key shift+alt+super+5
    wait_for_overlay
    xdotool click 1
    wait_for 30 one_file || fail "the window capture saved no single file: $(files)"
    capture=$(files)
    IFS=x read -r picture_w picture_h <<<"$(size_of "$capture")"
    pin_from_card
    # At its own size: one pixel of the screen for each of the picture (a
    # window has whole points, so one of an odd number of pixels at two
    # pixels a point has one more or one less).
    at_picture_size() {
        local w h
        IFS='x+' read -r w h _ <<<"$(window_geometry "$pin")"
        [ $((w > picture_w ? w - picture_w : picture_w - w)) -lt "$s" ] &&
            [ $((h > picture_h ? h - picture_h : picture_h - h)) -lt "$s" ]
    }
    wait_for 30 at_picture_size ||
        fail "the pin is at $(window_geometry "$pin"), the picture ${picture_w}x${picture_h}"
    read_pin_frame
    xdotool mousemove $((10 * s)) $((screen_height / 2))
}

# --- A pin of an area capture under a compositing manager ---

# The pin's window (pw, ph, px, py) and its picture inside the shadow's
# margin (ww, wh, wx, wy), in pixels: 32 points each side where windows
# blend, none where they do not.
area_margin=$((32 * s))
read_area_pin_frame() {
    local m=$area_margin
    IFS='x+' read -r pw ph px py <<<"$(window_geometry "$pin")"
    wx=$((px + m)) wy=$((py + m)) ww=$((pw - 2 * m)) wh=$((ph - 2 * m))
}
# An area of 1000 × 600 pixels of the desktop, captured with the area hot key
# and pinned from its card: $capture, $pin and the frames.
pin_an_area() {
    setting saveToDisk true
    setting showQuickAccess true
    setting quickAccessCorner bottomLeft
    setting quickAccessAutoClose false
    setting openEditor false
    start_app
    xdotool key shift+alt+super+4
    wait_for_overlay
    drag $((200 * s)) $((150 * s)) $((200 * s + 1000)) $((150 * s + 600))
    wait_for 30 one_file || fail "the area capture saved no single file: $(files)"
    capture=$(files)
    [ "$(size_of "$capture")" = 1000x600 ] || fail "the capture is $(size_of "$capture")"
    pin_from_card
    # The picture at its own size, one pixel of the screen for each of the
    # capture's, and the margin all round it.
    area_pin_placed() {
        read_area_pin_frame
        [ "${ww}x$wh" = 1000x600 ]
    }
    wait_for 30 area_pin_placed || fail "the pin's window is $(window_geometry "$pin")"
    xdotool mousemove $((10 * s)) $((screen_height / 2))
}
# A spy on the pin's WM_NORMAL_HINTS, as a window manager reads them: each
# value the property takes is read at once as it changes. A mark that the
# test sets on the window tells where the spy has got to.
spy_pid=""
spy_mark=0
spy_hints() {
    xprop -id "$pin" -f _VEXLIN_TEST_MARK 32c -set _VEXLIN_TEST_MARK "$spy_mark"
    stdbuf -oL xprop -spy -id "$pin" WM_NORMAL_HINTS _VEXLIN_TEST_MARK >"$work/spy.txt" 2>&1 &
    spy_pid=$!
    spy_caught_up
}
# Waits until the spy has read everything before a new mark.
spy_caught_up() {
    spy_mark=$((spy_mark + 1))
    xprop -id "$pin" -f _VEXLIN_TEST_MARK 32c -set _VEXLIN_TEST_MARK "$spy_mark"
    marked() { grep -qx "_VEXLIN_TEST_MARK(CARDINAL) = $spy_mark" "$work/spy.txt"; }
    wait_for 30 marked || fail "the spy on the pin's size hints did not read its mark"
}
# Fails unless every value the spy read since its first mark holds the
# capture's proportions (5:3) and the least size LEAST ("W by H").
spied_hints_hold() { # least
    spy_caught_up
    local seen bad first
    # "seen bad", then the first bad value.
    sed '1,/^_VEXLIN_TEST_MARK(CARDINAL) = 1$/d' "$work/spy.txt" | awk -v least="$1" '
        function done() {
            if (!open) return
            n++
            if (!(low && high && small) && bad++ == 0) first = value
            open = 0
        }
        /^WM_NORMAL_HINTS/ { done(); open = 1; low = high = small = 0; value = ""; next }
        /^_VEXLIN_TEST_MARK/ { done(); next }
        { value = value $0 "\n" }
        /minimum aspect ratio: 5\/3$/ { low = 1 }
        /maximum aspect ratio: 5\/3$/ { high = 1 }
        $0 ~ ("minimum size: " least "$") { small = 1 }
        END { done(); print n + 0, bad + 0; printf "%s", first }' >"$work/spied.txt"
    read -r seen bad <"$work/spied.txt"
    first=$(sed 1d "$work/spied.txt")
    [ "$seen" -gt 0 ] || fail "the spy read no value of the pin's size hints"
    [ "$bad" = 0 ] || fail "$bad of $seen values of the pin's size hints, read as they changed, lack the 5:3 proportions or the least size $1; the first:
$first"
}

# Pixels of the picture, but for its rounded corners and light border, that
# differ from the capture.
area_differs() {
    local in=$((8 * s))
    capture_differs $((wx + in)) $((wy + in)) "$((ww - 2 * in))x$((wh - 2 * in))" "$in" "$in"
}
area_shows_capture() { [ "$(area_differs)" = 0 ]; }
# The picture's shadow darkens the screen below it and beside it, against
# what the screen showed there before the pin.
area_shadow_cast() {
    import -window root -crop "${pw}x${ph}+$px+$py" +repage "$work/pin-now.png"
    local below=$((wy + wh + 6 * s)) right=$((wx + ww + 3 * s))
    [ "$(luma_of "$work/pin-now.png" $((wx + ww / 2 - px)) $((below - py)))" -lt \
        "$(luma_of "$work/composited.png" $((wx + ww / 2)) "$below")" ] &&
        [ "$(luma_of "$work/pin-now.png" $((right - px)) $((wy + wh / 2 - py)))" -lt \
            "$(luma_of "$work/composited.png" "$right" $((wy + wh / 2)))" ]
}
# The pin shows the capture and casts its shadow below and beside it.
area_pin_shown() {
    wait_for 30 area_shows_capture || fail "$(area_differs) pixels of the pin differ from the capture"
    wait_for 30 area_shadow_cast || fail "no shadow below and beside the pinned area"
}
# The innermost window that takes the pointer at X, Y (pixels), as the server
# finds it from the windows' input shapes: the one a click there reaches.
under() {
    xdotool mousemove --sync "$1" "$2"
    xlib '
import ctypes
from xlib import Window, open_display, x
i = ctypes.c_int
x.XQueryPointer.argtypes = [ctypes.c_void_p, Window] + [ctypes.POINTER(Window)] * 2 + \
    [ctypes.POINTER(i)] * 4 + [ctypes.POINTER(ctypes.c_uint)]
display = open_display()
window = x.XDefaultRootWindow(display)
while True:
    root, child = Window(), Window()
    a, b, c, d = i(), i(), i(), i()
    mask = ctypes.c_uint()
    x.XQueryPointer(display, window, root, child, a, b, c, d, mask)
    if not child.value:
        break
    window = child.value
print(window)
'
}

# Pixels of the pin's frame around the window, but for SLACK pixels along the
# window's edges, that differ between the screen now and PICTURE.
margin_differs() { # picture slack
    local l=$((wx - px - $2)) t=$((wy - py - $2))
    local r=$((wx - px + ww - 1 + $2)) b=$((wy - py + wh - 1 + $2))
    import -window root "$work/now.png"
    convert "$work/now.png" -crop "${pw}x${ph}+$px+$py" +repage -fill black \
        -draw "rectangle $l,$t $r,$b" "$work/margin-now.png"
    convert "$1" -crop "${pw}x${ph}+$px+$py" +repage -fill black \
        -draw "rectangle $l,$t $r,$b" "$work/margin-then.png"
    differing "$work/margin-now.png" "$work/margin-then.png"
}
margin_shows_desktop() { [ "$(margin_differs "$work/desktop.png" "${1:-0}")" = 0 ]; }
# Pixels of the window, 3 in from its edges, that differ from the capture's
# window.
window_differs() {
    capture_differs $((wx + 3)) $((wy + 3)) "$((ww - 6))x$((wh - 6))" $((40 * s + 3)) $((26 * s + 3))
}
# Pixels of the screen's WxH at X, Y that differ from the capture's at CX, CY.
capture_differs() { # x y WxH cx cy
    import -window root -crop "$3+$1+$2" +repage "$work/shown-now.png"
    convert "$capture" -crop "$3+$4+$5" +repage "$work/shown-then.png"
    differing "$work/shown-now.png" "$work/shown-then.png"
}
window_shows_capture() { [ "$(window_differs)" = 0 ]; }

# Luma at X, Y of PICTURE.
luma_of() { convert "$1" -colorspace Gray -format "%[fx:int(255*p{$2,$3})]" info:; }
# The shadow darkens the backdrop below the window, against the backdrop
# just below the pin.
shadow_cast() {
    import -window root "$work/now.png"
    [ "$(luma_of "$work/now.png" $((wx + ww / 2)) $((wy + wh + 8 * s)))" -lt \
        "$(luma_of "$work/now.png" $((wx + ww / 2)) $((py + ph + 4 * s)))" ]
}

# The pin's context menu, then its Opacity submenu: $menu and $submenu, the
# submenu's frame in sw, sh, sx, sy.
menu="" submenu="" sw="" sh="" sx="" sy=""
open_opacity_menu() {
    xdotool mousemove --sync $((wx + ww / 2)) $((wy + wh / 2))
    xdotool click 3
    find_menu() {
        menu=$(our_windows | grep -vxF "$pin" | head -n 1)
        [ -n "$menu" ]
    }
    wait_for 30 find_menu || fail "the pin showed no menu"
    # Copy, Save, Annotate, then Opacity, whose submenu opens.
    xdotool key Down Down Down Down Right
    find_submenu() {
        submenu=$(our_windows | grep -vxF -e "$pin" -e "$menu" | head -n 1)
        [ -n "$submenu" ]
    }
    wait_for 30 find_submenu || fail "Opacity opened no submenu"
    IFS='x+' read -r sw sh sx sy <<<"$(window_geometry "$submenu")"
}
close_menus() {
    local open
    menus() { our_windows | grep -vxF "$pin" | grep -c . || true; }
    fewer() { [ "$(menus)" -lt "$open" ]; }
    # Escape closes the submenu, then the menu.
    while [ "$(menus)" -gt 0 ]; do
        open=$(menus)
        xdotool key Escape
        wait_for 30 fewer || fail "Escape left the pin's menus open"
    done
}
# The middle of the submenu's Nth of four items (100, 75, 50, 25 %).
opacity_item() { # n
    echo "$((sx + sw / 2)) $((sy + (2 * $1 - 1) * sh / 8))"
}
# The compositing manager's word on the pin's opacity, none when unset.
pin_opacity() {
    xprop -id "$pin" _NET_WM_WINDOW_OPACITY | sed -n 's/.* = //p'
}
# Half of 0xffffffff, rounded either way.
at_half() {
    local o
    o=$(pin_opacity)
    [ -n "$o" ] && [ "$o" -ge 2147483647 ] && [ "$o" -le 2147483648 ]
}
# Opacity's third item, 50 %, chosen with the keyboard.
choose_half_opacity() {
    open_opacity_menu
    xdotool key Down Down Return
    wait_for 30 at_half || fail "50 % gave the pin the opacity '$(pin_opacity)'"
    xdotool mousemove $((10 * s)) $((screen_height / 2))
}
# A click on the 25 % item changes nothing: it is disabled.
quarter_refused() { # opacity before
    open_opacity_menu
    read -r ix iy <<<"$(opacity_item 4)"
    xdotool mousemove --sync "$ix" "$iy"
    xdotool click 1
    # Once the menus are closed by the keys after it, the click has been
    # dealt with.
    close_menus
    [ "$(pin_opacity)" = "$1" ] || fail "the disabled 25 % gave the pin the opacity '$(pin_opacity)'"
}
tooltip_window() {
    local w
    for w in $(our_windows); do
        if xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q TOOLTIP; then
            echo "$w"
            return 0
        fi
    done
    return 1
}
picture() { # name
    [ -z "${VEXLIN_PICTURES:-}" ] || import -window root "$VEXLIN_PICTURES/$1-scale$s.png"
}

# Pixels of the pin's frame, 2 points in from its edges, that differ from the
# screen under the compositing manager before the pin came.
pin_edge_differs() { edge_differs "$work/composited.png" "${pw}x${ph}+$px+$py" $((2 * s)); }
pin_edge_shows_desktop() { [ "$(pin_edge_differs)" = 0 ]; }

case "$case_name" in
window_pin_edge_composited)
    pin_a_window composited
    wait_for 30 shadow_cast || fail "no shadow below the pinned window under the compositing manager"
    # Kept before the check, to show what a failure saw.
    picture pin-edge-composited
    wait_for 30 pin_edge_shows_desktop ||
        fail "$(pin_edge_differs) pixels at the edge of the pin's frame are not the screen's behind it"
    # Zoomed by a notch of the wheel over the window, the picture is
    # stretched; its edge still shows nothing.
    before=$pw
    xdotool mousemove --sync $((wx + ww / 2)) $((wy + wh / 2))
    xdotool click 4
    zoomed_in() { [ "$(window_geometry "$pin" | cut -dx -f1)" -gt "$before" ]; }
    wait_for 30 zoomed_in || fail "a notch of the wheel left the pin at $(window_geometry "$pin")"
    read_pin_frame
    xdotool mousemove $((10 * s)) $((screen_height / 2))
    wait_for 30 pin_edge_shows_desktop ||
        fail "zoomed, $(pin_edge_differs) pixels at the edge of the pin's frame are not the screen's behind it"
    no_failure_traced
    ;;
area_pin_composited | area_pin_composited_busy)
    import -window root "$work/desktop.png"
    if [ "$case_name" = area_pin_composited_busy ]; then
        # Coloured clouds and lines of text all over, painted by the compositing
        # manager as it is: the screen under it is the desktop.
        read -r width height < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
        convert -size "$((width / 4))x$((height / 4))" -seed 7 plasma:fractal \
            -resize "${width}x$height!" \( -size "${width}x$height" xc:none -fill white -stroke black -pointsize $((20 * s)) \
            -annotate +$((30 * s))+$((300 * s)) "$(printf 'Vexlin pins float over busy desktops %.0s' {1..12})" \
            -annotate +$((30 * s))+$((420 * s)) "$(printf 'The quick brown fox jumps %.0s' {1..14})" \) \
            -composite -depth 8 "$work/busy.png"
        "$pattern" wallpaper "$work/busy.png" || fail "could not put the busy wallpaper up"
        import -window root "$work/desktop.png"
        start_compositor
        cp "$work/desktop.png" "$work/composited.png"
    else
        start_compositor
        wait_for 30 composited_screen "$work/composited.png" "$work/desktop.png" ||
            fail "the compositing manager does not paint the screen"
    fi
    pin_an_area
    area_pin_shown
    picture "pin-${case_name#area_pin_}"
    wait_for 30 pin_edge_shows_desktop ||
        fail "$(pin_edge_differs) pixels at the edge of the pin's window are not the screen's behind it"

    # The margin takes no clicks, the picture does: only the desktop lies
    # behind the pin.
    root=$(($(xwininfo -root | awk '/Window id:/ {print $4}')))
    edge=$((4 * s))
    for point in "$((px + edge)) $((py + edge))" "$((px + pw - edge)) $((py + ph - edge))" \
        "$((px + pw / 2)) $((py + ph - edge))" "$((px + edge)) $((py + ph / 2))" \
        "$((wx + ww / 2)) $((wy + wh + 6 * s))"; do
        read -r x y <<<"$point"
        [ "$(under "$x" "$y")" = "$root" ] || fail "the pin's shadow at $x,$y takes the pointer"
    done
    for point in "$((wx + 2 * s)) $((wy + wh / 2))" "$((wx + ww / 2)) $((wy + wh - 2 * s))"; do
        read -r x y <<<"$point"
        [ "$(under "$x" "$y")" = "$pin" ] || fail "the pin's picture at $x,$y does not take the pointer"
    done

    # A notch of the wheel over the picture zooms it about its centre; the
    # margin stays round it.
    centre_x=$((wx + ww / 2)) centre_y=$((wy + wh / 2))
    xdotool mousemove --sync "$centre_x" "$centre_y"
    xdotool click 4
    zoomed_in() { read_area_pin_frame; [ "$ww" -gt 1000 ]; }
    wait_for 30 zoomed_in || fail "a notch of the wheel left the pin at $(window_geometry "$pin")"
    [ $((wh * 1000 / ww)) -ge 598 ] && [ $((wh * 1000 / ww)) -le 601 ] ||
        fail "zoomed, the picture is ${ww}x$wh"
    [ $(((wx + ww / 2 - centre_x) ** 2 + (wy + wh / 2 - centre_y) ** 2)) -le $((2 * s * s)) ] ||
        fail "zoomed, the picture's centre moved from $centre_x,$centre_y to $((wx + ww / 2)),$((wy + wh / 2))"

    # Its corner resizes it with its proportions kept: the window manager
    # holds them for the window less the margin.
    stretch_by_corner
    read_area_pin_frame
    [ $((wh * 1000 / ww)) -ge 597 ] && [ $((wh * 1000 / ww)) -le 602 ] ||
        fail "resized, the picture is ${ww}x$wh, not of the capture's proportions"
    xdotool mousemove $((10 * s)) $((screen_height / 2))
    wait_for 30 pin_edge_shows_desktop ||
        fail "resized, $(pin_edge_differs) pixels at the edge of the pin's window are not the screen's behind it"
    picture "pin-${case_name#area_pin_}-resized"

    # The compositing manager quits: the window is the picture alone, where
    # it was, and nothing of the margin is left on the screen.
    read_area_pin_frame
    picture_at="${ww}x$wh+$wx+$wy"
    stop_compositor
    cut_to_picture() { [ "$(window_geometry "$pin")" = "$picture_at" ]; }
    wait_for 30 cut_to_picture ||
        fail "without the compositing manager the pin is at $(window_geometry "$pin"), not $picture_at"
    margin_gone() {
        [ "$(edge_differs "$work/desktop.png" "$((ww + 64 * s))x$((wh + 64 * s))+$((wx - 32 * s))+$((wy - 32 * s))" $((32 * s)))" = 0 ]
    }
    wait_for 30 margin_gone || fail "without the compositing manager the shadow's margin still shows"
    no_failure_traced
    ;;
area_pin_client_shadows)
    compositor=(xcompmgr -c)
    import -window root "$work/desktop.png"
    start_compositor
    wait_for 30 composited_screen "$work/composited.png" "$work/desktop.png" ||
        fail "the compositing manager does not paint the screen"
    pin_an_area
    area_pin_shown
    picture pin-client-shadows
    # The window's edge, and a ring round it as far as xcompmgr's shadows
    # reach (12 pixels blurred, 15 up and left), show the desktop.
    ring=$((24 * s))
    round_pin_differs() {
        edge_differs "$work/composited.png" \
            "$((pw + 2 * ring))x$((ph + 2 * ring))+$((px - ring))+$((py - ring))" $((ring + 2 * s))
    }
    round_pin_shows_desktop() { [ "$(round_pin_differs)" = 0 ]; }
    wait_for 30 round_pin_shows_desktop ||
        fail "$(round_pin_differs) pixels at the edge of the pin's window and round it are not the desktop"
    no_failure_traced
    ;;
window_pin_opacity_picom)
    picom_example_config "$work/picom.conf"
    compositor=(picom --config "$work/picom.conf")
    pin_a_window composited
    # Another window is the active one; the pin never is.
    xdotool windowactivate --sync "$target_id" 2>/dev/null || true
    wait_for 30 is_active $((target_id)) ||
        fail "the target window is not the active one: $(xdotool getactivewindow 2>&1 || true), not $target_id"
    shows_at_full_opacity() { is_active $((target_id)) && window_shows_capture; }
    wait_for 50 shows_at_full_opacity ||
        fail "at 100 % while another window is active, $(window_differs) pixels of the pin differ from the capture"
    picture pin-full-opacity-picom
    choose_half_opacity
    open_opacity_menu
    # The first item, 100 %, is the one chosen when the submenu opens.
    xdotool key Return
    opaque() { [ "$(pin_opacity)" = 4294967295 ]; }
    wait_for 30 opaque || fail "100 % gave the pin the opacity '$(pin_opacity)'"
    xdotool mousemove $((10 * s)) $((screen_height / 2))
    xdotool windowactivate --sync "$target_id" 2>/dev/null || true
    wait_for 50 shows_at_full_opacity ||
        fail "100 % chosen again, $(window_differs) pixels of the pin differ from the capture"
    no_failure_traced
    ;;
area_pin_resized_by_the_window_manager)
    if [ "${6:-}" = composited ]; then
        start_compositor
    else
        area_margin=0
    fi
    pin_an_area
    # The least the window manager may make the picture, in pixels: 40
    # points high at 5:3; its size hints say it with the margin's room.
    least_w=$(((40 * s * 5 + 2) / 3)) least_h=$((40 * s))
    least_hint="$((least_w + pw - ww)) by $((least_h + ph - wh))"
    spy_hints
    # Dragged by its middle in ten steps: Qt writes the window's size hints
    # anew as it moves it.
    read_area_pin_frame
    from_x=$((wx + ww / 2)) from_y=$((wy + wh / 2))
    xdotool mousemove --sync "$from_x" "$from_y"
    xdotool mousedown 1
    for step in $(seq 10); do
        xdotool mousemove --sync $((from_x - 12 * s * step)) $((from_y - 8 * s * step))
    done
    xdotool mouseup 1
    dragged_to() { read_area_pin_frame; [ "$wx,$wy" = "$1" ]; }
    wait_for 30 dragged_to "$((wx - 120 * s)),$((wy - 80 * s))" ||
        fail "the dragged pin's picture is at $wx,$wy"
    hints=$(xprop -id "$pin" WM_NORMAL_HINTS)
    aspect_held 5 3 "$hints" || fail "after a drag the pin's proportions are free: $hints"

    # Of the capture's proportions (5:3, a pixel either way for the
    # rounding), no side below 40 points.
    in_proportion() { [ $((wh * 5 - ww * 3)) -le 8 ] && [ $((ww * 3 - wh * 5)) -le 8 ]; }
    # The window manager's resize from the picture's bottom-right corner,
    # the pointer taken to X, Y; once the picture is SHAPE (a test of ww and
    # wh) the buttons go up.
    resize_by_window_manager() { # x y shape…
        local to_x=$1 to_y=$2
        shift 2
        xdotool mousemove --sync $((wx + ww - 4 * s)) $((wy + wh - 4 * s))
        xdotool keydown alt mousedown 3
        xdotool mousemove --sync $(((wx + ww + to_x) / 2)) $(((wy + wh + to_y) / 2))
        xdotool mousemove --sync "$to_x" "$to_y"
        reached() { read_area_pin_frame; "$@"; }
        wait_for 30 reached "$@" || {
            xdotool mouseup 3 keyup alt
            fail "the window manager's resize left the picture at ${ww}x$wh"
        }
        xdotool mouseup 3 keyup alt
    }
    small() { [ "$ww" -le $((100 * s)) ] || [ "$wh" -le $((45 * s)) ]; }
    resize_by_window_manager "$((wx + 2 * s))" "$((wy + 2 * s))" small
    read_area_pin_frame
    [ "$ww" -ge $((40 * s)) ] && [ "$wh" -ge $((40 * s)) ] ||
        fail "the window manager shrank the picture to ${ww}x$wh, a side below 40 points"
    in_proportion || fail "shrunk, the picture is ${ww}x$wh, not 5:3"
    picture "pin-shrunk-by-the-window-manager${6:+-$6}"

    # Zoomed out by the wheel a notch at a time, each taken once the last
    # has moved the window (a notch that comes before the window stands where
    # the program put it lands where the picture was), it stops at the least.
    xdotool mousemove --sync $((wx + ww / 2)) $((wy + wh / 2))
    zoomed_from() { read_area_pin_frame; [ "$ww" != "$1" ]; }
    while [ "$ww" -gt "$least_w" ]; do
        xdotool click 5
        wait_for 30 zoomed_from "$ww" || fail "a notch of the wheel left the picture at ${ww}x$wh"
    done
    [ "${ww}x$wh" = "${least_w}x$least_h" ] ||
        fail "zoomed out, the picture went from above ${least_w}x$least_h to ${ww}x$wh"
    # Three more notches down change nothing: the notch up taken after them
    # zooms in from the least.
    xdotool click --repeat 3 --delay 100 5 click 4
    wait_for 30 zoomed_from "$ww" || fail "a notch up left the picture at ${ww}x$wh"
    [ "$ww" -gt "$least_w" ] && [ "$wh" -ge "$least_h" ] ||
        fail "zoomed out further and a notch in, the picture is ${ww}x$wh, not above ${least_w}x$least_h"
    large() { [ "$ww" -ge $((300 * s)) ]; }
    resize_by_window_manager "$((wx + 400 * s))" "$((wy + 300 * s))" large
    read_area_pin_frame
    in_proportion || fail "grown, the picture is ${ww}x$wh, not 5:3"
    hints=$(xprop -id "$pin" WM_NORMAL_HINTS)
    grep -q "minimum size: $least_hint$" <<<"$hints" ||
        fail "the pin's least size is not $least_hint: $hints"
    xdotool mousemove $((10 * s)) $((screen_height / 2))

    # Through all of it, every value of the hints another client read as
    # they changed held the proportions and the least size.
    spied_hints_hold "$least_hint"
    no_failure_traced
    ;;
window_pin_odd_pixels)
    pin_a_window odd
    [ $((picture_w % 2)) = 1 ] && [ $((picture_h % 2)) = 1 ] ||
        fail "the picture is ${picture_w}x${picture_h}, not odd each way"
    window_shows_capture || fail "$(window_differs) pixels of the pinned window differ from the capture"
    picture pin-odd-pixels
    ;;
pin_from_editor)
    start_app
    capture_area
    pin=""
    find_pin() {
        pin=$(our_windows_named '^Pinned Screenshot$' | head -n 1)
        [ -n "$pin" ]
    }
    click_bar_button "$pin_button"
    wait_for 30 find_pin || fail "Pin showed no pinned screenshot"
    placed() { [ "$(window_geometry "$pin")" = 1000x600+460+240 ]; }
    wait_for 30 placed || fail "the pin is at $(window_geometry "$pin")"
    # The window manager writes the desktop and the state once it has the
    # window mapped.
    props=""
    managed() {
        props=$(xprop -id "$pin" _NET_WM_DESKTOP _NET_WM_STATE WM_NORMAL_HINTS)
        grep -q '_NET_WM_DESKTOP(CARDINAL) = 4294967295' <<<"$props" &&
            grep -q '_NET_WM_STATE_ABOVE' <<<"$props"
    }
    wait_for 30 managed || fail "the pin is not above on every desktop: $props"
    aspect_held 5 3 "$props" || fail "the pin's aspect is free: $props"
    grep -q 'minimum size: 67 by 40' <<<"$props" || fail "the pin's minimum is not 40 points high at 5:3: $props"
    shows_capture() {
        import -window root "$work/pinned.png"
        [ "$(differing_inside "$work/pinned.png" 460 240 "$capture" 0 0 1000x600)" = 0 ]
    }
    wait_for 30 shows_capture ||
        fail "the pin against the capture: $(differing_inside "$work/pinned.png" 460 240 "$capture" 0 0 1000x600) pixels differ"

    # A full-screen screenshot keeps the pin.
    cp "$capture" "$work/area.png"
    before=$(files)
    xdotool key shift+alt+super+3
    # Whole: under its own name (the temporary one starts with a dot) and
    # readable.
    screenshot=""
    second_file() {
        [ "$(files | wc -l)" = 2 ] && ! files | grep -q '/\.[^/]*$' || return 1
        screenshot=$(comm -13 <(echo "$before") <(files))
        identify "$screenshot" >/dev/null 2>&1
    }
    wait_for 50 second_file || fail "the full-screen hot key saved nothing: $(files)"
    same_inside "$screenshot" 460 240 "$work/area.png" 0 0 1000x600 "the pin in the screenshot"
    wait_for 50 find_pin || fail "the screenshot took the pin away"

    # Dragged by its middle, the pin follows the pointer's whole travel,
    # the first stretch before the move began included.
    xdotool mousemove --sync 960 540
    xdotool mousedown 1
    xdotool mousemove --sync 810 465
    moved_to() { [ "$(window_geometry "$pin")" = "$1" ]; }
    wait_for 30 moved_to 1000x600+310+165 ||
        fail "the pin dragged halfway is at $(window_geometry "$pin"), not 1000x600+310+165"
    xdotool mousemove --sync 660 390
    xdotool mouseup 1
    wait_for 30 moved_to 1000x600+160+90 ||
        fail "the dragged pin is at $(window_geometry "$pin"), not 1000x600+160+90"

    # A double-click closes the pin and opens it in an editor.
    editors_before=$(editors | wc -l)
    xdotool mousemove --sync 660 390
    xdotool click --repeat 2 --delay 80 1
    pin_gone() { [ -z "$(our_windows_named '^Pinned Screenshot$')" ]; }
    wait_for 30 pin_gone || fail "the double-click left the pin"
    more_editors() { [ "$(editors | wc -l)" -gt "$editors_before" ]; }
    wait_for 50 more_editors || fail "the double-click opened no editor"
    no_failure_traced
    ;;
share_shows_in_file_manager)
    start_fake_file_manager "$fake_file_manager"
    start_app
    capture_area
    menu=""
    find_menu() {
        menu=$(our_windows | grep -vx "$editor" | head -n 1)
        [ -n "$menu" ]
    }
    click_bar_button "$share_button"
    wait_for 30 find_menu || fail "Share showed no menu"
    # The last entry. Mapped, the menu is the program's open popup, which
    # takes the keys that come to the editor.
    xdotool key Up Return
    read_shown_file
    path=$shown_file
    [ -f "$path" ] || fail "the shown file $path does not exist"
    [ "$(size_of "$path")" = 1000x600 ] || fail "the shown file is $(size_of "$path")"
    no_failure_traced
    ;;
window_pin_without_compositor)
    pin_a_window
    wait_for 30 margin_shows_desktop ||
        fail "$(margin_differs "$work/desktop.png" 0) pixels around the pinned window are not the desktop's"
    window_shows_capture || fail "$(window_differs) pixels of the pinned window differ from the capture"
    picture pin-without-compositor

    # The Opacity choices: disabled, and their tooltip says why.
    open_opacity_menu
    read -r ix iy <<<"$(opacity_item 1)"
    xdotool mousemove --sync "$ix" "$iy"
    xdotool mousemove --sync $((ix + 1)) "$iy"
    tip=""
    tip_shown() { tip=$(tooltip_window); }
    wait_for 40 tip_shown || fail "no tooltip over the Opacity choice"
    said=""
    tip_reads() {
        xwd -silent -id "$tip" | convert xwd:- -shave 2x2 -resize 400% -colorspace Gray \
            -bordercolor white -border 40 "$work/tip.png"
        said=$(OMP_THREAD_LIMIT=1 tesseract "$work/tip.png" - --psm 7 2>/dev/null | tr '\n' ' ')
        grep -qi "compositing window manager" <<<"$said"
    }
    wait_for 30 tip_reads || fail "the Opacity choice's tooltip says: $said"
    picture pin-opacity-tooltip
    close_menus
    # The pin tells the desktop it is wholly opaque, as it is.
    quarter_refused 4294967295

    # Dragged by the window.
    from_x=$((wx + ww / 2)) from_y=$((wy + wh / 2))
    xdotool mousemove --sync "$from_x" "$from_y"
    xdotool mousedown 1
    xdotool mousemove --sync $((from_x - 100 * s)) $((from_y - 50 * s))
    dragged() { [ "$(window_geometry "$pin")" = "$1" ]; }
    moved_to="${pw}x${ph}+$((px - 100 * s))+$((py - 50 * s))"
    wait_for 30 dragged "$moved_to" ||
        fail "the pin dragged halfway is at $(window_geometry "$pin"), not $moved_to"
    xdotool mousemove --sync $((from_x - 200 * s)) $((from_y - 100 * s))
    xdotool mouseup 1
    moved_to="${pw}x${ph}+$((px - 200 * s))+$((py - 100 * s))"
    wait_for 30 dragged "$moved_to" || fail "the dragged pin is at $(window_geometry "$pin"), not $moved_to"
    read_pin_frame
    # Away from the pin, which then hides its close mark.
    xdotool mousemove $((10 * s)) $((screen_height / 2))
    wait_for 30 margin_shows_desktop ||
        fail "dragged, $(margin_differs "$work/desktop.png" 0) pixels around the pinned window are not the desktop's"
    wait_for 30 window_shows_capture ||
        fail "dragged, $(window_differs) pixels of the pinned window differ from the capture"

    # Zoomed out by three notches of the wheel over the window.
    before=$pw
    xdotool mousemove --sync $((wx + ww / 2)) $((wy + wh / 2))
    xdotool click 5 click 5 click 5
    # Each notch takes a thirtieth off; a pixel a point more for the rounding.
    zoomed() { [ "$(window_geometry "$pin" | cut -dx -f1)" -le $((before * 24389 / 27000 + 2 * s)) ]; }
    wait_for 30 zoomed || fail "three notches of the wheel left the pin at $(window_geometry "$pin")"
    read_pin_frame
    # The window's edges lie between pixels no more: 2 pixels along them are
    # left out.
    wait_for 30 margin_shows_desktop 2 ||
        fail "zoomed, $(margin_differs "$work/desktop.png" 2) pixels around the pinned window are not the desktop's"

    # Resized by the window's bottom-right corner.
    stretch_by_corner
    read_pin_frame
    wait_for 30 margin_shows_desktop 2 ||
        fail "resized, $(margin_differs "$work/desktop.png" 2) pixels around the pinned window are not the desktop's"
    picture pin-without-compositor-resized

    # A compositing manager starts: the shadow and Opacity come.
    start_compositor
    wait_for 30 shadow_cast || fail "no shadow below the pinned window under the compositing manager"
    picture pin-compositor-started
    choose_half_opacity
    no_failure_traced
    ;;
window_pin_compositor_goes)
    pin_a_window composited
    wait_for 30 shadow_cast || fail "no shadow below the pinned window under the compositing manager"
    picture pin-with-compositor
    import -window root "$work/opaque.png"
    choose_half_opacity
    # The window blends with the backdrop.
    blended() {
        import -window root "$work/now.png"
        [ "$(differing "$work/now.png" "$work/opaque.png")" != 0 ]
    }
    wait_for 30 blended || fail "at 50 % the pin looks as it did opaque"
    picture pin-with-compositor-half

    stop_compositor
    wait_for 30 margin_shows_desktop ||
        fail "without the compositing manager $(margin_differs "$work/desktop.png" 0) pixels around the pinned window are not the desktop's"
    wait_for 30 window_shows_capture ||
        fail "without the compositing manager $(window_differs) pixels of the pinned window differ from the capture"
    picture pin-compositor-quit
    quarter_refused "$(pin_opacity)"

    start_compositor
    wait_for 30 shadow_cast || fail "no shadow below the pinned window once the compositing manager is back"
    at_half || fail "the pin came back at the opacity '$(pin_opacity)'"
    no_failure_traced
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
echo "1 passed, 0 failed"
