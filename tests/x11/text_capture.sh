#!/usr/bin/env bash
# Text capture in the running program: a target window shows large black text
# or a QR code; the text hot key (Shift+Alt+Super+2) and a drag over it put
# exactly what it shows on the clipboard, with the matching toast; white
# alone leaves the clipboard as it was.
#
# quit_reading: a page of small text fills the screen (3840 × 2160), the
# program's exit slowed by PRELOAD (slow_exit.c); Quit from the tray while the
# page is being read ends the program with status 0, without waiting for the
# reading to end.
#
#   text_capture.sh CASE TEXT_TARGET [SCALE [PRELOAD]]
#   CASE: text | text_on_desktop | qr_link | blank | quit_reading
# SCALE is the program's QT_SCALE_FACTOR (1 by default); the target's window
# keeps its place and size in pixels.
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/x11/tray.sh
source "$(dirname "$0")/tray.sh"
case_name=$1
target_program=${2:?}
scale=${3:-1}

target=""
tray=""
cleanup() {
    stop_app
    [ -z "$tray" ] || stop_tray
    [ -z "$target" ] || { kill -TERM "$target" 2>/dev/null || true; wait "$target" 2>/dev/null || true; }
}
trap cleanup EXIT

# The target's window lies at (200,200) and is 900 × 400: the drag stays
# within it, unless a case takes the dark desktop around it as well.
from=(230 230) to=(1070 570)
case "$case_name" in
text)
    shows=(--text "Vexlin 2026 OCR")
    want_clipboard="Vexlin 2026 OCR"
    want_toast='text toast title="Text copied" detail="Vexlin 2026 OCR" symbol=checkmark.circle.fill'
    ;;
text_on_desktop)
    # The window's white page on the dark desktop is a shape, not text: the
    # copy holds the words alone, nothing before or after them.
    shows=(--text "Vexlin 2026 OCR")
    from=(150 150) to=(1150 650)
    want_clipboard="Vexlin 2026 OCR"
    want_toast='text toast title="Text copied" detail="Vexlin 2026 OCR" symbol=checkmark.circle.fill'
    ;;
qr_link)
    shows=(--qr "https://example.org/x")
    want_clipboard="https://example.org/x"
    want_toast='text toast title="Link copied" detail="https://example.org/x" symbol=link'
    ;;
blank)
    # White alone: nothing is copied and the toast says so.
    shows=(--text "")
    want_clipboard="before"
    want_toast='text toast title="No text found" detail="" symbol=text.magnifyingglass'
    ;;
quit_reading)
    shows=(--page 7)
    from=(30 30) to=(3810 2130)
    ;;
*) fail "unknown case $case_name" ;;
esac

"$target_program" "${shows[@]}" >"$scratch/target.out" 2>&1 &
target=$!
wait_for 100 grep -q ready "$scratch/target.out" || fail "the target window did not come up"

if [ "$case_name" = quit_reading ]; then
    start_tray
    tray=1
    QT_SCALE_FACTOR=$scale start_app env "LD_PRELOAD=${4:?}"
    wait_for_icon
else
    QT_SCALE_FACTOR=$scale start_app
fi

# Something else owns the clipboard before, so that a stale copy cannot pass.
# xclip takes it only once it has gone to the background; a claim after the
# program's copy would take the clipboard back from it.
printf 'before' | xclip -selection clipboard -i
holds_before() { [ "$(timeout 30 xclip -selection clipboard -o 2>/dev/null)" = before ]; }
wait_for 50 holds_before || fail "xclip did not take the clipboard"
xdotool key shift+alt+super+2
wait_for 50 grep -q "coordinator: text step select area text" "$log" ||
    fail "the text hot key did not reach the coordinator"
# The overlay takes the pointer from the moment it is mapped.
wait_for 50 overlay_up || fail "no selection overlay opened"
drag "${from[0]}" "${from[1]}" "${to[0]}" "${to[1]}"

if [ "$case_name" = quit_reading ]; then
    wait_for 300 grep -q "coordinator: text recognize" "$log" || fail "the page is not being read"
    ! grep -q "coordinator: text output" "$log" || fail "the page was read before Quit"
    from_tray_menu Up
    # The CPU time of the process (user and system, all threads) once Quit
    # was chosen, against what it had when main() returned (slow_exit.c
    # prints it): a reading left to run, its engines busy to the end of the
    # page, took 21 s of CPU time more; one told to stop, 2.7 s (the engines
    # work on until the menu's choice reaches the program, the codes' search
    # ends its pass, the program's windows and libraries are let go).
    at_quit=$(awk '{ print ($14 + $15) / '"$(getconf CLK_TCK)"' }' "/proc/$pid/stat")
    expect_clean_end Quit
    at_end=$(sed -n 's/.*slow_exit: main() returned after \([0-9.]*\) s of CPU time.*/\1/p' "$log")
    [ -n "$at_end" ] || fail "the program's exit did not say its CPU time"
    after=$(awk -v a="$at_quit" -v b="$at_end" 'BEGIN { print b - a }')
    awk -v after="$after" 'BEGIN { exit !(after < 8) }' ||
        fail "the program worked $after s of CPU time after Quit: the reading went on"
    ! grep -q "coordinator: text output" "$log" || fail "the page was read to its end after Quit"
    echo "ok: $case_name"
    exit 0
fi

wait_for 300 grep -q "coordinator: text toast title=\"[^R]" "$log" ||
    fail "no result toast"
grep -qF "coordinator: $want_toast" "$log" ||
    fail "the toast is not: $want_toast"
# The overlay is gone by now: what shows is the toast itself.
wait_for 10 overlay_up || fail "no toast window is shown"
got=$(xclip -selection clipboard -o)
[ "$got" = "$want_clipboard" ] || fail "the clipboard holds '$got', not '$want_clipboard'"
# The toast goes by itself, and nothing of ours stays on the screen.
wait_for 40 no_window_shown || fail "a window of the program stays on the screen"
# The clipboard is still served once the toast has gone.
[ "$(xclip -selection clipboard -o)" = "$want_clipboard" ] || fail "the clipboard changed"
kill -0 "$pid" || fail "the program ended"
echo "ok: $case_name"
