#!/usr/bin/env bash
# Something other than a settings file at the settings file's place: a named
# pipe, a link to /dev/zero, a file far larger than any settings file. The
# program starts (its hot keys registered) with its default settings, says so
# once on standard error, and leaves what is there as it was, also after a
# setting is changed from the tray (the self-timer, which then works).
# A settings file that cannot be read (its permissions forbid it, or it holds
# random bytes) is said the same way and stays as it was until that change,
# which then replaces it with a file that holds it; and as settings were kept
# there, the welcome guide of a first run stays closed.
#
#   settings_file.sh CASE
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/x11/tray.sh
source "$(dirname "$0")/tray.sh"
case_name=$1

cleanup() {
    stop_app
    stop_tray
}
trap cleanup EXIT

folder=$(dirname "$conf")
rm -f "$conf"
case "$case_name" in
fifo)
    mkfifo "$conf"
    said="is a named pipe (FIFO)"
    ;;
dev_zero)
    ln -s /dev/zero "$conf"
    said="is a character device"
    ;;
oversized)
    # 64 MiB of settings lines: a real file holds a few kilobytes.
    awk 'BEGIN { for (i = 0; i < 4 * 1024 * 1024; i++) print "playSounds=false" }' >"$conf"
    said="is larger than 16 MiB"
    ;;
unreadable)
    printf '[General]\nplaySounds=false\n' >"$conf"
    chmod 000 "$conf"
    said="could not be read (Permission denied)"
    ;;
random_bytes)
    head -c 4096 /dev/urandom >"$conf"
    said="could not be read (it holds binary data, not settings)"
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
# What stands there now, to compare with afterwards.
state() { stat -c '%F %i %s %Y %N' "$conf"; }
as_it_was=$(state)
listing=$(ls -A "$folder")

start_tray
panel_up() { xwininfo -root -tree | grep -q '"panel": ("panel" "trayer")'; }
wait_for 50 panel_up || fail "the tray did not come up"
# The memory is bounded, so that reading without end fails instead of
# filling the machine. The program heeds files' permissions as any user's
# does, also where the test runs as root.
start_app bash -c 'ulimit -v 1048576; exec setpriv --bounding-set -dac_override,-dac_read_search "$@"' bounded
wait_for_icon
[ "$(grep -c "settings file" "$log")" -eq 1 ] || fail "not one line about the settings file"
grep -qF "$conf $said" "$log" || fail "the line does not say what is there"
welcome() { [ -n "$(our_windows_named 'Welcome')" ]; }
unread=""
case "$case_name" in unreadable | random_bytes) unread=yes ;; esac
if [ -z "$unread" ]; then
    # The defaults: onboarding is not complete, so the welcome guide opens.
    wait_for 100 welcome || fail "no welcome guide: the defaults were not taken"
fi
[ "$(state)" = "$as_it_was" ] || fail "the settings file changed at start: $(state)"

# The self-timer set to 3 seconds from the tray's menu: the ninth item from
# the bottom, its second entry.
icon_middle
before=$(our_windows | wc -l)
menus_up() { [ "$(our_windows | wc -l)" -gt "$((before + $1 - 1))" ]; }
for _ in 1 2 3; do
    xdotool mousemove "$cx" "$cy" click 1
    if wait_for 20 menus_up 1; then break; fi
done
menus_up 1 || fail "clicks on the icon opened no menu"
xdotool key Up Up Up Up Up Up Up Up Up Right
wait_for 20 menus_up 2 || fail "the self-timer's menu did not open"
xdotool key Down Return
xdotool key shift+alt+super+4
timer_started() { grep -q "coordinator: area fromMenu=false self-timer-start seconds=3" "$log"; }
wait_for 50 timer_started || fail "the self-timer set from the tray is not in effect"
xdotool key Escape

kill -0 "$pid" || fail "the program ended"
if [ -n "$unread" ]; then
    # Decided at the start, with the hot keys: by now the guide would be up.
    ! welcome || fail "the welcome guide opened though settings were kept"
    # The change took the place of what could not be read, in a file the
    # program can read again.
    [ "$(stat -c %a "$conf")" != 0 ] || fail "the new settings file cannot be read"
    grep -qx 'captureTimer=3' "$conf" && grep -qx 'hasCompletedOnboarding=true' "$conf" ||
        fail "the new settings file holds $(cat -v "$conf")"
    [ "$(ls -A "$folder")" = "$listing" ] || fail "files appeared beside the settings file"
    exit 0
fi
[ "$(state)" = "$as_it_was" ] || fail "the settings file changed: $as_it_was -> $(state)"
[ "$(ls -A "$folder")" = "$listing" ] || fail "the folder changed: $(ls -A "$folder")"
[ "$(grep -c "settings file" "$log")" -eq 1 ] || fail "said more than once"
echo "1 passed, 0 failed"
