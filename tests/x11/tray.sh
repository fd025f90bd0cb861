# shellcheck shell=bash
# The tray for the end-to-end scripts that walk the program from its icon's
# menu, sourced after lib.sh: a tray (trayer) that the script ends, the icon's
# window in it, and its menu opened by a click.

tray=""
start_tray() {
    trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel \
        --height 32 >/dev/null 2>&1 &
    tray=$!
}
stop_tray() {
    if [ -n "$tray" ]; then
        kill "$tray" 2>/dev/null || true
        wait "$tray" 2>/dev/null || true
    fi
    tray=""
}

# Sets $icon to our icon's window inside the tray.
icon=""
icon_embedded() {
    icon=$(xwininfo -root -tree | awk '/"trayer"/ {inside = 1}
        inside && /"vexlin-capture"/ {print $1; exit}')
    [ -n "$icon" ]
}
wait_for_icon() { wait_for 50 icon_embedded || fail "the icon is not in the tray"; }

# Sets $geometry to our icon's place (WxH+X+Y) and $cx, $cy to its middle.
geometry=""
icon_middle() {
    local w h x y
    geometry=$(window_geometry "$icon")
    read -r w h x y <<<"$(tr 'x+' '  ' <<<"$geometry")"
    cx=$((x + w / 2))
    cy=$((y + h / 2))
}

# Clicks the icon once its middle is where a click reaches it (an icon that
# still settles in the tray, unmapped or not yet in its place, would leave the
# click to the tray), waits for its menu, then presses the keys given, counted
# from the bottom of the menu with Up, and Return. The click is made once:
# one that reached the icon opens the menu however late the program reads it
# (held to a busy core, it may take many seconds), at the pointer, which stays
# on the icon; a second click would land on that menu and pick its item.
tray_click=${VEXLIN_TRAY_CLICK:?}
from_tray_menu() { # keys…
    local before
    before=$(our_windows | wc -l)
    icon_clicked() { "$tray_click" "$icon"; }
    wait_for 50 icon_clicked || fail "the icon never stood where a click reaches it"
    # A window of ours more than before, and the keyboard held, as an open
    # menu holds it: the keys go to the menu. A window that shows meanwhile
    # (a toast, a card) holds no keyboard.
    menu_up() { [ "$(our_windows | wc -l)" -gt "$before" ] && keyboard_grabbed; }
    wait_for 100 menu_up || fail "a click on the icon opened no menu"
    xdotool key "$@" Return
}
