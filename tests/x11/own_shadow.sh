#!/usr/bin/env bash
# Floating windows that draw their own shadow, or only a shape, in a margin
# of their window, under a compositing manager that draws shadows as well:
# picom with the example configuration Debian ships with it (shadows on,
# windows that declare _GTK_FRAME_EXTENTS left without one), vsync off on the
# virtual server. Each says where its margin lies, in device pixels, and
# round each the screen shows just what it showed before it came: no second
# shadow round the window.
#
#   own_shadow.sh CASE SCALE ROOT_PATTERN PANEL_GRAB
#
# CASE:
#   panels     a "No text found" toast, a capture's Quick Access card and a
#              pin of that capture; the compositing manager quits: the pin,
#              cut to its picture, declares no margin; it starts again: the
#              margin is back.
#   recording  the self-timer's square, then a recording's control bar as it
#              is set up, the countdown's circle and the bar while it records,
#              with nothing but the area's frame on the desktop round it, and
#              the desktop's colours in the movie.
# SCALE is the program's QT_SCALE_FACTOR.
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
case_name=${1:?}
s=${2:?}
pattern=${3:?}
panel_grab=${4:?}
export QT_SCALE_FACTOR=$s
save_to_shots
setting saveToDisk true
setting copyToClipboard false
setting showQuickAccess true
setting quickAccessCorner bottomLeft
setting quickAccessAutoClose false
setting openEditor false

compositor_pid=""
finish() {
    # A program held by the panel grab goes on, so that it can end.
    [ -z "$pid" ] || kill -CONT "$pid" 2>/dev/null || true
    stop_app
    [ -z "$compositor_pid" ] || kill "$compositor_pid" 2>/dev/null || true
}
trap finish EXIT

picom_example_config "$work/picom.conf"
composited() { xwininfo -root -tree | grep -q '"picom"'; }
start_compositor() {
    picom --config "$work/picom.conf" >"$work/picom.log" 2>&1 &
    compositor_pid=$!
    wait_for 50 composited || fail "picom did not start: $(cat "$work/picom.log")"
}
stop_compositor() {
    kill "$compositor_pid"
    wait "$compositor_pid" 2>/dev/null || true
    compositor_pid=""
}

# What WINDOW tells of its shadow's margin: "LEFT RIGHT TOP BOTTOM", or
# "none".
extents_of() {
    local said
    said=$(xprop -id "$1" _GTK_FRAME_EXTENTS)
    if [[ "$said" == *=* ]]; then
        sed 's/.*= //; s/,//g' <<<"$said"
    else
        echo none
    fi
}
# Pixels within RING pixels round WINDOW, on the screen, that differ from
# PICTURE (the screen before the window came).
differs_around() { # window picture ring
    local w h x y r=$3 screen_w screen_h
    IFS='x+' read -r w h x y <<<"$(window_geometry "$1")"
    read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
    local left=$((x - r < 0 ? 0 : x - r)) top=$((y - r < 0 ? 0 : y - r))
    local right=$((x + w + r > screen_w ? screen_w : x + w + r))
    local bottom=$((y + h + r > screen_h ? screen_h : y + h + r))
    local crop="$((right - left))x$((bottom - top))+$left+$top"
    local inner="rectangle $((x - left)),$((y - top)) $((x - left + w - 1)),$((y - top + h - 1))"
    import -window root -crop "$crop" +repage "$work/around-now.png"
    convert "$2" -crop "$crop" +repage "$work/around-then.png"
    for picture in "$work/around-now.png" "$work/around-then.png"; do
        convert "$picture" -fill black -draw "$inner" "$picture"
    done
    differing "$work/around-now.png" "$work/around-then.png"
}
clear_around() { [ "$(differs_around "$@")" = 0 ]; }
picture() { # name
    [ -z "${VEXLIN_PICTURES:-}" ] || import -window root "$VEXLIN_PICTURES/own-shadow-$1-scale$s.png"
}
# A panel that is up for a moment only (a toast, the self-timer), looked at
# by a program of its own: it must show painted with nothing round it but
# what was there before it. Sets panel_width and panel_extents (what it told
# of its margin then); the screen is kept as the picture NAME.
panel_width=""
panel_extents=""
grab_panel() { # name
    local found
    found=$("$panel_grab" "$pid" "$work/before.png" "$work/$1.png" 60 "$ring" 2>"$work/$1.grab") ||
        return 1
    {
        read -r _ _ panel_width _
        read -r panel_extents
    } <<<"$found"
    [ -z "${VEXLIN_PICTURES:-}" ] || cp "$work/$1.png" "$VEXLIN_PICTURES/own-shadow-$1-scale$s.png"
}
# Far enough out to hold any shadow picom draws with this configuration
# (radius 7, offset -7).
ring=$((24 * s))

# Light quarters as the wallpaper, which picom paints as it is: the desktop
# under the compositing manager is the desktop. No window but the program's:
# picom shows an inactive window at 80 % and would change one's looks as the
# focus moves.
read -r width height < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
convert -size "$((width / 2))x$((height / 2))" \( xc:'#d8d8d8' xc:'#b8d0f0' +append \) \
    \( xc:'#f4f4f4' xc:'#f0e6b0' +append \) -append -depth 8 "$work/quarters.png"
"$pattern" wallpaper "$work/quarters.png" || fail "could not put the wallpaper up"
import -window root "$work/before.png"
start_compositor

# WINDOW, one of the program's override-redirect windows, shows nothing round
# it within the ring but what lies behind it: the screen round where it
# stands, then round the same place once it is moved out of the way (the
# other windows of a recording are up all along, so the screen before the
# session is no reference), its own rectangle left out. It is moved back.
clear_where_it_stands() { # window
    local w h x y r=$ring
    IFS='x+' read -r w h x y <<<"$(window_geometry "$1")"
    local crop="$((w + 2 * r))x$((h + 2 * r))+$((x - r))+$((y - r))"
    local inner="rectangle $r,$r $((r + w - 1)),$((r + h - 1))"
    import -window root -crop "$crop" +repage "$work/with.png"
    xdotool windowmove "$1" "$x" $((y - h - 3 * r))
    moved_to() { [ "$(window_geometry "$1")" = "${w}x$h+$2+$3" ]; }
    wait_for 30 moved_to "$1" "$x" $((y - h - 3 * r)) || fail "the window did not move out of the way"
    import -window root -crop "$crop" +repage "$work/without.png"
    xdotool windowmove "$1" "$x" "$y"
    wait_for 30 moved_to "$1" "$x" "$y" || fail "the window did not move back"
    for picture in "$work/with.png" "$work/without.png"; do
        convert "$picture" -fill black -draw "$inner" "$picture"
    done
    differing_round=$(differing "$work/with.png" "$work/without.png")
    [ "$differing_round" = 0 ]
}
differing_round=""
# The screen, the control bar and a band round the recorded area's edge (300,
# 150 to 1500, 850 points) left out, is the desktop before the program came.
differing_beside=""
clear_beside_frame() {
    local w h x y band=$((6 * s)) picture
    IFS='x+' read -r w h x y <<<"$(window_geometry "$bar")"
    import -window root "$work/beside-now.png"
    cp "$work/before.png" "$work/beside-then.png"
    for picture in "$work/beside-now.png" "$work/beside-then.png"; do
        convert "$picture" -fill black -draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))" \
            -fill none -stroke black -strokewidth $((2 * band)) \
            -draw "rectangle $((300 * s)),$((150 * s)) $((1500 * s - 1)),$((850 * s - 1))" "$picture"
    done
    differing_beside=$(differing "$work/beside-now.png" "$work/beside-then.png")
    [ "$differing_beside" = 0 ]
}
# "LEFT RIGHT TOP BOTTOM" of WINDOW: M above, the same at least M either
# side, at least M below (the bar's notes, shown or keeping their place, may
# be wider than the capsule and stand below it).
declares_round() { # window m
    local left right top bottom
    read -r left right top bottom <<<"$(extents_of "$1")"
    [ "$top" = "$2" ] && [ "$left" = "$right" ] && [ "${left:-0}" -ge "$2" ] &&
        [ "${bottom:-0}" -ge "$2" ]
}

case "$case_name" in
panels)
    start_app
    # Away from where the toast and the card come.
    xdotool mousemove 1100 700

    # A toast: "No text found" for a capture of a plain quarter of the desktop. It is up for a moment
    # only, so a program of its own looks at it: it must show the toast painted
    # with nothing round it but what was there, and tell its margin then.
    xdotool key shift+alt+super+2
    wait_for_overlay
    drag $((300 * s)) $((300 * s)) $((700 * s)) $((500 * s))
    grab_panel toast || fail "no toast showed without a shadow round its window: $(grep 'text toast' "$log" || true)
the grab saw: $(tail -n 15 "$work/toast.grab")"
    # The one caught may be "Recognizing text…", shown before it on a busy
    # machine: a toast all the same.
    wait_for 300 grep -q 'coordinator: text toast title="No text found"' "$log" || fail "no \"No text found\" toast"
    m=$((12 * s))
    # The room below is larger by the shadow's drop.
    [ "$panel_extents" = "$m $m $m $((m + 4 * s))" ] ||
        fail "the toast tells the margin '$panel_extents', not $m all round and $((m + 4 * s)) below"
    no_toast() { [ -z "$(our_windows)" ]; }
    wait_for 50 no_toast || fail "the toast stays"

    # A card, for an area capture.
    import -window root "$work/before.png"
    xdotool key shift+alt+super+4
    wait_for_overlay
    drag $((1200 * s / 2)) $((300 * s / 2)) $((1700 * s / 2)) $((600 * s / 2))
    wait_for 30 one_file || fail "the area capture saved no single file: $(files)"
    card_in_corner
    m=$((18 * s))
    [ "$(extents_of "$card")" = "$m $m $m $m" ] ||
        fail "the card tells the margin '$(extents_of "$card")', not $m all round"
    wait_for 30 clear_around "$card" "$work/before.png" "$ring" ||
        fail "$(differs_around "$card" "$work/before.png" "$ring") pixels round the card are not what the screen showed before it"
    picture card

    # Its pin.
    pin_from_card
    xdotool mousemove 1100 700
    m=$((32 * s))
    pin_declares() { [ "$(extents_of "$pin")" = "$1" ]; }
    wait_for 30 pin_declares "$m $m $m $m" || fail "the pin tells the margin '$(extents_of "$pin")', not $m all round"
    gone_card() { [ -z "$(our_windows_named '^Quick Access$')" ]; }
    wait_for 30 gone_card || fail "the card stays after Pin to Screen"
    wait_for 30 clear_around "$pin" "$work/before.png" "$ring" ||
        fail "$(differs_around "$pin" "$work/before.png" "$ring") pixels round the pin are not what the screen showed before it"
    picture pin

    # Without a compositing manager the pin is its picture, with no margin to
    # tell; with one again, it has it again. The window manager's resizing holds
    # the picture's proportions and a minimum 40 points high (the capture is
    # 5:3), the margin left out, either way.
    hints=""
    hints_for_margin() { # pixels
        hints=$(xprop -id "$pin" WM_NORMAL_HINTS)
        aspect_held 5 3 "$hints" &&
            grep -q "minimum size: $((67 * s + 2 * $1)) by $((40 * s + 2 * $1))" <<<"$hints" &&
            if [ "$1" = 0 ]; then
                ! grep -q "base size: [1-9]" <<<"$hints"
            else
                grep -q "base size: $((2 * $1)) by $((2 * $1))" <<<"$hints"
            fi
    }
    wait_for 30 hints_for_margin "$m" || fail "with its margin, the pin's size hints are: $hints"
    stop_compositor
    wait_for 30 pin_declares none || fail "cut to its picture, the pin still tells the margin '$(extents_of "$pin")'"
    wait_for 30 hints_for_margin 0 || fail "cut to its picture, the pin's size hints are: $hints"
    start_compositor
    wait_for 30 pin_declares "$m $m $m $m" ||
        fail "with the compositing manager back, the pin tells the margin '$(extents_of "$pin")'"
    wait_for 30 hints_for_margin "$m" || fail "with its margin back, the pin's size hints are: $hints"
    ;;
recording)
    # The longest self-timer the settings offer: a busy machine may take
    # seconds to put a window up and paint it, and the grab holds the program
    # only once its square shows painted.
    setting captureTimer 10
    setting recordingCountdown 20
    export QT_LOGGING_RULES="vexlin.recording.info=true"
    start_app
    xdotool mousemove $((1100 * s)) $((1000 * s))

    # The self-timer's square, for an area capture: up for its seconds,
    # looked at by the program that catches a toast.
    xdotool key shift+alt+super+4
    grab_panel self-timer || fail "no self-timer showed without a shadow round its window; the grab saw: $(tail -n 15 "$work/self-timer.grab")"
    m=$((22 * s))
    [ "$panel_extents" = "$m $m $m $m" ] ||
        fail "the self-timer tells the margin '$panel_extents', not $m all round"
    [ "$panel_width" = $((96 * s + 2 * m)) ] || fail "the self-timer's window is $panel_width pixels wide"
    # Escape ends the countdown, or the area selection it began where a busy
    # machine let it run out first.
    xdotool key Escape
    timer_ended() { grep -qE 'self-timer-(cancelled|fired)' "$log"; }
    wait_for 100 timer_ended || fail "Escape did not end the self-timer"
    if grep -q 'self-timer-fired' "$log"; then
        wait_for_overlay
        xdotool key Escape
    fi
    wait_for 100 no_window_shown || fail "a window of the self-timer's area capture stays"

    # A recording of an area: its control bar as it is set up.
    xdotool key shift+alt+super+7
    wait_for_overlay
    drag $((300 * s)) $((150 * s)) $((1500 * s)) $((850 * s))
    bar=""
    bar_shown() { bar=$(our_windows_named '^Recording$' | head -n 1) && [ -n "$bar" ]; }
    wait_for 100 bar_shown || fail "no control bar after the area was chosen"
    m=$((10 * s))
    wait_for 30 declares_round "$bar" "$m" ||
        fail "the control bar tells the margin '$(extents_of "$bar")', not $m round its capsule"
    wait_for 30 clear_where_it_stands "$bar" ||
        fail "$differing_round pixels round the control bar are not what lies behind it"
    picture control-bar-setup

    # Its countdown's circle, in a square window.
    xdotool key shift+alt+super+7
    circle=""
    circle_shown() {
        local w
        for w in $(our_windows); do
            [ "$(window_geometry "$w" | cut -d+ -f1)" = "$((150 * s))x$((150 * s))" ] || continue
            circle=$w
            return 0
        done
        return 1
    }
    wait_for 100 circle_shown || fail "no countdown after the record key"
    m=$((10 * s))
    [ "$(extents_of "$circle")" = "$m $m $m $m" ] ||
        fail "the countdown tells the margin '$(extents_of "$circle")', not $m all round"
    wait_for 30 clear_where_it_stands "$circle" ||
        fail "$differing_round pixels round the countdown are not what lies behind it"
    picture countdown

    # The bar as it records.
    wait_for 300 grep -q "recording phase=recording" "$log" || fail "the recording did not begin"
    wait_for 30 bar_shown || fail "no control bar while recording"
    m=$((10 * s))
    wait_for 30 declares_round "$bar" "$m" ||
        fail "recording, the control bar tells the margin '$(extents_of "$bar")', not $m round its capsule"
    wait_for 30 clear_where_it_stands "$bar" ||
        fail "recording, $differing_round pixels round the control bar are not what lies behind it"
    picture control-bar-recording
    # Round the bar, the screen shows the desktop: the frame round the area
    # marks its edge and nothing else, and the click and key overlay over the
    # display shows nothing yet.
    wait_for 100 clear_beside_frame ||
        fail "recording, $differing_beside pixels away from the area's edge and the bar are not the desktop"
    xdotool key shift+alt+super+7
    no_bar() { ! bar_shown; }
    wait_for 300 no_bar || fail "the control bar stays after the recording was stopped"
    # And the movie shows the desktop's own colours.
    wait_for 300 one_file || fail "no recording saved: $(files)"
    ffmpeg -v error -sseof -0.5 -i "$(files)" -frames:v 1 -y "$work/last.png" ||
        fail "no last frame in the movie"
    read -r movie_w movie_h <<<"$(identify -format '%w %h' "$work/last.png")"
    # The middle of each quarter of the wallpaper inside the area (300,150 to
    # 1500,850 points; the quarters meet at 960,540).
    for spot in "630 345 216 216 216" "1230 345 184 208 240" "630 700 244 244 244" "1230 700 240 230 176"; do
        read -r px py red green blue <<<"$spot"
        mx=$(((px - 300) * movie_w / 1200)) my=$(((py - 150) * movie_h / 700))
        seen=$(convert "$work/last.png" -crop "9x9+$((mx - 4))+$((my - 4))" -resize '1x1!' \
            -format '%[fx:round(255*r)] %[fx:round(255*g)] %[fx:round(255*b)]' info:)
        read -r r g b <<<"$seen"
        near() { [ $(($1 - $2)) -le 6 ] && [ $(($2 - $1)) -le 6 ]; }
        near "$r" "$red" && near "$g" "$green" && near "$b" "$blue" ||
            fail "the movie shows $seen at $px,$py where the desktop is $red $green $blue"
    done
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
no_failure_traced
echo "1 passed, 0 failed"
