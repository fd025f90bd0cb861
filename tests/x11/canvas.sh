#!/usr/bin/env bash
# The editor's canvas on a real X server, alone in a test window: keys pick
# tools as the keyboard layout types them, a drag draws, a click opens a text
# that takes typed text (an accented letter too), Escape ends it, the crop
# draft's handle is dragged and Return applies it, Ctrl+Z takes the crop
# back. The window writes its document after every change; the test reads it.
#
#   canvas.sh CANVAS_WINDOW
set -euo pipefail
window_program=${1:?}
source "$(dirname "$0")/lib.sh"
mkdir -p "$work"
state="$work/state.json"
out="$work/window.out"
log="$out"

window=""
cleanup() {
    [ -n "$window" ] && kill -TERM "$window" 2>/dev/null || true
    [ -n "$window" ] && wait "$window" 2>/dev/null || true
    setxkbmap us 2>/dev/null || true
}
trap cleanup EXIT

"$window_program" --image 640x400 --size 800x560 --state "$state" >"$out" 2>&1 &
window=$!
wait_for 100 grep -q ready "$out" || fail "the canvas window did not come up"
read -r _ ox oy < <(grep '^origin ' "$out")
wid=$(xdotool search --all --onlyvisible --pid "$window" --name Canvas | head -1)
[ -n "$wid" ] || fail "no canvas window"
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
wait_for 30 is_active "$wid" || fail "the canvas window did not become the active window"

# The window writes the state whole after each change: each step waits for
# the state it is to bring.
has() { grep -qF -- "$1" "$state" 2>/dev/null; }
lacks() { ! grep -qF -- "$1" "$state" 2>/dev/null; }
marks() { grep -o '"id":' "$state" | wc -l; }
at() { echo $((ox + $1)) $((oy + $2)); }

# A rectangle from (50, 50) to (250, 150) in image points (scale 1).
xdotool key r
wait_for 20 has '"tool":"rectangle"' || fail "r did not pick the rectangle: $(cat "$state")"
read -r x1 y1 < <(at 50 50)
read -r x2 y2 < <(at 250 150)
drag "$x1" "$y1" "$x2" "$y2"
wait_for 20 has '"rectangle":{"_0":[[50,50],[200,100]]}' || fail "no rectangle: $(cat "$state")"

# A text at (300, 250), typed with an accented letter; Escape ends it.
xdotool key t
wait_for 20 has '"tool":"text"' || fail "t did not pick the text tool: $(cat "$state")"
read -r tx ty < <(at 300 250)
xdotool mousemove "$tx" "$ty" click 1
wait_for 20 has '"editing":true' || fail "the click did not open a text field: $(cat "$state")"
# xdotool types a letter the layout lacks by binding it to a spare key for
# that one press and unbinding it at once; a program that reads the keymap
# again only after the unbinding (as one does under load) gets nothing. The
# letter is bound for good first, so the typing changes no keymap.
# The server tells the window of the new keymap ahead of the keys typed next.
xmodmap -e 'keycode any = eacute Eacute' || fail "could not bind é to a key"
# xdotool reads its argument in the locale's encoding: a bare system runs in
# the C locale, where é is not a character.
LC_ALL=C.UTF-8 xdotool type --delay 80 'Hé 2'
xdotool key Escape
wait_for 20 has '"editing":false' || fail "Escape did not end the typing: $(cat "$state")"
has '"string":"Hé 2"' || fail "the typed text is not in the document: $(cat "$state")"

# The crop tool: the draft is the whole image; its bottom-right handle
# dragged inward, Return applies it and the text tool comes back.
xdotool key c
wait_for 20 has '"cropDraft":[[0,0],[640,400]]' || fail "c did not start the crop: $(cat "$state")"
read -r hx hy < <(at 640 400)
read -r ix iy < <(at 500 300)
drag "$hx" "$hy" "$ix" "$iy"
wait_for 20 has '"cropDraft":[[0,0],[500,300]]' || fail "the handle drag did not resize the draft: $(cat "$state")"
xdotool key Return
wait_for 20 has '"crop":[[0,0],[500,300]]' || fail "Return did not apply the crop: $(cat "$state")"
has '"tool":"text"' || fail "Return did not bring the text tool back: $(cat "$state")"

# Ctrl+Z takes the crop back; the marks stay.
xdotool key ctrl+z
wait_for 20 lacks '"crop":' || fail "Ctrl+Z left the crop: $(cat "$state")"
[ "$(marks)" = 2 ] || fail "not two marks after undo: $(cat "$state")"
has '"rectangle":{"_0":[[50,50],[200,100]]}' || fail "the rectangle is gone"
has '"string":"Hé 2"' || fail "the text is gone"

# A French keyboard: the key that types "a" picks the arrow.
# As with xmodmap, the new keymap reaches the window ahead of the key.
setxkbmap fr
xdotool key a
wait_for 20 has '"tool":"arrow"' || fail "a on a French keyboard did not pick the arrow: $(cat "$state")"
read -r ax ay < <(at 100 300)
read -r bx by < <(at 300 350)
drag "$ax" "$ay" "$bx" "$by"
wait_for 20 has '"arrow":{"start":[100,300],"end":[300,350]}' || fail "no arrow: $(cat "$state")"
[ "$(marks)" = 3 ] || fail "not three marks: $(cat "$state")"
echo "canvas: ok"
