#!/usr/bin/env bash
# Quick Access in the running program, cards in the bottom-left corner after
# 1000×600 area captures:
#   copy   the card stands in the corner; hovering it and clicking "Copy"
#          puts the area on the clipboard, the card confirms and goes, and
#          nothing is written.
#   pin    of two cards, the newer one's "Pin to Screen" takes that card away,
#          the older one stays, and a 1000×600 pin at (460, 240) shows the
#          newer capture; a double-click closes the pin and opens it in an
#          editor.
#   save_as the card's Save As opens a save panel on the save folder; a name
#          typed there and Return write the area under that name, and the
#          card goes.
#   share  the card's Share, then "Show in File Manager", asks the file
#          manager on the session bus to show the card's drag file: a PNG of
#          the area in a "Drag-<uuid>" folder of the temporary folder. The
#          card stays.
#   share_fails where no program opens files, Share's "Open With" entry
#          says so in an alert that the card, which stays in front of other
#          windows, leaves in sight; the alert's OK leaves the card.
#   padding_clicks_through under a compositing manager the card is
#          translucent, its shadow drawn in the padding around its tile: the
#          pointer over the padding is over whatever lies below, and only the
#          tile takes it.
#   padding_edge under a compositing manager the card's window, all round
#          its edges, shows just what the screen showed there before it: the
#          tile's shadow fades out inside the padding.
#   compositor_comes_and_goes the compositing manager quits while a card is
#          up: the padding around its tile shows the desktop, not black; it
#          starts again: the tile casts its shadow into the padding again.
#   under_resting_pointer a full-screen shot's card that slides in under a
#          pointer that does not move knows it: it shows its buttons over a
#          darkened tile. So does an older card that slides down under it
#          when the newer one, closed, goes.
#   drag_out the card dragged onto another program drops one file there,
#          read only once the drop has come: the card's drag file, a PNG of
#          the area, offered under the capture's name. The card stays and
#          nothing is written into the save folder.
#
#   pin_save_chooses_folder with no save folder chosen yet, a pin's Save
#          asks for one in a folder chooser that stands above the pin (which
#          stays above other windows) and writes the capture into the folder
#          typed there; the pin stays.
#   alert_above_pin with a save folder that is a file, each capture says it
#          was not saved in an alert that stands above a pin (which stays
#          above other windows); the first alert's card gives the pin.
#
#   pin_tooltip a pin's close mark says "Close" on hover, the pin never
#          having been clicked.
#   tooltip the Save As button's tooltip shows within 2 s of hovering it,
#          though the card never becomes the active window, and goes when
#          the pointer leaves.
#   fullscreen_tile a full-screen shot's card shows the screen shrunk, each
#          quarter of a desktop painted in four colours where it belongs; a
#          second shot's card shows the desktop alone where the first card
#          stood.
#
#   quick_access.sh CASE ROOT_PATTERN FAKE_FILE_MANAGER DROP_TARGET [SCALE]
#
# SCALE (QT_SCALE_FACTOR, 1 by default) multiplies every size and place in
# points below.
#
# The rig is seeded with flows.conf; saving and copying by the capture itself
# are turned off here, so the clipboard and the save folder hear only from
# the card.
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
case_name=$1
pattern=${2:?}
fake_file_manager=${3:?}
drop_target=${4:?}
s=${5:-1}
export QT_SCALE_FACTOR=$s
save_to_shots
setting saveToDisk false
setting copyToClipboard false
setting showQuickAccess true
setting quickAccessCorner bottomLeft
setting quickAccessAutoClose false
target_pid=""
compositor_pid=""
finish() {
    stop_app
    stop_fake_file_manager
    [ -z "$target_pid" ] || kill "$target_pid" 2>/dev/null || true
    [ -z "$compositor_pid" ] || kill "$compositor_pid" 2>/dev/null || true
}
trap finish EXIT

screen_height=$(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[2]}')
# The newest card's window, its tile 220 × 132 inside 18 points of padding.
newest="$((256 * s))x$((168 * s))+$((6 * s))+$((screen_height - 174 * s))"

cards() { our_windows_named '^Quick Access$' | sort; }
card=""
# A card that was not there before stands in the newest card's place.
new_card_in_place() { # cards before
    card=$(comm -13 <(echo "$1") <(cards) | head -n 1)
    [ -n "$card" ] && [ "$(window_geometry "$card")" = "$newest" ]
}

# The area hot key over (100, 100)–(1100, 700) of a desktop painted with
# SEED's pattern, the area kept in $work/area-SEED.png; sets $card to the
# new card, once in place.
capture_area() { # seed
    local before
    "$pattern" paint "$1" || fail "could not paint the desktop"
    import -window root -crop 1000x600+100+100 +repage "$work/area-$1.png"
    before=$(cards)
    xdotool mousemove 50 50
    xdotool key shift+alt+super+4
    wait_for_overlay
    drag 100 100 1100 700
    wait_for 30 new_card_in_place "$before" ||
        fail "no new card at $newest: ${card:-none}$([ -n "$card" ] && echo " at $(window_geometry "$card")")"
    override=$(xwininfo -id "$card" | awk '/Override Redirect State:/ {print $4}')
    [ "$override" = yes ] || fail "the card is managed by the window manager"
}

# The pointer comes onto the newest card, which shows its buttons, and
# clicks at a point of its tile.
on_card() { # x y in the tile: the pointer comes onto the card, then there
    hover_card "$card" $(((6 + 18 + $1) * s)) $((screen_height + (-174 + 18 + $2) * s))
}
click_on_card() { # x y in the tile
    on_card "$@"
    xdotool click 1
}
# "Copy" and "Save", each 68 wide and 8 apart, sit in the tile's middle; the
# round buttons, 28 across, 6 in from its edges: "Pin to Screen" bottom left,
# then Share and Save As bottom right, 6 apart.
copy_button=(72 66)
pin_button=(20 112)
share_button=(166 112)
save_as_button=(200 112)

# The newest card's "Pin to Screen": $pin is the pin's window.
pin=""
find_pin() {
    pin=$(our_windows_named '^Pinned Screenshot$' | head -n 1)
    [ -n "$pin" ]
}
pin_from_card() {
    click_on_card "${pin_button[@]}"
    wait_for 30 find_pin || fail "Pin to Screen showed no pinned screenshot"
}

# A compositing manager of the test's own.
composited() { xwininfo -root -tree | grep -q '"xcompmgr"'; }
start_compositor() {
    xcompmgr >/dev/null 2>&1 &
    compositor_pid=$!
    wait_for 50 composited || fail "xcompmgr did not start"
}

case "$case_name" in
copy)
    clipboard_png() { # → file; true once the clipboard holds a PNG
        xclip -selection clipboard -t image/png -o >"$1" 2>/dev/null && [ -s "$1" ] &&
            identify "$1" >/dev/null 2>&1
    }
    start_app
    capture_area 7
    clipboard_png "$work/before.png" && fail "the clipboard holds a picture before Copy"
    click_on_card "${copy_button[@]}"
    clicked=$(date +%s%N)
    card_gone() { [ -z "$(cards)" ]; }
    wait_for 30 card_gone || fail "the card is still shown after Copy"
    echo "card gone after $((($(date +%s%N) - clicked) / 1000000)) ms"
    wait_for 30 clipboard_png "$work/clip.png" || fail "no PNG on the clipboard after Copy"
    [ "$(size_of "$work/clip.png")" = 1000x600 ] || fail "the clipboard holds $(size_of "$work/clip.png")"
    d=$(differing "$work/clip.png" "$work/area-7.png")
    [ "$d" = 0 ] || fail "$d pixels of the copy differ from the area"
    # The card went and the clipboard answered: Copy is done.
    [ -z "$(files)" ] || fail "Copy wrote a file: $(files)"
    ;;
pin)
    start_app
    capture_area 7
    older=$card
    capture_area 8
    pin_from_card
    only_older_card() { [ "$(cards)" = "$older" ]; }
    wait_for 30 only_older_card || fail "the cards after Pin to Screen: $(cards | tr '\n' ' ')"
    # The older card takes the newest one's place.
    older_in_place() { [ "$(window_geometry "$older")" = "$newest" ]; }
    wait_for 30 older_in_place || fail "the older card stays at $(window_geometry "$older")"
    pin_in_place() { [ "$(window_geometry "$pin")" = 1000x600+460+240 ]; }
    wait_for 30 pin_in_place || fail "the pin is at $(window_geometry "$pin")"
    import -window root "$work/pinned.png"
    same_inside "$work/pinned.png" 460 240 "$work/area-8.png" 0 0 1000x600 \
        "the pin against the newer capture"

    editors() { our_windows_named '^Vexlin Capture\*?$'; }
    [ -z "$(editors)" ] || fail "an editor is open before the double-click"
    xdotool mousemove 960 540 click --repeat 2 --delay 80 1
    pin_gone() { [ -z "$(our_windows_named '^Pinned Screenshot$')" ]; }
    wait_for 30 pin_gone || fail "the double-click left the pin"
    editor=""
    find_editor() {
        editor=$(editors | head -n 1)
        [ -n "$editor" ]
    }
    wait_for 50 find_editor || fail "the double-click opened no editor"
    [ "$(editors | wc -l)" = 1 ] || fail "the double-click opened $(editors | wc -l) editors"
    [ -z "$(files)" ] || fail "pinning wrote a file: $(files)"
    ;;
save_as)
    start_app
    capture_area 7
    click_on_card "${save_as_button[@]}"
    panel=""
    find_panel() {
        panel=$(our_windows | grep -vxF "$(cards)" | head -n 1)
        [ -n "$panel" ] && [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$panel" ]
    }
    wait_for 50 find_panel || fail "Save As showed no focused save panel"
    # The name field holds the capture's name, selected: typing replaces it,
    # and the PNG type adds the extension.
    xdotool type --delay 20 "chosen"
    xdotool key Return
    saved="$shots/chosen.png"
    saved_whole() { one_file && [ "$(files)" = "$saved" ] && identify "$saved" >/dev/null 2>&1; }
    wait_for 50 saved_whole || fail "Save As wrote $(files | tr '\n' ' ') instead of $saved"
    [ "$(size_of "$saved")" = 1000x600 ] || fail "the saved file is $(size_of "$saved")"
    d=$(differing "$saved" "$work/area-7.png")
    [ "$d" = 0 ] || fail "$d pixels of the saved file differ from the area"
    card_gone() { [ -z "$(cards)" ]; }
    wait_for 30 card_gone || fail "the card stays after Save As"
    panel_gone() { [ -z "$(our_windows)" ]; }
    wait_for 30 panel_gone || fail "a window stays after Save As: $(our_windows | tr '\n' ' ')"
    ;;
share)
    start_fake_file_manager "$fake_file_manager"
    start_app
    capture_area 7
    click_on_card "${share_button[@]}"
    menu=""
    find_menu() {
        menu=$(our_windows | grep -vxF "$(cards)" | head -n 1)
        [ -n "$menu" ]
    }
    wait_for 30 find_menu || fail "Share showed no menu"
    wait_for 30 keyboard_grabbed || fail "Share's menu did not take the keyboard"
    # The last entry.
    xdotool key Up Return
    read_shown_file
    drag_folder=$(dirname "$shown_file")
    [ "$(dirname "$drag_folder")" = "$TMPDIR" ] &&
        [[ "$(basename "$drag_folder")" =~ ^Drag-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$ ]] ||
        fail "the shown file $shown_file is not in a drag folder of $TMPDIR"
    [ -f "$shown_file" ] || fail "the shown file $shown_file does not exist"
    [[ "$shown_file" == *.png ]] || fail "the shown file is no PNG: $shown_file"
    [ "$(size_of "$shown_file")" = 1000x600 ] || fail "the shown file is $(size_of "$shown_file")"
    d=$(differing "$shown_file" "$work/area-7.png")
    [ "$d" = 0 ] || fail "$d pixels of the shown file differ from the area"
    [ "$(cards)" = "$card" ] || fail "the cards after Share: $(cards | tr '\n' ' ')"
    [ "$(xdotool getwindowfocus 2>/dev/null || true)" != "$card" ] || fail "the card took the focus"
    [ -z "$(files)" ] || fail "Share wrote into the save folder: $(files)"
    ;;
share_fails)
    # No launcher (xdg-open and the like) on the program's path.
    mkdir -p "$work/bin"
    start_app env PATH="$work/bin"
    capture_area 7
    click_on_card "${share_button[@]}"
    menu_shown() { [ -n "$(our_windows | grep -vxF "$(cards)")" ]; }
    wait_for 30 menu_shown || fail "Share showed no menu"
    wait_for 30 keyboard_grabbed || fail "Share's menu did not take the keyboard"
    # The first entry.
    xdotool key Down Return
    alert=""
    find_alert() {
        alert=$(our_windows_named '^Vexlin Capture$' | head -n 1)
        [ -n "$alert" ]
    }
    wait_for 50 find_alert || fail "no alert after Open With: $(our_windows | tr '\n' ' ')"
    alert_placed() { xprop -id "$alert" _NET_FRAME_EXTENTS | grep -q = && is_active "$alert"; }
    wait_for 50 alert_placed || fail "the alert was not placed and activated by the window manager"
    IFS='x+' read -r aw ah ax ay <<<"$(window_geometry "$alert")"
    IFS='x+' read -r cw ch cx cy <<<"$(window_geometry "$card")"
    [ $((ax + aw)) -le "$cx" ] || [ $((cx + cw)) -le "$ax" ] || [ $((ay + ah)) -le "$cy" ] ||
        [ $((cy + ch)) -le "$ay" ] ||
        fail "the card covers the alert: the alert at $(window_geometry "$alert"), the card at $(window_geometry "$card")"
    xdotool key Return
    alert_gone() { [ -z "$(our_windows_named '^Vexlin Capture$')" ]; }
    wait_for 30 alert_gone || fail "the alert stayed after its OK"
    [ "$(cards)" = "$card" ] || fail "the cards after the alert: $(cards | tr '\n' ' ')"
    ;;
padding_clicks_through)
    start_compositor
    start_app
    capture_area 7
    IFS='x+' read -r cw ch cx cy <<<"$(window_geometry "$card")"
    # The window the pointer is over at X, Y (pixels), as the server finds it
    # from the windows' input shapes.
    under() {
        xdotool mousemove "$1" "$2"
        xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p'
    }
    # Near each corner of the card's window, and half way along each edge,
    # 4 points in: the padding.
    edge=$((4 * s))
    for point in "$((cx + edge)) $((cy + edge))" "$((cx + cw - edge)) $((cy + edge))" \
        "$((cx + edge)) $((cy + ch - edge))" "$((cx + cw - edge)) $((cy + ch - edge))" \
        "$((cx + cw / 2)) $((cy + edge))" "$((cx + edge)) $((cy + ch / 2))" \
        "$((cx + cw / 2)) $((cy + ch - edge))" "$((cx + cw - edge)) $((cy + ch / 2))"; do
        read -r px py <<<"$point"
        [ "$(under "$px" "$py")" != "$card" ] || fail "the card's padding at $px,$py takes the pointer"
    done
    # The tile, just inside its edges, and its middle.
    inside=$(((18 + 2) * s))
    for point in "$((cx + inside)) $((cy + ch / 2))" "$((cx + cw / 2)) $((cy + inside))" \
        "$((cx + cw / 2)) $((cy + ch - inside))" "$((cx + cw / 2)) $((cy + ch / 2))"; do
        read -r px py <<<"$point"
        [ "$(under "$px" "$py")" = "$card" ] || fail "the card's tile at $px,$py does not take the pointer"
    done
    ;;
padding_edge)
    "$pattern" paint 7 || fail "could not paint the desktop"
    import -window root "$work/desktop.png"
    start_compositor
    wait_for 30 composited_screen "$work/composited.png" "$work/desktop.png" ||
        fail "the compositing manager does not paint the screen"
    start_app
    # The same desktop painted again: the screen shows the same.
    capture_area 7
    card_edge_differs() { edge_differs "$work/composited.png" "$(window_geometry "$card")" $((2 * s)); }
    card_edge_shows_desktop() { [ "$(card_edge_differs)" = 0 ]; }
    shadow_below() {
        IFS='x+' read -r cw ch cx cy <<<"$(window_geometry "$card")"
        import -window root "$work/now.png"
        [ "$(differing_inside "$work/now.png" "$cx" $((cy + ch - 18 * s)) "$work/composited.png" \
            "$cx" $((cy + ch - 18 * s)) "${cw}x$((12 * s))")" != 0 ]
    }
    wait_for 30 shadow_below || fail "no shadow below the card's tile"
    wait_for 30 card_edge_shows_desktop ||
        fail "$(card_edge_differs) pixels at the edge of the card's window are not the screen's behind it"
    ;;
compositor_comes_and_goes)
    "$pattern" paint 7 || fail "could not paint the desktop"
    import -window root "$work/desktop.png"
    start_compositor
    start_app
    capture_area 7
    IFS='x+' read -r cw ch cx cy <<<"$(window_geometry "$card")"
    kill "$compositor_pid"
    wait "$compositor_pid" 2>/dev/null || true
    compositor_pid=""
    # The padding, 12 points of it above and below the tile.
    band=$((12 * s))
    bands_show() { # picture → pixels of the bands that differ from it
        local top bottom
        import -window root "$work/now.png"
        convert "$work/now.png" -crop "${cw}x${band}+$cx+$cy" +repage "$work/top-now.png"
        convert "$1" -crop "${cw}x${band}+$cx+$cy" +repage "$work/top-then.png"
        convert "$work/now.png" -crop "${cw}x${band}+$cx+$((cy + ch - band))" +repage "$work/bottom-now.png"
        convert "$1" -crop "${cw}x${band}+$cx+$((cy + ch - band))" +repage "$work/bottom-then.png"
        top=$(differing "$work/top-now.png" "$work/top-then.png")
        bottom=$(differing "$work/bottom-now.png" "$work/bottom-then.png")
        echo $((top + bottom))
    }
    padding_shows_desktop() { [ "$(bands_show "$work/desktop.png")" = 0 ]; }
    wait_for 30 padding_shows_desktop ||
        fail "without the compositing manager $(bands_show "$work/desktop.png") pixels of the card's padding are not the desktop's"
    [ "$(cards)" = "$card" ] || fail "the card went with the compositing manager"
    # Its tile is still shown.
    tile_middle=$(convert "$work/now.png" -format "%[pixel:p{$((cx + cw / 2)),$((cy + ch / 2))}]" info:)
    desktop_middle=$(convert "$work/desktop.png" -format "%[pixel:p{$((cx + cw / 2)),$((cy + ch / 2))}]" info:)
    [ "$tile_middle" != "$desktop_middle" ] || fail "the card's tile is not shown"
    # Back again, the compositing manager shows its own backdrop (not the
    # painted desktop) and the shadow below the tile darkens it.
    start_compositor
    luma() { convert "$work/now.png" -colorspace Gray -format "%[fx:int(255*p{$1,$2})]" info:; }
    shadow_cast() {
        import -window root "$work/now.png"
        [ "$(luma $((cx + cw / 2)) $((cy + ch - 14 * s)))" -lt "$(luma $((cx + 2)) $((cy + 2)))" ]
    }
    wait_for 30 shadow_cast || fail "no shadow below the tile once the compositing manager is back"
    ;;
under_resting_pointer)
    start_app
    "$pattern" quadrants || fail "could not paint the desktop"
    # The pointer rests over the middle of the tile, 220 × 124 points and
    # 18 in from its window, that a full-screen shot's card slides in to.
    xdotool mousemove $(((6 + 18 + 110) * s)) $((screen_height - (6 + 18 + 62) * s))
    full_card_in_place() { # cards before
        card=$(comm -13 <(echo "$1") <(cards) | head -n 1)
        [ -n "$card" ] && [ "$(window_geometry "$card")" = "$((256 * s))x$((160 * s))+$((6 * s))+$((screen_height - 166 * s))" ]
    }
    shoot() {
        local before
        before=$(cards)
        xdotool key shift+alt+super+3
        wait_for 50 full_card_in_place "$before" ||
            fail "the full-screen shot showed no card in its place: ${card:-none}$([ -n "$card" ] && echo " at $(window_geometry "$card")")"
    }
    # Hovered, the tile's red top-left quarter is darkened to a dark red
    # (beside the round Close button, above the Copy and Save buttons).
    hovered() { # window
        local colour
        colour=$(import -window "$1" -format "%[pixel:p{$((73 * s)),$((49 * s))}]" info: 2>/dev/null) || return 1
        [ "$(compare -metric AE -fuzz 10% xc:"$colour" 'xc:#8c0000' null: 2>&1)" = 0 ]
    }
    shoot
    first=$card
    wait_for 30 hovered "$first" || fail "the card under the pointer shows no buttons"
    shoot
    wait_for 30 hovered "$card" || fail "the second card under the pointer shows no buttons"
    # Its Close, 28 points across, 6 in from the tile's top-left corner.
    xdotool mousemove $(((6 + 18 + 20) * s)) $((screen_height - (6 + 18 + 124 - 20) * s)) click 1
    only_first() { [ "$(cards)" = "$first" ]; }
    wait_for 30 only_first || fail "the cards after Close: $(cards | tr '\n' ' ')"
    wait_for 30 hovered "$first" || fail "the card that slid down under the pointer shows no buttons"
    ;;
drag_out)
    start_app
    capture_area 7
    # Another program's window on the right half of the screen, in pixels
    # whatever the scale.
    tx=$((1200 * s)) ty=$((200 * s))
    env -u QT_SCALE_FACTOR "$drop_target" "$tx" "$ty" $((600 * s)) $((400 * s)) \
        >"$work/target.out" 2>&1 &
    target_pid=$!
    target_ready() {
        grep -q '^ready$' "$work/target.out" &&
            [ -n "$(xdotool search --onlyvisible --pid "$target_pid" 2>/dev/null)" ]
    }
    wait_for 50 target_ready || fail "the drop target did not show: $(cat "$work/target.out")"
    # Pressed on the tile away from its buttons, carried over in steps at a
    # hand's pace, and let go in the middle of the other window once that
    # window has accepted the drag.
    on_card 110 40
    xdotool mousedown 1
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $(((6 + 18 + 110) * s + (tx + 300 * s - (6 + 18 + 110) * s) * step / 8)) \
            $((screen_height + (-174 + 18 + 40) * s + (ty + 200 * s - screen_height - (-174 + 18 + 40) * s) * step / 8))
        sleep 0.1
    done
    accepted() { grep -q '^accepted$' "$work/target.out"; }
    wait_for 50 accepted || fail "the drag did not reach the other window: $(cat "$work/target.out")"
    xdotool mouseup 1
    dropped() { grep -q '^drop over$' "$work/target.out"; }
    wait_for 50 dropped || fail "nothing was dropped: $(cat "$work/target.out")"
    [ "$(grep -c '^dropped ' "$work/target.out")" = 1 ] ||
        fail "the drop carried no single file: $(cat "$work/target.out")"
    file=$(sed -n 's/^dropped //p' "$work/target.out")
    [ -f "$file" ] || fail "the dropped file $file does not exist"
    [ "$(dirname "$(dirname "$file")")" = "$TMPDIR" ] &&
        [[ "$(basename "$(dirname "$file")")" =~ ^Drag-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$ ]] ||
        fail "the dropped file $file is not in a drag folder of $TMPDIR"
    [[ "$(basename "$file")" =~ ^Vexlin\ Capture\ .*\.png$ ]] || fail "the dropped file is named $(basename "$file")"
    [ "$(size_of "$file")" = 1000x600 ] || fail "the dropped file is $(size_of "$file")"
    d=$(differing "$file" "$work/area-7.png")
    [ "$d" = 0 ] || fail "$d pixels of the dropped file differ from the area"
    [ "$(sed -n 's/^suggested //p' "$work/target.out")" = "$(basename "$file" .png)" ] ||
        fail "the drop suggests another name: $(cat "$work/target.out")"
    [ "$(cards)" = "$card" ] || fail "the cards after the drag: $(cards | tr '\n' ' ')"
    [ -z "$(files)" ] || fail "the drag wrote into the save folder: $(files)"
    ;;
fullscreen_tile)
    start_app
    "$pattern" quadrants || fail "could not paint the desktop"
    xdotool mousemove 20 20
    # A card of a full screen: 256 points wide, its height following the
    # screen's shape, 6 in from the bottom left corner once its slide is over.
    full_card_in_place() { # cards before
        card=$(comm -13 <(echo "$1") <(cards) | head -n 1)
        [ -n "$card" ] || return 1
        [[ "$(window_geometry "$card")" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
        [ "${BASH_REMATCH[1]}" = $((256 * s)) ] && [ "${BASH_REMATCH[3]}" = $((6 * s)) ] &&
            [ $((BASH_REMATCH[2] + BASH_REMATCH[4])) = $((screen_height - 6 * s)) ]
    }
    shoot() { # → $card, the new card in place
        local before
        before=$(cards)
        xdotool key shift+alt+super+3
        wait_for 50 full_card_in_place "$before" ||
            fail "the full-screen shot showed no card in its place: ${card:-none}$([ -n "$card" ] && echo " at $(window_geometry "$card")")"
    }
    # The colour of the tile (220 points wide, 18 in from the card's edges)
    # at FX, FY hundredths of its width and height.
    tile_colour() { # picture fx fy
        local h
        h=$(identify -format '%h' "$1")
        convert "$1" -format "%[pixel:p{$(((18 + 220 * $2 / 100) * s)),$((18 * s + (h - 36 * s) * $3 / 100))}]" info:
    }
    near() { # picture fx fy colour: within a tenth of the colour
        local colour
        colour=$(tile_colour "$1" "$2" "$3")
        [ "$(compare -metric AE -fuzz 10% xc:"$colour" xc:"$4" null: 2>&1)" = 0 ]
    }
    shoot
    first=$card
    first_geometry=$(window_geometry "$first")
    import -window "$first" "$work/first.png"
    [ -z "${VEXLIN_PICTURES:-}" ] || cp "$work/first.png" "$VEXLIN_PICTURES/fullscreen-card-scale$s.png"
    for place in "25 25 red top left" "75 25 lime top right" "25 75 blue bottom left" \
        "75 75 yellow bottom right"; do
        read -r fx fy colour where <<<"$place"
        near "$work/first.png" "$fx" "$fy" "$colour" ||
            fail "the tile shows $(tile_colour "$work/first.png" "$fx" "$fy") at its $where, not $colour"
    done
    # The second shot leaves the first card out: where it stood, at the
    # screen's bottom left, the new tile is blue like the desktop there.
    shoot
    [ "$card" != "$first" ] || fail "the second shot showed no card of its own"
    import -window "$card" "$work/second.png"
    [[ "$first_geometry" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]
    screen_width=$(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1]}')
    for corner in "0 0" "1 0" "0 1" "1 1"; do
        read -r cx cy <<<"$corner"
        # A point a quarter in from each corner of the first card, in hundredths of the screen.
        fx=$(((BASH_REMATCH[3] + BASH_REMATCH[1] * (1 + 2 * cx) / 4) * 100 / screen_width))
        fy=$(((BASH_REMATCH[4] + BASH_REMATCH[2] * (1 + 2 * cy) / 4) * 100 / screen_height))
        near "$work/second.png" "$fx" "$fy" blue ||
            fail "the second tile shows $(tile_colour "$work/second.png" "$fx" "$fy") where the first card stood ($fx, $fy in hundredths)"
    done
    ;;
tooltip)
    start_app
    capture_area 7
    on_card "${save_as_button[@]}"
    tip=""
    # A window of one line of text, whatever else of ours is mapped.
    find_tip() {
        local w
        tip=""
        for w in $(our_windows | grep -vxF "$(cards)"); do
            geometry=$(window_geometry "$w" 2>/dev/null) || continue
            read -r gw gh _ <<<"$(tr 'x+' '  ' <<<"$geometry")"
            if [ "$gh" -le $((40 * s)) ] && [ "$gw" -le $((140 * s)) ]; then
                tip=$w
                return 0
            fi
        done
        return 1
    }
    wait_for 20 find_tip || fail "no tooltip within 2 s of hovering Save As"
    import -window "$tip" "$work/tip.png"
    read -r w h < <(identify -format '%w %h\n' "$work/tip.png")
    # One line of text, about as wide as "Save As…" is at this scale.
    [ "$h" -ge $((12 * s)) ] && [ "$h" -le $((40 * s)) ] && [ "$w" -ge $((40 * s)) ] &&
        [ "$w" -le $((140 * s)) ] || fail "the tooltip is ${w}x$h"
    [ "$(xdotool getwindowfocus 2>/dev/null || true)" != "$card" ] || fail "the card took the focus"
    xdotool mousemove 960 300
    tip_gone() { ! find_tip; }
    wait_for 30 tip_gone || fail "the tooltip stayed after the pointer left"
    ;;
pin_save_chooses_folder)
    sed -i '/^saveFolderBookmark=/d' "$conf"
    start_app
    capture_area 7
    pin_from_card
    # The pin as large as the capture.
    pin_whole() { [ "$(window_geometry "$pin" | cut -d+ -f1)" = 1000x600 ]; }
    wait_for 30 pin_whole || fail "the pin is $(window_geometry "$pin")"
    IFS='x+' read -r pw ph px py <<<"$(window_geometry "$pin")"
    xdotool mousemove $((px + pw / 2)) $((py + ph / 2)) click 3
    menu_shown() { [ -n "$(our_windows | grep -vxF "$pin")" ]; }
    wait_for 30 menu_shown || fail "the pin showed no menu"
    wait_for 30 keyboard_grabbed || fail "the pin's menu did not take the keyboard"
    # Its second entry, "Save".
    xdotool key Down Down Return
    chooser=""
    find_chooser() {
        chooser=$(our_windows_named '^Choose where' | head -n 1)
        [ -n "$chooser" ]
    }
    wait_for 50 find_chooser || fail "Save asked for no folder: $(our_windows | tr '\n' ' ')"
    wait_for 30 stacked_above "$chooser" "$pin" ||
        fail "the pin covers the folder chooser: $(xprop -root _NET_CLIENT_LIST_STACKING)"
    xdotool type --delay 20 "$shots"
    xdotool key Return
    saved_whole() { one_file && identify "$(files)" >/dev/null 2>&1; }
    wait_for 50 saved_whole || fail "the pin's Save wrote $(files | tr '\n' ' ') into $shots"
    [ "$(size_of "$(files)")" = 1000x600 ] || fail "the saved file is $(size_of "$(files)")"
    d=$(differing "$(files)" "$work/area-7.png")
    [ "$d" = 0 ] || fail "$d pixels of the saved file differ from the area"
    find_pin || fail "the pin went"
    ;;
alert_above_pin)
    touch "$work/not-a-folder"
    setting saveFolderBookmark "$work/not-a-folder"
    setting saveToDisk true
    start_app
    # Titled with the program's name; the overlay, the cards, the pin and
    # tooltips are not.
    unsaved_alert() {
        alert=$(our_windows_named '^Vexlin Capture$' | head -n 1)
        [ -n "$alert" ]
    }
    capture_area 7
    alert=""
    wait_for 30 unsaved_alert || fail "the capture said nothing of the file it could not save"
    xdotool windowactivate --sync "$alert" key Escape
    alert_gone() { ! unsaved_alert; }
    wait_for 30 alert_gone || fail "Escape left the alert"
    pin_from_card
    "$pattern" paint 8 || fail "could not paint the desktop"
    xdotool mousemove 50 50
    xdotool key shift+alt+super+4
    wait_for_overlay
    drag 150 150 450 350
    wait_for 30 unsaved_alert || fail "the second capture said nothing of the file it could not save"
    alert_above_pin() { unsaved_alert && stacked_above "$alert" "$pin"; }
    wait_for 30 alert_above_pin || fail "the pin covers the alert: $(xprop -root _NET_CLIENT_LIST_STACKING)"
    [ "$(tr -d '\n' <"$work/not-a-folder")" = "" ] || fail "the file in the save folder's place was written"
    ;;
pin_tooltip)
    start_app
    capture_area 7
    pin_from_card
    card_gone() { [ -z "$(cards)" ]; }
    wait_for 30 card_gone || fail "the card stayed"
    # Onto the pin, then onto its close mark (24 points at 6, 6).
    xdotool mousemove $((960 * s)) $((540 * s))
    xdotool mousemove $(((460 + 18) * s)) $(((240 + 18) * s))
    tip=""
    find_tip() {
        tip=$(our_windows | grep -vxF "$pin" | head -n 1)
        [ -n "$tip" ]
    }
    wait_for 20 find_tip || fail "no tooltip within 2 s of hovering the close mark"
    [ "$(xdotool getactivewindow 2>/dev/null || true)" != "$pin" ] || fail "the pin became active"
    xdotool mousemove $((960 * s)) $((540 * s))
    tip_gone() { [ -z "$(our_windows | grep -vxF "$pin")" ]; }
    wait_for 30 tip_gone || fail "the tooltip stayed after the pointer left the close mark"
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
no_failure_traced
echo "passed"
