#!/usr/bin/env bash
# The running shell on the rig's X server: started with onboarding complete it
# shows no window and says nothing (Xvfb has no tray), a second start opens the
# settings of the first and leaves (with our icon in a tray too), or brings
# back a window hidden with Ctrl+H, its hot keys hold against another client
# and the other way round, and the self-timer's panel comes and goes with the
# area hot key and Escape, a socket another user put at the old fixed name is
# ignored, and the tray menu of a click the program reads late takes Quit.
#
#   shell.sh CASE HOTKEY_PROBE [TRAY_CONTRAST NOTIFICATIONS ANSWERING_SOCKET]
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/x11/tray.sh
source "$(dirname "$0")/tray.sh"
case_name=$1
probe=${2:?}
tray_contrast=${3:-}
notifications=${4:-}
answering=${5:-}
tray_colors=${6:-}

shared=""
helper=""
cleanup() {
    # A program held with SIGSTOP would never read the TERM that ends it.
    [ -z "$pid" ] || kill -CONT "$pid" 2>/dev/null || true
    stop_app
    [ -z "$helper" ] || kill "$helper" 2>/dev/null || true
    [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
    stop_tray
    stop_fake_file_manager
    [ -z "$shared" ] || rm -rf "$shared"
}
trap cleanup EXIT

case "$case_name" in
starts_hidden)
    start_app
    # The word about the missing tray is the start's last.
    tray_word() { grep -q 'no system tray was found' "$log"; }
    wait_for 50 tray_word || fail "no word about the missing tray"
    kill -0 "$pid" || fail "the program did not keep running"
    [ -z "$(our_windows)" ] || fail "a window is shown at start: $(our_windows)"
    # Nothing else on the screen belongs to us either: no mapped top-level
    # window carries our class.
    [ -z "$(xdotool search --onlyvisible --class vexlin-capture 2>/dev/null || true)" ] ||
        fail "a mapped window of class vexlin-capture"
    # No tray on this server: one line says how to reach the settings, and
    # nothing else is printed beyond the test trace.
    [ "$(grep -c 'no system tray was found' "$log")" -eq 1 ] || fail "no word about the missing tray"
    grep -v -e '^coordinator: ' -e 'no system tray was found' "$log" &&
        fail "the program printed something"
    ;;
reopen)
    start_app
    [ -z "$(our_windows)" ] || fail "a window is shown at start"
    status=0
    timeout 10 "$app" >"$scratch/second.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "the second start exited with $status"
    [ ! -s "$scratch/second.log" ] || fail "the second start printed: $(cat "$scratch/second.log")"
    settings_shown() { [ -n "$(our_windows_named '^General$')" ]; }
    wait_for 30 settings_shown || fail "the first program did not open its settings"
    kill -0 "$pid" || fail "the first program ended"
    # With a window shown, another start changes nothing. It ends once the
    # program has its request, which the program handles next.
    before=$(our_windows | wc -l)
    timeout 10 "$app" || fail "the third start failed"
    program_caught_up "$(our_windows_named '^General$' | head -n 1)"
    [ "$(our_windows | wc -l)" -eq "$before" ] || fail "a third start opened another window"
    ;;
reopen_with_tray)
    # The icon a tray holds is no window: a second start with the icon in the
    # tray opens the settings all the same.
    start_tray
    start_app
    wait_for_icon
    timeout 10 "$app" || fail "the second start failed"
    settings_shown() { [ -n "$(our_windows_named '^General$')" ]; }
    wait_for 30 settings_shown || fail "the second start opened no settings with the icon in the tray"
    ;;
late_tray)
    # A tray that comes after the start, and one that goes and comes back,
    # gets the icon.
    start_app
    start_tray
    wait_for 50 icon_embedded || fail "the icon did not join a tray that came after the start"
    stop_tray
    tray_gone() { ! icon_embedded; }
    wait_for 30 tray_gone || fail "the icon stayed in a tray that went"
    start_tray
    wait_for 50 icon_embedded || fail "the icon did not come back with the tray"
    kill -0 "$pid" || fail "the program ended"
    ;;
no_tray_notice)
    # No tray host at start: one notification says the program runs, its
    # capture keys and the way to its settings; nothing opens and the
    # terminal stays quiet. A tray that comes later still gets the icon.
    start_fake_file_manager "$notifications" # the server logs to $shown
    start_app
    noticed() { [ -s "$shown" ]; }
    wait_for 50 noticed || fail "no notification"
    expected="Vexlin Capture	Vexlin Capture is running	No tray was found for its icon. Press \
Alt+Shift+Super+4 to capture an area; start Vexlin Capture again to open its settings."
    [ "$(cat "$shown")" = "$expected" ] || fail "notified: $(cat "$shown")"
    [ -z "$(our_windows)" ] || fail "a window is shown at start: $(our_windows)"
    grep -v -e '^coordinator: ' "$log" && fail "the program printed something"
    start_tray
    wait_for 50 icon_embedded || fail "the icon did not join a tray that came after the start"
    [ "$(wc -l <"$shown")" = 1 ] || fail "more than one notification: $(cat "$shown")"
    ;;
no_tray_notice_taken_key)
    # The area's keys are another program's: the notice does not offer them.
    hold_with_probe shift+alt+super 4
    start_fake_file_manager "$notifications"
    start_app
    grep -q "coordinator: hotkeys conflicts=area$" "$log" || fail "area is not reported as a conflict"
    noticed() { [ -s "$shown" ]; }
    wait_for 50 noticed || fail "no notification"
    expected="Vexlin Capture	Vexlin Capture is running	No tray was found for its icon. Start \
Vexlin Capture again to open its settings."
    [ "$(cat "$shown")" = "$expected" ] || fail "notified: $(cat "$shown")"
    ;;
tray_colors)
    # A tray that says its colours (as a desktop theme's tray does) gets the
    # mark in its foreground, not the ringed mark meant for unknown panels.
    trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel \
        --height 32 --transparent true --alpha 0 --tint 0x202020 >/dev/null 2>&1 &
    holder=$!
    # trayer takes the tray selection anew while it starts: the colours go
    # on the window that holds it once its panel is up.
    panel_up() { xwininfo -root -tree | grep -q '"panel": ("panel" "trayer")'; }
    wait_for 50 panel_up || fail "the tray did not come up"
    "$tray_colors" 255 0 0 || fail "the tray's colours could not be set"
    start_app
    tray_window=""
    find_tray_icon() {
        tray_window=$(xwininfo -root -tree | awk '/"trayer"/ {inside = 1}
            inside && /"vexlin-capture"/ {print $1; exit}')
        [ -n "$tray_window" ]
    }
    wait_for 50 find_tray_icon || fail "the icon did not join the tray"
    geometry=$(window_geometry "$tray_window")
    # The share of the icon's pixels in the tray's red, and in the light of
    # the ringed mark.
    share_of() { # colour
        convert "$scratch/tray.png" -crop "$geometry" +repage -fuzz 12% -fill black \
            +opaque "$1" -fill white -opaque "$1" -format '%[fx:mean]' info:
    }
    painted_red() {
        import -window root "$scratch/tray.png"
        awk -v s="$(share_of '#ff0000')" 'BEGIN { exit !(s >= 0.08) }'
    }
    wait_for 50 painted_red || fail "the icon is not in the tray's colour: $(share_of '#ff0000')"
    awk -v s="$(share_of '#f7f7f7')" 'BEGIN { exit !(s < 0.01) }' ||
        fail "the icon still has the light mark: $(share_of '#f7f7f7')"
    # The tray announces itself with other colours (a new theme, another
    # tray): the mark follows.
    painted_green() {
        import -window root "$scratch/tray.png"
        find_tray_icon && geometry=$(window_geometry "$tray_window") &&
            awk -v s="$(share_of '#00ff00')" 'BEGIN { exit !(s >= 0.08) }'
    }
    "$tray_colors" 0 255 0 || fail "the tray's colours could not be set"
    wait_for 50 painted_green || fail "the icon did not follow: $(share_of '#00ff00')"
    ;;
tray_contrast)
    # The mark stands out from a near-black and a near-white panel alike, at
    # one and two pixels a point, whatever the application's own colours.
    tray_window=""
    find_tray_icon() {
        tray_window=$(xwininfo -root -tree | awk '/"trayer"/ {inside = 1}
            inside && /"vexlin-capture"/ {print $1; exit}')
        [ -n "$tray_window" ]
    }
    for scale in 1 2; do
        for tint in 0x101010 0xf0f0f0; do
            QT_SCALE_FACTOR=$scale start_app
            trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel \
                --height 32 --transparent true --alpha 0 --tint "$tint" >/dev/null 2>&1 &
            holder=$!
            wait_for 50 find_tray_icon || fail "the icon did not join the tray"
            geometry=$(window_geometry "$tray_window")
            read -r w h x y <<<"$(tr 'x+' '  ' <<<"$geometry")"
            picture="$scratch/tray-$scale-$tint.png"
            # The icon is painted once it is embedded and shown; a grab that
            # comes too early sees the bare panel and is taken again.
            legible() {
                import -window root "$picture"
                "$tray_contrast" "$picture" "$x" "$y" "$w" "$h" "$((x - 20))" "$((y + h / 2))" \
                    >"$scratch/contrast.out"
            }
            wait_for 50 legible || fail "scale $scale, panel $tint: $(cat "$scratch/contrast.out")"
            kill "$holder"
            wait "$holder" 2>/dev/null || true
            holder=""
            stop_app
        done
    done
    ;;
reopen_after_hide)
    # A full-screen shot opens an editor window; Ctrl+H there minimises it,
    # and with no task bar only a second start brings it back.
    setting openEditor true
    setting copyToClipboard false
    start_app
    xdotool key shift+alt+super+3
    editor=""
    find_editor() {
        editor=$(our_windows_named '^Vexlin Capture$' | head -n 1)
        [ -n "$editor" ]
    }
    wait_for 50 find_editor || fail "the capture did not open an editor window"
    xdotool windowactivate --sync "$editor"
    # Typed as on a keyboard, to the focused window: with --window xdotool
    # sends what comes after the window has gone as synthetic events, so the
    # server keeps Ctrl+H held and its auto-repeat hides the window again as
    # soon as it has the focus back.
    xdotool key ctrl+h
    minimised() { xprop -id "$editor" WM_STATE | grep -q 'window state: Iconic'; }
    wait_for 30 minimised || fail "Ctrl+H did not minimise the editor window"
    timeout 10 "$app" >"$scratch/second.log" 2>&1 || fail "the second start failed"
    [ ! -s "$scratch/second.log" ] || fail "the second start printed: $(cat "$scratch/second.log")"
    back() {
        xwininfo -id "$editor" | grep -q 'Map State: IsViewable' &&
            [ "$(xdotool getactivewindow 2>/dev/null)" = "$editor" ]
    }
    wait_for 30 back || fail "the second start did not bring the editor window back as the active one"
    # No key is held for the server to repeat, and the program has handled
    # what came before: nothing hides the window again.
    no_key_held() {
        xlib '
import ctypes, sys
from xlib import open_display, x
x.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
display = open_display()
keys = ctypes.create_string_buffer(32)
x.XQueryKeymap(display, keys)
sys.exit(0 if not any(keys.raw) else 1)
'
    }
    wait_for 30 no_key_held || fail "a key is still held"
    program_caught_up "$editor"
    back || fail "the editor window did not stay back"
    # The settings, or anything else, did not open on the way.
    [ "$(our_windows)" = "$editor" ] || fail "more windows than the editor: $(our_windows)"
    ;;
menu_hot_key)
    # The tray menu holds the keyboard while it is open: a hot key pressed
    # then, the one its item shows, closes the menu and takes the picture
    # without it, with Num Lock on as well.
    save_to_shots
    setting saveToDisk true
    setting showQuickAccess false
    start_tray
    start_app
    wait_for_icon
    icon_middle
    menu=""
    menu_shown() {
        menu=$(our_windows | grep -vx "$((icon))" | head -n 1)
        [ -n "$menu" ]
    }
    for lock in none Num_Lock; do
        [ "$lock" = none ] || xdotool key "$lock"
        xdotool mousemove "$cx" "$cy" click 1
        wait_for 30 menu_shown || fail "a click on the icon opened no menu"
        wait_for 30 keyboard_grabbed || fail "the menu did not take the keyboard"
        menu_geometry=$(window_geometry "$menu")
        before=$(files | wc -l)
        xdotool key shift+alt+super+3
        shot() { [ "$(files | wc -l)" -gt "$before" ] && [[ "$(basename "$(files | tail -n 1)")" != .* ]]; }
        wait_for 100 shot || fail "the hot key pressed in the open menu made no picture (Lock: $lock)"
        menu_gone() { ! xwininfo -id "$menu" 2>/dev/null | grep -q IsViewable; }
        wait_for 20 menu_gone || fail "the menu stayed open after its hot key"
        # The menu stood on the black desktop below the tray's panel: none of
        # it is in the picture.
        read -r w h x y <<<"$(tr 'x+' '  ' <<<"$menu_geometry")"
        shown=$(convert "$(files | tail -n 1)" -crop "${w}x$((h - 40))+${x}+$((y + 40))" +repage \
            -format '%[fx:maxima]' info:)
        [ "$shown" = 0 ] || fail "the menu is in the picture (brightest $shown)"
    done
    [ "$(grep -c 'coordinator: fullscreen fromMenu=true start' "$log")" = 2 ] ||
        fail "not two full-screen captures from the menu: $(grep 'coordinator: fullscreen' "$log")"
    ;;
late_menu)
    # The tray helper's click opens the menu however late the program reads
    # it: the program is held (SIGSTOP) from before the click until well
    # after a helper that clicks again without a menu would have done so.
    # Let go, it opens the menu of that one click at the pointer, and Quit
    # from it ends the program; a second click would have landed on that
    # menu and picked its first item instead.
    start_tray
    start_app
    wait_for_icon
    icon_viewable() { xwininfo -id "$icon" | grep -q IsViewable; }
    wait_for 50 icon_viewable || fail "the icon was not shown in the tray"
    kill -STOP "$pid"
    from_tray_menu Up &
    helper=$!
    helper_done() { ! kill -0 "$helper" 2>/dev/null; }
    wait_for 30 helper_done || true
    kill -CONT "$pid"
    wait "$helper" || fail "the tray helper failed"
    helper=""
    expect_clean_end Quit
    ;;
holds_hot_keys)
    start_app
    probe_says 3 shift+alt+super 4
    probe_says 3 control+shift+alt+super 3
    stop_app
    probe_says 0 shift+alt+super 4
    ;;
foreign_socket)
    # Without a runtime folder, another user has put a socket that answers
    # every request at the name the program once used in the shared
    # temporary folder. The program talks to no socket of another user's:
    # it starts, holds its hot keys, and a second start finds it.
    [ -n "$answering" ] || fail "no answering socket program given"
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: another user's process needs root to start"; exit 0; }
    shared=$(mktemp -d /tmp/vexlin-shared-XXXXXX)
    chmod 1777 "$shared"
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$answering" \
        "$shared/vexlin-capture.socket" >"$scratch/stranger.log" 2>&1 &
    holder=$!
    stranger_listens() { [ -S "$shared/vexlin-capture.socket" ]; }
    wait_for 50 stranger_listens || fail "the stranger's socket did not appear: $(cat "$scratch/stranger.log")"
    [ "$(stat -c %U "$shared/vexlin-capture.socket")" = nobody ] || fail "the socket is not the stranger's"
    start_app env -u XDG_RUNTIME_DIR TMPDIR="$shared"
    probe_says 3 shift+alt+super 4
    kill -0 "$pid" || fail "the program ended"
    ! grep -q got "$scratch/stranger.log" || fail "the program talked to the stranger's socket"
    ours="$shared/vexlin-capture-$(id -u)"
    [ "$(stat -c %a:%U "$ours")" = "700:$(id -un)" ] || fail "our socket's folder is $(stat -c %a:%U "$ours")"
    [ -S "$ours/vexlin-capture.socket" ] || fail "no socket of ours in $ours"
    status=0
    env -u XDG_RUNTIME_DIR TMPDIR="$shared" timeout 10 "$app" >"$scratch/second.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "the second start exited with $status"
    settings_shown() { [ -n "$(our_windows_named '^General$')" ]; }
    wait_for 30 settings_shown || fail "the second start did not reach the program"
    ! grep -q got "$scratch/stranger.log" || fail "the second start talked to the stranger's socket"
    ;;
taken_hot_key)
    hold_with_probe shift+alt+super 4
    start_app
    grep -q "coordinator: hotkeys conflicts=area$" "$log" || fail "area is not reported as a conflict"
    # The held key stays the other client's: had the program got it, it would
    # have handled it before the free key pressed after it.
    xdotool key shift+alt+super+4
    xdotool key shift+alt+super+5
    reached() { grep -q "coordinator: window fromMenu=false start" "$log"; }
    wait_for 20 reached || fail "Shift+Alt+Super+5 did not reach the coordinator as window"
    if grep -q "coordinator: area" "$log"; then fail "the area hot key fired while taken"; fi
    kill -0 "$pid" || fail "the program ended"
    ;;
self_timer)
    start_app
    xdotool key shift+alt+super+4
    panel=""
    find_panel() {
        for w in $(our_windows); do
            geometry=$(xwininfo -id "$w")
            width=$(awk '/Width:/ {print $2}' <<<"$geometry")
            height=$(awk '/Height:/ {print $2}' <<<"$geometry")
            if [ "$width" = 96 ] && [ "$height" = 96 ]; then
                panel=$w
                x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
                y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
                return 0
            fi
        done
        return 1
    }
    wait_for 20 find_panel || fail "no 96x96 self-timer panel after the area hot key"
    # Centred on the 1920x1080 screen: (960 - 48, 540 - 48).
    [ "$x" = 912 ] && [ "$y" = 492 ] || fail "the panel is at $x,$y, not centred"
    grep -q "coordinator: area fromMenu=false self-timer-start seconds=3" "$log" ||
        fail "the coordinator did not start the self-timer for area"
    probe_says 3 none Escape

    xdotool key Escape
    panel_gone() { ! xwininfo -id "$panel" 2>/dev/null | grep -q IsViewable; }
    wait_for 5 panel_gone || fail "the panel is still shown 0.5 s after Escape"
    cancelled() { [ "$(grep -c "coordinator: area self-timer-cancelled" "$log")" -ge "$1" ]; }
    wait_for 30 cancelled 1 || fail "the countdown was not cancelled"
    # The countdown's own three seconds, after which a capture would start;
    # a countdown started by the hot key pressed then comes after it in the
    # program's turn.
    sleep 3
    xdotool key shift+alt+super+4
    restarted() { [ "$(grep -c "coordinator: area fromMenu=false self-timer-start" "$log")" = 2 ]; }
    wait_for 30 restarted || fail "the hot key did not start the countdown again"
    if grep -qE "coordinator: area (fromMenu=false start|self-timer-fired|step )" "$log"; then
        fail "a capture started after Escape"
    fi
    wait_for 30 find_panel || fail "no self-timer panel after the hot key again"
    xdotool key Escape
    wait_for 30 cancelled 2 || fail "the second countdown was not cancelled"
    escape_free() { "$probe" none Escape >/dev/null; }
    wait_for 30 escape_free || fail "Escape is still held after the countdown"
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
echo "1 passed, 0 failed"
