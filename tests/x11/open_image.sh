#!/usr/bin/env bash
# Open Image in the running program never holds it up: the file is refused
# from what it is, its size or its header at once, or read and decoded while
# the hot keys go on working.
#   refused  a FIFO nobody writes to, a link to /dev/zero, a sparse file of
#            64 GiB and a small PNG that declares 100000 × 100000 pixels,
#            each named .png and chosen in the open panel: no editor opens
#            for any, and the full-screen hot key right after is answered
#            (its capture is written and opens its editor);
#   large    an 11000 × 11000 PNG, half magenta: the full-screen hot key
#            pressed right after it was chosen is answered (its capture's
#            editor is made) before the picture's editor, which then shows
#            it.
#   save_over_pipe  the first capture's file replaced by a FIFO nobody
#            writes to: Save in its editor says at once in an alert that it
#            could not save, the FIFO stays a FIFO that nothing holds open,
#            nothing else is written, and the hot key is answered after.
#   folder_path  a folder's path typed into the open panel and Return: once
#            the panel shows that folder, no window of the program holds the
#            keyboard (another client can grab it), the hot key is answered
#            while the panel is up, its editor opens under the panel, which
#            keeps the keyboard, and Escape closes the panel.
#   quit_loading  Quit from the tray while that picture loads from a slow
#            disk, at MOMENT (chosen, reading, read), the exit slowed: the
#            program ends with status 0 and leaves no thread running into
#            the libraries' clean-up. PRELOAD is the libraries that slow
#            the exit and the reads.
#
#   quit_copying  Quit from the tray while the large picture, copied from its
#            editor, is encoded for the clipboard, on one core, the exit
#            slowed: the program ends with status 0 and no thread works on
#            into the libraries' clean-up.
#
#   open_image.sh CASE ROOT_PATTERN KEYBOARD_GRAB [MOMENT|- PRELOAD]
#
# The rig is seeded with flows.conf (saving on).
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/x11/tray.sh
source "$(dirname "$0")/tray.sh"
case_name=$1
pattern=${2:?}
keyboard_grab=${3:?}
save_to_shots
setting openEditor true
setting showQuickAccess false
setting editorShowsRecent false
setting copyToClipboard false
trap stop_app EXIT

s=${QT_SCALE_FACTOR:-1}
"$pattern" quadrants || fail "could not paint the desktop"

editors() { our_windows_named '^Vexlin Capture\*?$'; }
editor_count() { editors | grep -c . || true; }
# Finished captures in the save folder (a hidden temporary file is none).
captures() { find "$shots" -maxdepth 1 -name 'Vexlin Capture*.png' | grep -c . || true; }
captures_reach() { [ "$(captures)" -ge "$1" ]; }
editors_reach() { [ "$(editor_count)" -ge "$1" ]; }
is_active() { [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$1" ]; }
activate() { # window what
    xdotool windowactivate --sync "$1" 2>/dev/null || true
    wait_for 30 is_active "$1" || fail "$2 did not become the active window"
}

# The full-screen hot key; sets $capture_number to the captures it makes.
capture_number=0
capture_screen() {
    capture_number=$((capture_number + 1))
    xdotool key shift+alt+super+3
}

# Ctrl+O in the first editor, the path typed into the open panel, Return;
# back once the panel has gone.
first_editor=""
dialog=""
find_dialog() {
    dialog=$(our_windows_named 'Choose an image to annotate' | head -n 1)
    [ -n "$dialog" ]
}
dialog_gone() { [ -z "$(our_windows_named 'Choose an image to annotate')" ]; }
open_image() { # path
    activate "$first_editor" "the editor"
    xdotool key ctrl+o
    wait_for 50 find_dialog || fail "Ctrl+O showed no open panel"
    activate "$dialog" "the open panel"
    xdotool type --delay 20 "$1"
    xdotool key Return
    wait_for 50 dialog_gone || fail "the open panel stayed after $1 was chosen"
}

# An 11000 × 11000 PNG at PATH: half magenta, half rows of noise (stored, so
# that the file is as large as the picture and its decoding slow).
make_large_png() { # path
    python3 - "$1" <<'PY'
import os, struct, sys, zlib
side = 11000
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)))
    magenta = b"\0" + b"\xff\x00\xff" * side
    noise = os.urandom(3 * side * 16)
    packer = zlib.compressobj(1)
    for y in range(side):
        if y < side // 2:
            row = magenta
        else:
            at = (y * 3 * 97) % (len(noise) - 3 * side)
            row = b"\4" + noise[at:at + 3 * side]
        data = packer.compress(row)
        if data:
            out.write(chunk(b"IDAT", data))
    out.write(chunk(b"IDAT", packer.flush()) + chunk(b"IEND", b""))
PY
}

# The editor that shows the large picture (half of it magenta), as $large.
shows_magenta() { # window
    import -window "$1" "$work/shown.png" 2>/dev/null || return 1
    [ "$(convert "$work/shown.png" -alpha off -fuzz 3% -fill black +opaque '#ff00ff' \
        -format '%[fx:mean>0.02]' info:)" = 1 ]
}
large=""
large_shown() {
    local window
    for window in $(editors); do
        if shows_magenta "$window"; then
            large=$window
            return 0
        fi
    done
    return 1
}

# quit_loading and quit_copying quit from the tray, the program's exit slowed
# by the libraries preloaded: for quit_loading its reads of the large picture
# too; quit_copying runs on one core, as a busy machine would give it, so
# that the copy's encoding takes its time.
preload=()
case "$case_name" in
quit_loading | quit_copying)
    make_large_png "$work/large.png"
    start_tray
    trap 'stop_app; stop_tray' EXIT
    ;;
esac
case "$case_name" in
quit_loading) preload=(env "LD_PRELOAD=${5:?}" "VEXLIN_SLOW_READS=$work/large.png") ;;
quit_copying) preload=(taskset -c 0 env "LD_PRELOAD=${5:?}") ;;
esac
start_app "${preload[@]}"
[ -z "${preload[*]}" ] || wait_for_icon
capture_screen
wait_for 100 captures_reach 1 || fail "the first capture was not written"
wait_for 100 editors_reach 1 || fail "the first capture opened no editor"
first_editor=$(editors | head -n 1)

case "$case_name" in
refused)
    mkfifo "$work/fifo.png"
    ln -s /dev/zero "$work/zero.png"
    truncate -s 64G "$work/giant.png"
    python3 - "$work/declared.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
header = struct.pack(">IIBBBBB", 100000, 100000, 8, 2, 0, 0, 0)
rows = zlib.compress(b"\0" + b"\0" * 3 * 64)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                              chunk(b"IDAT", rows) + chunk(b"IEND", b""))
PY
    for file in fifo.png zero.png giant.png declared.png; do
        editors_before=$(editor_count)
        open_image "$work/$file"
        capture_screen
        wait_for 100 captures_reach "$capture_number" ||
            fail "after $file was refused, the hot key was not answered"
        wait_for 100 editors_reach $((editors_before + 1)) ||
            fail "after $file was refused, the hot key's capture opened no editor"
        [ "$(editor_count)" = $((editors_before + 1)) ] ||
            fail "$file opened an editor: $(editor_count) editors, $editors_before before"
        no_failure_traced
    done
    # Nothing read the FIFO: a writer still finds nobody at the other end.
    ! timeout 2 sh -c "echo x >'$work/fifo.png'" || fail "the program still holds the FIFO open"
    ;;
large)
    make_large_png "$work/large.png"
    before=$(editors | sort)
    open_image "$work/large.png"
    capture_screen
    wait_for 100 captures_reach "$capture_number" ||
        fail "while the large picture was read, the hot key was not answered"
    wait_for 1200 large_shown || fail "the large picture did not open in an editor"
    wait_for 100 editors_reach 3 || fail "the hot key's capture opened no editor"
    # Windows are numbered as they are made: the capture's editor came
    # first, so the hot key was answered while the picture was read.
    captured=$(comm -13 <(echo "$before") <(editors | sort) | grep -vx "$large")
    [ "$(wc -l <<<"$captured")" = 1 ] || fail "new editors besides the picture's: $captured"
    [ "$captured" -lt "$large" ] ||
        fail "the hot key was answered only after the large picture had opened"
    [ -z "${VEXLIN_PICTURES:-}" ] || cp "$work/shown.png" "$VEXLIN_PICTURES/open-large-scale$s.png"
    ;;
quit_loading)
    # Quit from the tray at MOMENT of the large picture's load, the file read
    # slowly as from a slow disk: at once after it was chosen, while the
    # program holds it open (reading), or once it has let go of it again
    # (hashing and decoding what it read). The program ends with status 0
    # although its exit lingers after the libraries' own clean-up: a load
    # left running past that meets what was torn down and crashes it.
    moment=${4:?}
    holds_file() { find "/proc/$pid/fd" -lname "$work/large.png" 2>/dev/null | grep -q .; }
    let_go() { ! holds_file; }
    open_image "$work/large.png"
    case "$moment" in
    chosen) ;;
    reading) wait_for 100 holds_file || fail "the picture is not being read" ;;
    read)
        wait_for 100 holds_file || fail "the picture is not being read"
        wait_for 300 let_go || fail "the picture was not read to its end"
        ;;
    *) fail "unknown moment $moment" ;;
    esac
    from_tray_menu Up
    expect_clean_end Quit
    echo "passed"
    exit 0
    ;;
quit_copying)
    # Copy the large picture from its editor and quit from the tray while the
    # clipboard's PNG of it is being encoded: the program ends with status 0
    # and no thread works on after main() (slow_exit.c tells).
    open_image "$work/large.png"
    wait_for 1200 large_shown || fail "the large picture did not open in an editor"
    echo "before the copy" | xclip -selection clipboard
    copied() { # the program holds the clipboard: its forms are listed
        timeout 5 xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -qx image/png
    }
    activate "$large" "the large picture's editor"
    xdotool key ctrl+c
    wait_for 300 copied || fail "Ctrl+C did not put the picture on the clipboard"
    from_tray_menu Up
    expect_clean_end Quit
    echo "passed"
    exit 0
    ;;
save_over_pipe)
    file=$(find "$shots" -maxdepth 1 -name 'Vexlin Capture*.png' | head -n 1)
    rm "$file"
    mkfifo "$file"
    # The alert has the program's name for its title, as the editor has.
    named() { our_windows_named '^Vexlin Capture$' | grep -c . || true; }
    named_reach() { [ "$(named)" -ge "$1" ]; }
    named_back_to() { [ "$(named)" -le "$1" ]; }
    before=$(named)
    # Unchanged since it was saved: Save first asks whether the file still
    # holds those bytes.
    activate "$first_editor" "the editor"
    xdotool key ctrl+s
    wait_for 100 named_reach $((before + 1)) || fail "Save over the FIFO said nothing"
    alert=$(our_windows_named '^Vexlin Capture$' | grep -vx "$first_editor" | head -n 1)
    activate "$alert" "the alert"
    xdotool key Return
    wait_for 50 named_back_to "$before" || fail "the alert stayed"
    [ -p "$file" ] || fail "the FIFO was replaced"
    [ -z "$(find "$shots" -maxdepth 1 -type f)" ] || fail "Save wrote files: $(ls "$shots")"
    ! timeout 2 sh -c "echo x >'$file'" || fail "the program holds the FIFO open"
    capture_screen
    wait_for 100 captures_reach "$capture_number" || fail "after the Save, the hot key was not answered"
    ;;
folder_path)
    # Names that show as solid bars: the panel's list turns dark once it
    # shows this folder, which tells that the panel has read it.
    folder="$work/folder"
    mkdir -p "$folder"
    for i in $(seq 1 30); do : >"$folder/████████████████ $i.png"; done
    activate "$first_editor" "the editor"
    xdotool key ctrl+o
    wait_for 50 find_dialog || fail "Ctrl+O showed no open panel"
    activate "$dialog" "the open panel"
    dark_share() { # of the panel's pixels
        import -window "$dialog" "$work/panel.png" 2>/dev/null || return 1
        convert "$work/panel.png" -colorspace gray -threshold 50% -negate -format '%[fx:mean]' info:
    }
    before=$(dark_share)
    xdotool type --delay 20 "$folder"
    xdotool key Return
    folder_shown() {
        local now
        now=$(dark_share) || return 1
        awk -v now="$now" -v before="$before" 'BEGIN { exit !(now >= before + 0.06) }'
    }
    wait_for 100 folder_shown || fail "the open panel did not show the folder whose path was typed"
    keyboard_free() { "$keyboard_grab" >/dev/null; }
    wait_for 30 keyboard_free ||
        fail "after the folder's path and Return, the program holds the keyboard: $("$keyboard_grab")"
    capture_screen
    wait_for 100 captures_reach "$capture_number" ||
        fail "the hot key was not answered while the open panel showed the folder"
    wait_for 100 editors_reach 2 || fail "the hot key's capture opened no editor"
    # The capture's editor, blocked by the panel, opens under it: over it,
    # it would hide the panel and take keys it cannot answer.
    capture_editor=$(editors | grep -vx "$first_editor" | head -n 1)
    panel_on_top() { stacked_above "$dialog" "$capture_editor" && is_active "$dialog"; }
    wait_for 50 panel_on_top ||
        fail "the capture's editor covers the open panel or holds the keyboard:" \
            "active $(xdotool getactivewindow), $(xprop -root _NET_CLIENT_LIST_STACKING)"
    xdotool key Escape
    wait_for 50 dialog_gone || fail "Escape left the open panel up"
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
no_failure_traced
echo "passed"
