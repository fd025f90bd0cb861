#!/usr/bin/env bash
# Screenshots end to end: the running program on the rig's X server, its hot
# keys pressed with xdotool, the pictures checked in the save folder and on the
# clipboard against what another program (ImageMagick's import) reads of the
# screen. A target program shows known pixels.
#
#   flows.sh CASE CAPTURE_TARGET HOTKEY_PROBE [SCALE]
#
# The rig is seeded with flows.conf (onboarding complete, saving on); the save
# folder, in the rig's scratch space, and each case's own settings are added
# here.
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
case_name=$1
target_program=${2:?}
probe=${3:?}
save_to_shots
# A Quick Access card would stand in the screen the pictures are compared with.
setting showQuickAccess false

targets=()
cleanup() {
    stop_app
    for t in "${targets[@]}"; do kill "$t" 2>/dev/null || true; done
    # A folder made read-only must go with the rig.
    chattr -i "$shots" 2>/dev/null || true
    chmod 755 "$shots" 2>/dev/null || true
}
trap cleanup EXIT

expect_same() { # picture reference what
    local d
    d=$(differing "$1" "$2")
    [ "$d" = 0 ] || fail "$3: $d pixels differ from the screen"
}
# The part W×H+X+Y of the screen as another program reads it now.
screen_part() { import -window root -crop "$1" +repage "$2"; }

clipboard_png() { # → file; true once the clipboard holds a PNG
    xclip -selection clipboard -t image/png -o >"$1" 2>/dev/null && [ -s "$1" ] &&
        identify "$1" >/dev/null 2>&1
}

file=""
check_full_screen() { # extension; sets file
    start_target 40 60 400 300
    start_app
    # Moved before the key is pressed: the program asks the server where the
    # pointer is when the key comes.
    xdotool mousemove 600 "${pointer_y:-500}"
    xdotool key shift+alt+super+3
    wait_for 20 one_file || fail "no single file within 2 s: $(files)"
    file=$(files)
    [[ "$(basename "$file")" =~ ^Vexlin\ Capture\ [0-9]{4}-[0-9]{2}-[0-9]{2}\ at\ [0-9]{2}\.[0-9]{2}\.[0-9]{2}\.$1$ ]] ||
        fail "unexpected file name: $(basename "$file")"
    [ "$(size_of "$file")" = "$(xdpyinfo | awk '/dimensions:/ {print $2}')" ] ||
        fail "the picture is $(size_of "$file")"
    no_failure_traced
}

# Makes a folder take no new files, for root too (which the mode bits do not
# stop); a file system that cannot do it skips the case.
make_read_only() {
    chmod 555 "$1"
    if touch "$1/.probe" 2>/dev/null; then
        rm -f "$1/.probe"
        chattr +i "$1" 2>/dev/null || true
    fi
    if touch "$1/.probe" 2>/dev/null; then
        rm -f "$1/.probe"
        echo "skipped: no folder can be made read-only here"
        exit 0
    fi
}

# framed ID X Y W H: the frame of a window whose client area is W×H at X,Y,
# as the window manager draws it: $frame_size "WxH" and $frame "WxH+X+Y".
frame_size=""
frame=""
framed() {
    local left right top bottom
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS |
        sed 's/.*= //; s/,/ /g')
    frame_size="$(($4 + left + right))x$(($5 + top + bottom))"
    frame="$frame_size+$(($2 - left))+$(($3 - top))"
}

case "$case_name" in
unsaved_folder)
    # The save folder takes no files: a full-screen shot still reaches the
    # clipboard, and the alert says it was taken but not saved, names the
    # folder and offers another; Return chooses one, and the same picture is
    # saved there.
    export QT_SCALE_FACTOR=${4:-1}
    # "gtk": a GNOME session, whose own folder chooser Qt then uses.
    desktop=${5:-}
    [ "$desktop" = gtk ] && export XDG_CURRENT_DESKTOP=GNOME
    setting copyToClipboard true
    make_read_only "$shots"
    start_app
    xdotool key shift+alt+super+3
    alert=""
    find_alert() {
        alert=$(our_windows_named '^Vexlin Capture$' | head -n 1)
        [ -n "$alert" ]
    }
    wait_for 50 find_alert || fail "no alert after the capture"
    traced=$(grep '^coordinator: alert ' "$log") || fail "no alert traced"
    [[ "$traced" == "coordinator: alert The screenshot was taken but couldn’t be saved | "* ]] ||
        fail "the alert says: $traced"
    [[ "$traced" == *"“$shots”"* ]] || fail "the alert does not name the folder: $traced"
    [[ "$traced" == *"It is on the clipboard. Choose another folder to save it there." ]] ||
        fail "the alert offers nothing: $traced"
    wait_for 30 clipboard_png "$work/clip.png" || fail "the picture is not on the clipboard"
    screen=$(xdpyinfo | awk '/dimensions:/ {print $2}')
    [ "$(size_of "$work/clip.png")" = "$screen" ] || fail "the clipboard holds $(size_of "$work/clip.png")"

    # The alert takes the keyboard, its first button the focus.
    alert_active() { [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$alert" ]; }
    wait_for 50 alert_active || fail "the alert is not the active window"
    xdotool key Return
    chooser=""
    find_chooser() {
        chooser=$(our_windows_named '^Choose where Vexlin Capture saves' | head -n 1)
        [ -n "$chooser" ]
    }
    wait_for 50 find_chooser || fail "Return did not open the folder chooser"
    gone() { [ -z "$(our_windows_named '^Vexlin Capture$')" ]; }
    wait_for 30 gone || fail "the alert stayed"
    # The desktop's own dialog where the session offers one, else Qt's.
    role=$(xprop -id "$chooser" WM_WINDOW_ROLE)
    if [ "$desktop" = gtk ]; then
        [[ "$role" == *'"GtkFileChooserDialog"' ]] || fail "not the desktop's chooser: $role"
        echo "passed"
        exit 0
    fi
    [[ "$role" != *GtkFileChooserDialog* ]] || fail "a desktop's chooser without a desktop"
    mkdir -p "$work/other"
    chooser_active() { [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$chooser" ]; }
    wait_for 50 chooser_active || fail "the folder chooser is not the active window"
    xdotool key ctrl+a
    xdotool type --delay 20 "$work/other/"
    xdotool key Return
    saved() { [ "$(find "$work/other" -name '*.png' | wc -l)" = 1 ]; }
    wait_for 50 saved || fail "the picture was not saved in the folder chosen"
    file=$(find "$work/other" -name '*.png')
    [ "$(size_of "$file")" = "$screen" ] || fail "the file is $(size_of "$file")"
    d=$(differing "$file" "$work/clip.png")
    [ "$d" = 0 ] || fail "$d pixels of the file differ from the copy"
    ;;
not_a_folder)
    # The save folder is a plain file: the alert says so once and offers
    # another folder once, and the file is left as it was.
    rmdir "$shots"
    echo "not a folder" >"$shots"
    start_app
    xdotool key shift+alt+super+3
    find_alert() { [ -n "$(our_windows_named '^Vexlin Capture$')" ]; }
    wait_for 50 find_alert || fail "no alert after the capture"
    traced=$(grep '^coordinator: alert ' "$log") || fail "no alert traced"
    [ "$traced" = "coordinator: alert The screenshot was taken but couldn’t be saved | The save folder “$shots” isn’t a folder. It is on the clipboard. Choose another folder to save it there." ] ||
        fail "the alert says: $traced"
    [ "$(cat "$shots")" = "not a folder" ] || fail "the file in the folder's place changed"
    ;;
fullscreen_png)
    check_full_screen png
    screen_part 1920x1080+0+0 "$work/screen.png"
    expect_same "$file" "$work/screen.png" "the full-screen picture"
    [ "$(file -b --mime-type "$file")" = image/png ] || fail "not a PNG"
    # Nothing needed its pixels: the screen went straight into the file.
    grep -q "full-screen encoded as read" "$log" || fail "the screen was not encoded as it was read"
    ;;
fullscreen_cursor)
    # The pointer drawn where it is, across two of the bands the screen is
    # read in (136 rows each at this width: the 5th ends at row 544), and
    # nothing else changed.
    setting showCursor true
    pointer_y=542
    check_full_screen png
    grep -q "full-screen encoded as read" "$log" || fail "the screen was not encoded as it was read"
    screen_part 1920x1080+0+0 "$work/screen.png"
    compare -metric AE "$file" "$work/screen.png" "$work/diff.png" 2>"$work/count" || true
    changed=$(cat "$work/count")
    [ "$changed" -ge 20 ] || fail "the pointer is not drawn: $changed pixels differ"
    # Where they differ: the bounding box of the differing pixels.
    box=$(convert "$file" "$work/screen.png" -compose difference -composite -threshold 0 \
        -format "%@" info:)
    read -r w h x y < <(echo "$box" | sed 's/[x+]/ /g')
    echo "differing: $box"
    [ "$x" -ge 560 ] && [ "$y" -ge 502 ] && [ $((x + w)) -le 640 ] && [ $((y + h)) -le 582 ] ||
        fail "pixels differ away from the pointer at (600, 542): $box"
    [ "$y" -lt 544 ] && [ $((y + h)) -gt 544 ] || fail "the pointer drawn does not cross row 544: $box"
    ;;
fullscreen_sound)
    # Beside a sound server (with-pulse.sh): the capture sound plays once with
    # the shot and then stops, at whatever scale the program runs.
    export QT_SCALE_FACTOR=${4:-1}
    parec --device=speakers.monitor --format=s16le --channels=1 --rate=8000 --raw \
        >"$work/sound.raw" &
    recorder=$!
    # Samples from the end of the recording back: the loudest of them.
    loudest() { # seconds
        tail -c "$(($1 * 16000))" "$work/sound.raw" | od -An -td2 -v |
            awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }'
    }
    silent_for() { [ "$(stat -c %s "$work/sound.raw")" -ge $(($1 * 16000)) ] && [ "$(loudest "$1")" -lt 200 ]; }
    wait_for 50 silent_for 1 || fail "the sound server's monitor is not quiet before the shot"
    # Everything recorded from here on, however long the shot takes to come.
    quiet_until=$(stat -c %s "$work/sound.raw")
    loudest_since_shot() {
        tail -c "+$((quiet_until + 1))" "$work/sound.raw" | od -An -td2 -v |
            awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }'
    }
    check_full_screen png
    grep -q "full-screen encoded as read" "$log" || fail "the screen was not encoded as it was read"
    heard() { [ "$(loudest_since_shot)" -ge 2000 ]; }
    wait_for 30 heard || fail "no capture sound was heard: loudest $(loudest_since_shot)"
    wait_for 50 silent_for 1 || fail "the capture sound did not stop: loudest $(loudest 1)"
    kill "$recorder"
    wait "$recorder" 2>/dev/null || true
    ;;
fullscreen_jpeg)
    setting imageFormat jpeg
    check_full_screen jpg
    # A JPEG is made from the picture.
    if grep -q "full-screen encoded as read" "$log"; then fail "a JPEG shot was read for a PNG"; fi
    [ "$(file -b --mime-type "$file")" = image/jpeg ] || fail "not a JPEG"
    screen_part 1920x1080+0+0 "$work/screen.png"
    # JPEG at quality 90: close to the screen, not equal.
    rmse=$(compare -metric RMSE "$file" "$work/screen.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true)
    awk -v e="$rmse" 'BEGIN { exit !(e < 0.05) }' || fail "the JPEG is far from the screen: $rmse"
    ;;
area_copy | area_copy_odd_scaled | area_copy_to_corner)
    target=(40 60 800 600)
    if [ "$case_name" = area_copy ]; then
        from=(100 100) to=(300 250)
    elif [ "$case_name" = area_copy_odd_scaled ]; then
        # At scale 2 a point holds two device pixels: an area from and to odd
        # ones is had as it was dragged, not a pixel further on.
        export QT_SCALE_FACTOR=2
        from=(201 201) to=(601 501)
    else
        # Dragged onto the screen's last pixel, the area takes the last
        # column and row, at whatever scale the program runs.
        export QT_SCALE_FACTOR=${4:-1}
        read -r width height < <(xwininfo -root | awk '/^  Width:/ {w = $2} /^  Height:/ {print w, $2}')
        target=($((width - 500)) $((height - 400)) 500 400)
        from=($((width - 301)) $((height - 201))) to=($((width - 1)) $((height - 1)))
        to_edge=1
    fi
    area="$((to[0] - from[0] + ${to_edge:-0}))x$((to[1] - from[1] + ${to_edge:-0}))"
    start_target "${target[@]}"
    start_app
    xdotool key control+shift+alt+super+4
    wait_for_overlay
    drag "${from[@]}" "${to[@]}"
    wait_for 30 clipboard_png "$work/clip.png" || fail "no PNG on the clipboard"
    [ "$(size_of "$work/clip.png")" = "$area" ] || fail "the clipboard holds $(size_of "$work/clip.png")"
    wait_for 20 no_window_shown || fail "the overlay is still shown"
    screen_part "$area+${from[0]}+${from[1]}" "$work/screen.png"
    expect_same "$work/clip.png" "$work/screen.png" "the copied area"
    # The clipboard answered: the delivery, which copies and saves in one go,
    # is over.
    [ -z "$(files)" ] || fail "a copy-only capture wrote a file: $(files)"
    no_failure_traced
    ;;
window_alone | window_shadow)
    if [ "$case_name" = window_alone ]; then setting windowShadow false; else setting windowShadow true; fi
    start_target 700 300 400 300
    start_app
    xdotool mousemove 900 450
    xdotool key shift+alt+super+5
    wait_for_overlay
    xdotool click 1
    wait_for 20 one_file || fail "no single file within 2 s: $(files)"
    file=$(files)
    # The window with its manager's frame: the client area plus the extents.
    framed "$target_id" 700 300 400 300
    width=${frame_size%x*}
    height=${frame_size#*x}
    screen_part "$frame" "$work/screen.png"
    if [ "$case_name" = window_alone ]; then
        [ "$(size_of "$file")" = "${width}x${height}" ] ||
            fail "the picture is $(size_of "$file"), the window ${width}x${height}"
        expect_same "$file" "$work/screen.png" "the window picture"
    else
        # 40 points left and right, 26 above and 54 below.
        [ "$(size_of "$file")" = "$((width + 80))x$((height + 80))" ] ||
            fail "the shadowed picture is $(size_of "$file"), the window ${width}x${height}"
        convert "$file" -crop "${width}x${height}+40+26" +repage "$work/inside.png"
        expect_same "$work/inside.png" "$work/screen.png" "the window inside its shadow"
    fi
    no_failure_traced
    ;;
window_late)
    # A window that opens while the overlay is up is not in the overlay's
    # picture of the screen: picked, it is read from the screen as it is now.
    setting windowShadow false
    start_app
    xdotool mousemove 800 800
    xdotool key shift+alt+super+5
    wait_for_overlay
    # The press picks against the windows of its moment.
    start_target 600 600 300 200
    xdotool mousemove 700 700 click 1
    wait_for 20 one_file || fail "no single file within 2 s: $(files)"
    file=$(files)
    framed "$target_id" 600 600 300 200
    [ "$(size_of "$file")" = "$frame_size" ] ||
        fail "the picture is $(size_of "$file"), the window $frame_size"
    wait_for 20 no_window_shown || fail "the overlay is still shown"
    screen_part "$frame" "$work/screen.png"
    expect_same "$file" "$work/screen.png" "the late window's picture"
    no_failure_traced
    ;;
window_covered)
    # With another window in front, the screen shows only part of the picked
    # one: the picture is what the screen shows of its frame, and a picture
    # that is not of the window alone gets no shadow.
    setting windowShadow true
    start_target 700 300 400 300
    covered_id=$target_id
    start_target 900 450 400 300
    start_app
    xdotool mousemove 750 350
    xdotool key shift+alt+super+5
    wait_for_overlay
    xdotool click 1
    wait_for 20 one_file || fail "no single file within 2 s: $(files)"
    file=$(files)
    framed "$covered_id" 700 300 400 300
    [ "$(size_of "$file")" = "$frame_size" ] ||
        fail "the picture is $(size_of "$file"), the window $frame_size"
    screen_part "$frame" "$work/screen.png"
    expect_same "$file" "$work/screen.png" "the covered window's picture"
    no_failure_traced
    ;;
escape)
    echo -n before | xclip -selection clipboard
    start_app
    xdotool key shift+alt+super+4
    wait_for_overlay
    overlays=$(our_windows)
    tree=$(xwininfo -root -tree)
    for w in $overlays; do
        grep -qi "$(printf '0x%x' "$w") " <<<"$tree" || fail "overlay $w not in the window tree"
    done
    "$probe" none Escape >/dev/null && fail "Escape is not held while the overlay is open"
    xdotool key Escape
    gone() {
        local tree
        tree=$(xwininfo -root -tree)
        for w in $overlays; do
            grep -qi "$(printf '0x%x' "$w") " <<<"$tree" && return 1
        done
        return 0
    }
    wait_for 10 gone || fail "an overlay window is left after Escape"
    # The selection is over once the program lets Escape go.
    escape_free() { "$probe" none Escape >/dev/null; }
    wait_for 30 escape_free || fail "Escape is still held after the selection"
    [ -z "$(files)" ] || fail "Escape wrote a file: $(files)"
    [ "$(xclip -selection clipboard -o 2>/dev/null)" = before ] || fail "Escape changed the clipboard"
    no_failure_traced
    ;;
window_closes)
    # The window under the pointer closes while the overlay is open; the
    # click then falls on the desktop and takes the display.
    start_target 700 300 400 300
    start_app
    xdotool mousemove 900 450
    xdotool key shift+alt+super+5
    wait_for_overlay
    kill "${targets[0]}"
    target_gone() { ! xwininfo -id "$target_id" >/dev/null 2>&1; }
    wait_for 30 target_gone || fail "the target window stayed after its program ended"
    xdotool click 1
    wait_for 20 one_file || fail "no single file after the click: $(files)"
    size=$(size_of "$(files)")
    [ "$size" = 1920x1080 ] || fail "the picture is $size, not the display"
    no_failure_traced
    ;;
two_displays_fullscreen)
    start_target 2000 50 400 300
    start_app
    xdotool mousemove 2500 600
    xdotool key shift+alt+super+3
    wait_for 20 one_file || fail "no single file within 2 s: $(files)"
    file=$(files)
    [ "$(size_of "$file")" = 1280x1024 ] || fail "the picture is $(size_of "$file"), not the second display"
    screen_part 1280x1024+1920+0 "$work/screen.png"
    expect_same "$file" "$work/screen.png" "the second display"
    no_failure_traced
    ;;
two_displays_area)
    start_target 2000 50 400 300
    start_app
    xdotool mousemove 2500 600
    xdotool key shift+alt+super+4
    wait_for_overlay
    drag 2020 100 2220 250
    wait_for 20 one_file || fail "no single file within 2 s: $(files)"
    file=$(files)
    [ "$(size_of "$file")" = 200x150 ] || fail "the area is $(size_of "$file")"
    screen_part 200x150+2020+100 "$work/screen.png"
    expect_same "$file" "$work/screen.png" "the area on the second display"
    no_failure_traced
    ;;
display_removed)
    # A display goes away while the overlay covers it: the selection ends
    # quietly and the program goes on.
    start_app
    xdotool mousemove 500 500
    xdotool key shift+alt+super+4
    wait_for_overlay
    overlays=$(our_windows)
    xrandr --delmonitor vexlin-1 >/dev/null
    wait_for 30 no_window_shown || fail "the overlay stayed after its display went away"
    # The selection is over once the program lets Escape go.
    escape_free() { "$probe" none Escape >/dev/null; }
    wait_for 30 escape_free || fail "Escape is still held"
    [ -z "$(files)" ] || fail "a file was written: $(files)"
    grep -q "Vexlin Capture couldn" "$log" && fail "an alert was shown"
    no_failure_traced
    # And the next capture works on the display that is left.
    xdotool key shift+alt+super+3
    wait_for 20 one_file || fail "no file from the next capture: $(files)"
    [ "$(size_of "$(files)")" = 1920x1080 ] || fail "the next picture is $(size_of "$(files)")"
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
echo "1 passed, 0 failed"
