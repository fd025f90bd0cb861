# shellcheck shell=bash
# Shared by the end-to-end scripts in this folder, sourced after
# `set -euo pipefail`: where things are, how the program is started and
# stopped, waiting, and the xdotool and picture helpers. The probe helpers
# call the hot-key probe the script names in $probe.
app=${VEXLIN_APP:?}
scratch=${VEXLIN_RIG_HOME:?}
conf="$XDG_CONFIG_HOME/Vexlin/VexlinCapture.conf"
log="$scratch/app.log" # the program's output
shots="$scratch/shots" # the save folder, once save_to_shots has set it
work="$scratch/work"

# Ends the test; the program's output, if it ran, helps to tell why. On
# stderr, so that a step whose output is thrown away (`seen_at … >/dev/null`)
# or captured by $(…) still says why it failed.
fail() {
    {
        echo "FAIL: $*"
        [ -f "$log" ] && sed 's/^/  app: /' "$log"
    } >&2
    exit 1
}

# A command that fails outside a check ends the script (set -e); without this
# it ends it without a word, which on a busy machine leaves no clue where it
# stopped. -E carries the trap into functions; a failure inside $(…), where
# bash turns -e off, is reported by the assignment that ends the script.
set -E
trap 'vexlin_failed=$?; [[ $- != *e* ]] ||
    echo "ERROR: ${BASH_SOURCE[0]##*/}:$LINENO: $BASH_COMMAND (status $vexlin_failed)" >&2' ERR

setting() { echo "$1=$2" >>"$conf"; }

# Runs a Python snippet that may import this folder's xlib.py, leaving no
# compiled copy of it in the source tree.
x11_tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
xlib() { # snippet arguments…
    PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$x11_tests${PYTHONPATH:+:$PYTHONPATH}" python3 -c "$@"
}

# The program saves to $shots; $work holds the test's own files.
save_to_shots() {
    mkdir -p "$shots" "$work"
    setting saveFolderBookmark "$shots"
}

wait_for() { # tenths of a second, command…
    # The limit only bounds a failure: a busy machine (CI may get two cores)
    # needs far more than a quiet one to reach the same condition: six times
    # what a quiet machine needs (a 4K overlay under a compositing manager,
    # 1 s on a quiet machine, took over 9 s beside busy loops on every core),
    # and the longest wait (30 s) still ends before ctest's 300 s limit.
    local deadline=$(($(date +%s%N) + $1 * 100000000 * ${VEXLIN_TEST_PATIENCE:-6}))
    shift
    while ! "$@"; do
        [ "$(date +%s%N)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# The program, tracing its coordinator to $log; ready once its hot keys are
# registered (the trace's first line). Arguments are a command that runs it
# and execs it in the end (so $pid stays the program's), such as taskset.
pid=""
start_app() {
    VEXLIN_TRACE_COORDINATOR=1 "$@" "$app" >"$log" 2>&1 &
    pid=$!
    app_ready() { grep -q "hotkeys conflicts=" "$log" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; }
    wait_for 200 app_ready || fail "the program did not register its hot keys"
    grep -q "hotkeys conflicts=" "$log" || fail "the program ended at start"
}
stop_app() {
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
}

# Waits for the program to end after WHAT ended it (a Quit, a signal), at most
# TENTHS tenths of a second, and fails unless it ended with status 0.
expect_clean_end() { # what [tenths]
    local ending=$pid status=0
    gone() { ! kill -0 "$ending" 2>/dev/null; }
    wait_for "${2:-100}" gone || fail "the program goes on after $1"
    wait "$ending" || status=$?
    pid=""
    [ "$status" = 0 ] || fail "$1 ended the program with status $status"
}

no_failure_traced() {
    if grep -q "step-failed" "$log"; then fail "a capture step failed"; fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
}

# The windows of the program that are mapped now.
our_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true; }
# The mapped ones whose title matches the pattern; without --all xdotool takes
# any window of the pid as well.
our_windows_named() { xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null || true; }
no_window_shown() { [ -z "$(our_windows)" ]; }

# A window's place in the window manager's stacking, counted from the bottom.
stacked_at() {
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr -d ' ' | tr ',' '\n' |
        grep -nx "$(printf '0x%x' "$1")" | cut -d: -f1
}
stacked_above() { # upper lower
    local upper lower
    upper=$(stacked_at "$1") lower=$(stacked_at "$2")
    [ -n "$upper" ] && [ -n "$lower" ] && [ "$upper" -gt "$lower" ]
}

# Waits until the selection overlay is up (one override-redirect window per
# display) and has the keyboard: the window with the input focus is ours and
# covers a whole display. A key pressed before that goes to another window.
overlay_up() { [ -n "$(our_windows)" ]; }
overlay_has_keyboard() {
    local focused
    focused=$(xdotool getwindowfocus -f 2>/dev/null) || return 1
    our_windows | grep -qx "$focused" || return 1
    xrandr --listmonitors | awk 'NR > 1 { split($3, g, /[x+\/]/); print g[1] "x" g[3] "+" g[5] "+" g[6] }' |
        grep -qxF "$(window_geometry "$focused" 2>/dev/null)"
}
wait_for_overlay() {
    wait_for 30 overlay_up || fail "no selection overlay after the hot key"
    wait_for 30 overlay_has_keyboard || fail "the selection overlay did not take the keyboard"
}

# A drag as a hand makes it: the pauses are a hand's pace, so that the press,
# the moves and the release reach the program as separate events (they queue
# in order however busy the machine is).
drag() { # x1 y1 x2 y2
    xdotool mousemove "$1" "$2"
    sleep 0.15
    xdotool mousedown 1
    sleep 0.05
    xdotool mousemove $((($1 + $3) / 2)) $((($2 + $4) / 2))
    sleep 0.05
    xdotool mousemove "$3" "$4"
    sleep 0.05
    xdotool mouseup 1
}

# probe_says STATUS MODIFIERS KEY: another client's grab of the key, in every
# lock variant, ends with STATUS (0 all granted, 3 all refused with BadAccess).
probe_says() {
    local want=$1 status=0 out
    shift
    out=$("$probe" "$@") || status=$?
    [ "$status" = "$want" ] || fail "probe $*: status $status, not $want; it said: $(tr '\n' ' ' <<<"$out")"
}

# hold_with_probe MODIFIERS KEY: another client grabs the key and keeps it
# until $holder is ended.
holder=""
hold_with_probe() {
    local held="$scratch/holder.out"
    "$probe" --hold "$1" "$2" >"$held" &
    holder=$!
    holding() { grep -q holding "$held" || ! kill -0 "$holder" 2>/dev/null; }
    wait_for 50 holding || true
    [ "$(grep -c granted "$held")" = 4 ] || fail "the probe could not grab: $(cat "$held")"
}

# Everything in the save folder, hidden files too: a temporary file left
# behind counts.
files() { find "$shots" -mindepth 1 -maxdepth 1 | sort; }
# Exactly one entry, and a finished one (not a hidden temporary file).
one_file() {
    local all
    all=$(files)
    [ -n "$all" ] && [ "$(wc -l <<<"$all")" = 1 ] && [[ "$(basename "$all")" != .* ]]
}
size_of() { identify -format '%wx%h' "$1"; }
# Where a window stands: "WxH+X+Y" on the root.
window_geometry() {
    local info
    info=$(xwininfo -id "$1")
    printf '%sx%s+%s+%s' \
        "$(awk '/^  Width:/ {print $2}' <<<"$info")" \
        "$(awk '/^  Height:/ {print $2}' <<<"$info")" \
        "$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")" \
        "$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")"
}
# Pixels that differ between two pictures (alpha left out).
differing() {
    convert "$1" -alpha off "$work/a.png"
    convert "$2" -alpha off "$work/b.png"
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true
}
# Pixels of two pictures that differ inside a W×H rectangle of each, a
# border of 3 pixels left out (a pin's rounded corners and edge).
differing_inside() { # picture x y picture x y WxH
    local w=${7%x*} h=${7#*x}
    convert "$1" -crop "$((w - 6))x$((h - 6))+$(($2 + 3))+$(($3 + 3))" +repage "$work/inside-a.png"
    convert "$4" -crop "$((w - 6))x$((h - 6))+$(($5 + 3))+$(($6 + 3))" +repage "$work/inside-b.png"
    differing "$work/inside-a.png" "$work/inside-b.png"
}
same_inside() { # picture x y picture x y WxH what
    local differ
    differ=$(differing_inside "$1" "$2" "$3" "$4" "$5" "$6" "$7")
    [ "$differ" = 0 ] || fail "$8: $differ pixels differ"
}
# Pixels within BAND pixels of the edges of a window standing at WxH+X+Y
# that differ between the screen now and PICTURE, a picture of the root
# taken before the window came: where a shadow drawn in the window's own
# margin has faded out, the screen shows just what lies behind the window.
edge_differs() { # picture geometry band
    local w h x y b=$3
    IFS='x+' read -r w h x y <<<"$2"
    # Only the part looked at is written: a whole 4K screen takes seconds to
    # encode on a busy machine.
    import -window root -crop "${w}x${h}+$x+$y" +repage "$work/edge-now.png"
    convert "$1" -crop "${w}x${h}+$x+$y" +repage "$work/edge-then.png"
    local picture
    for picture in "$work/edge-then.png" "$work/edge-now.png"; do
        convert "$picture" -fill black -draw "rectangle $b,$b $((w - 1 - b)),$((h - 1 - b))" \
            "$picture.band.png"
    done
    differing "$work/edge-then.png.band.png" "$work/edge-now.png.band.png"
}
# The root as a compositing manager that has just started shows it, into
# FILE: it paints its own backdrop, not the root window's.
composited_screen() { # file desktop-before
    import -window root "$1"
    [ "$(differing "$1" "$2")" != 0 ]
}
# picom's example configuration as Debian ships it, into FILE, with vsync off
# (the virtual server has none): shadows and fades on, inactive windows at
# 80 %, windows that declare _GTK_FRAME_EXTENTS left without a shadow.
picom_example_config() { # file
    local example=/usr/share/doc/picom/examples/picom.sample.conf
    [ -f "$example" ] || fail "picom's example configuration is not at $example"
    sed 's/^vsync = true;/vsync = false;/' "$example" >"$1"
    grep -q '_GTK_FRAME_EXTENTS@:c' "$1" ||
        fail "picom's example configuration no longer leaves out windows that draw their own shadow"
}

# The window mapped and given the focus by the window manager: placed, and
# what the pointer and the keys do next is its.
is_active() { [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$1" ]; }

# Another client holds the keyboard, as an open menu does: a key pressed now
# goes to it. Asked with a grab of a window that is not mapped, which the
# server refuses as AlreadyGrabbed (1) while another client holds the
# keyboard and as not viewable (3) otherwise, never taking it.
keyboard_grabbed() {
    xlib '
import ctypes, sys
from xlib import Window, open_display, x
x.XCreateSimpleWindow.restype = Window
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window] + [ctypes.c_int] * 2 + \
    [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
x.XGrabKeyboard.argtypes = [ctypes.c_void_p, Window] + [ctypes.c_int] * 3 + [ctypes.c_ulong]
display = open_display()
unmapped = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
sys.exit(0 if x.XGrabKeyboard(display, unmapped, 0, 1, 1, 0) == 1 else 1)
'
}

# The program has handled every event that reached it before now: the
# ping a window manager sends (_NET_WM_PING) to one of its windows comes back
# once the program's event loop reaches it, behind everything queued before.
program_caught_up() { # window
    xlib '
import ctypes, sys, time
from xlib import open_display, x
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
class Message(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]
display = open_display()
root = x.XDefaultRootWindow(display)
window = int(sys.argv[1], 0)
protocols = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
ping = x.XInternAtom(display, b"_NET_WM_PING", 0)
# The answer goes to the root, for those who watch its structure.
x.XSelectInput(display, root, (1 << 17) | (1 << 19))
stamp = int(time.monotonic() * 1000) & 0x7FFFFFFF
event = Message(type=33, format=32, window=window, message_type=protocols)
event.data[0], event.data[1], event.data[2] = ping, stamp, window
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XSync(display, 0)
deadline = time.monotonic() + float(sys.argv[2])
buffer = ctypes.create_string_buffer(256)
while time.monotonic() < deadline:
    while x.XPending(display):
        x.XNextEvent(display, buffer)
        answer = Message.from_buffer(buffer)
        if answer.type == 33 and answer.data[0] == ping and answer.data[1] == stamp:
            sys.exit(0)
    time.sleep(0.02)
sys.exit(1)
' "$1" $((10 * ${VEXLIN_TEST_PATIENCE:-6})) || fail "the program did not answer a ping at $1"
}

# The pointer comes onto a Quick Access card's tile, 18 points in from the
# card's window, and waits until the card shows that it knows (its buttons
# over a darkened tile), as a hand waits to see them; then it goes to X, Y.
hover_card() { # card x y
    local w h cx cy scale=${QT_SCALE_FACTOR:-1}
    IFS='x+' read -r w h cx cy <<<"$(window_geometry "$1")"
    import -window "$1" "$work/card-resting.png"
    xdotool mousemove $((cx + w / 2)) $((cy + 18 * scale + 20 * scale))
    card_hovered() {
        import -window "$1" "$work/card-now.png" 2>/dev/null &&
            [ "$(differing "$work/card-now.png" "$work/card-resting.png")" -ge 1000 ]
    }
    wait_for 30 card_hovered "$1" || fail "the card does not show its buttons under the pointer"
    xdotool mousemove "$2" "$3"
}

# The program's pinned screenshot, if one shows: $pin.
pin=""
find_pin() {
    pin=$(our_windows_named '^Pinned Screenshot$' | head -n 1)
    [ -n "$pin" ]
}

# A window's WM_NORMAL_HINTS (xprop's words in HINTS) hold its width : height
# at W : H: the least and the most ratio allowed lie a hair either side of it.
aspect_held() { # w h hints
    local least most a b c d
    least=$(sed -n 's/.*minimum aspect ratio: \([0-9]*\/[0-9]*\).*/\1/p' <<<"$3")
    most=$(sed -n 's/.*maximum aspect ratio: \([0-9]*\/[0-9]*\).*/\1/p' <<<"$3")
    [ -n "$least" ] && [ -n "$most" ] || return 1
    IFS=/ read -r a b <<<"$least"
    IFS=/ read -r c d <<<"$most"
    [ $((a * $2)) -le $(($1 * b)) ] && [ $(($1 * d)) -le $((c * $2)) ] &&
        [ $(((c * b - a * d) * 1000)) -lt $((b * d)) ]
}

# Waits for a capture's Quick Access card in the bottom-left corner, its
# slide over: 6 points in from the corner. $card.
card=""
card_in_corner() {
    local scale=${QT_SCALE_FACTOR:-1} screen_h
    screen_h=$(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[2]}')
    in_place() {
        card=$(our_windows_named '^Quick Access$' | head -n 1)
        [ -n "$card" ] || return 1
        [[ "$(window_geometry "$card")" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
        [ "${BASH_REMATCH[3]}" = $((6 * scale)) ] &&
            [ $((BASH_REMATCH[2] + BASH_REMATCH[4])) = $((screen_h - 6 * scale)) ]
    }
    wait_for 30 in_place || fail "no Quick Access card in its place: ${card:-none} $([ -z "$card" ] || window_geometry "$card")"
}

# The card's "Pin to Screen" (card_in_corner), 20 points in from the
# bottom-left corner of its tile, which stands 18 points inside the card:
# $pin.
pin_from_card() {
    local scale=${QT_SCALE_FACTOR:-1} screen_h
    screen_h=$(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[2]}')
    card_in_corner
    # Its buttons show once the pointer is over the tile.
    import -window "$card" "$work/card-before.png"
    xdotool mousemove --sync $(((6 + 18 + 60) * scale)) $((screen_h - (6 + 18 + 60) * scale))
    shows_buttons() {
        import -window "$card" "$work/card-hovered.png"
        [ "$(differing "$work/card-before.png" "$work/card-hovered.png")" != 0 ]
    }
    wait_for 30 shows_buttons || fail "the card shows no buttons under the pointer"
    xdotool mousemove --sync $(((6 + 18 + 20) * scale)) $((screen_h - (6 + 18 + 20) * scale))
    xdotool click 1
    wait_for 30 find_pin || fail "Pin to Screen showed no pinned screenshot"
}

# A file manager played by the test (fake_file_manager.cpp) on a private
# session bus, which the program started after this call uses. Each request
# to show files adds their URIs to $shown, one a line.
bus_pid=""
manager_pid=""
shown="$scratch/shown.txt"
start_fake_file_manager() { # program
    local bus_address
    bus_address=$(mktemp -u "$scratch/bus-XXXXXX")
    dbus-daemon --session --nofork --address="unix:path=$bus_address" --print-address=1 \
        >"$scratch/bus.out" 2>&1 &
    bus_pid=$!
    bus_up() { [ -s "$scratch/bus.out" ]; }
    wait_for 50 bus_up || fail "no session bus"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$bus_address"
    "$1" "$shown" >"$scratch/manager.out" 2>&1 &
    manager_pid=$!
    manager_up() { grep -q ready "$scratch/manager.out"; }
    wait_for 50 manager_up || fail "the file manager did not start: $(cat "$scratch/manager.out")"
}
stop_fake_file_manager() {
    [ -z "$manager_pid" ] || kill "$manager_pid" 2>/dev/null || true
    [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null || true
    manager_pid=""
    bus_pid=""
}
# The program's messages on the session bus so far have reached the file
# manager: a second request sent behind the first would leave the program
# before its answer to a ping of ours, and reach the file manager before a
# request of ours sent after that answer, which it writes down as
# $bus_marker.
bus_marker="file:///caught-up"
bus_call() { dbus-send --print-reply --reply-timeout=60000 "$@" >/dev/null; }
caught_up_on_bus() {
    local name program=""
    for name in $(dbus-send --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ListNames | grep -o '":[0-9.]*"' | tr -d '"'); do
        if dbus-send --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID string:"$name" 2>/dev/null |
            grep -qw "uint32 $pid"; then
            program=$name
        fi
    done
    [ -n "$program" ] || fail "the program is not on the session bus"
    bus_call --dest="$program" / org.freedesktop.DBus.Peer.Ping || fail "the program did not answer on the bus"
    bus_call --dest=org.freedesktop.FileManager1 /org/freedesktop/FileManager1 \
        org.freedesktop.FileManager1.ShowItems array:string:"$bus_marker" string: ||
        fail "the file manager did not answer"
    marked() { grep -qxF "$bus_marker" "$shown"; }
    wait_for 50 marked || fail "the file manager did not write our request down"
}
# Waits for the file manager's one request and sets $shown_file to the local
# path of the one file it was asked to show.
shown_file=""
read_shown_file() {
    local uri
    asked() { [ -s "$shown" ]; }
    wait_for 50 asked || fail "the file manager was not asked"
    caught_up_on_bus
    [ "$(grep -cvxF "$bus_marker" "$shown")" = 1 ] || fail "asked: $(cat "$shown")"
    uri=$(grep -vxF "$bus_marker" "$shown")
    [[ "$uri" == file:///* ]] || fail "not a file URI: $uri"
    shown_file=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1][7:]))' "$uri")
}

# start_target X Y W H: a window of the capture target the script names in
# $target_program (capture_target.cpp) whose client area shows the pattern at
# X,Y; its id in $target_id, its process added to $targets for the script to
# end. A window manager that is still starting may drop the first map
# request, so a target that is not mapped soon is started again.
targets=()
target_id=""
start_target() {
    local attempt out
    for attempt in 1 2 3 4 5; do
        out="$work/target.$attempt.$RANDOM"
        "$target_program" "$1" "$2" "$3" "$4" Pattern VexlinTarget >"$out" &
        targets+=($!)
        target_mapped() { target_id=$(head -n1 "$out" 2>/dev/null || true) && [ -n "$target_id" ]; }
        wait_for 30 target_mapped && break
        kill "${targets[-1]}" 2>/dev/null || true
        unset 'targets[-1]'
    done
    [ -n "$target_id" ] || fail "the target window did not appear"
    # Framed and placed where asked by the window manager.
    target_settled() { # x y w h
        xprop -id "$target_id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q = &&
            [ "$(window_geometry "$target_id" 2>/dev/null)" = "$3x$4+$1+$2" ]
    }
    wait_for 50 target_settled "$@" ||
        fail "the target window is not framed at $3x$4+$1+$2: $(window_geometry "$target_id")"
}
