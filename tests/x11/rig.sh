#!/usr/bin/env bash
# The rig itself: stopped from outside, it leaves nothing running and nothing
# behind. Runs outside any rig: rig.sh RIG
#   stopped  a TERM ends the rig at once, with the command's processes and
#            the rig's folder
#   killed   a rig killed outright (ctest's timeout) leaves its folder, which
#            the next rig takes away, while a live rig's folder stays
set -euo pipefail
rig=$1
case_name=$2
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits up to 60 s for a condition; the bound only guards a hang.
wait_for() { # what command…
    local what=$1
    shift
    for _ in $(seq 1 600); do "$@" && return 0; sleep 0.1; done
    fail "$what"
}
# What ctest does to a test out of time: SIGKILL to it and all it started.
kill_tree() { # pid
    local child
    kill -STOP "$1" 2>/dev/null || true
    for child in $(pgrep -P "$1"); do kill_tree "$child"; done
    kill -9 "$1" 2>/dev/null || true
}
alive() { kill -0 "$1" 2>/dev/null && [ "$(ps -o stat= -p "$1" | cut -c1)" != Z ]; }
gone() { ! alive "$1"; }

# A rig whose command starts a child and tells its own folder and pids.
start_rig() { # name → pids in $work/name.{rig,cmd,child}, folder in $work/name.home
    local name=$1
    bash "$rig" --no-wm -- bash -c '
        sleep 1000 & echo $! >"$0.child"
        echo "$XDG_CONFIG_HOME" >"$0.config"
        echo $$ >"$0.cmd"
        wait' "$work/$name" >"$work/$name.log" 2>&1 &
    echo $! >"$work/$name.rig"
    pids+=($!)
    disown
    wait_for "the rig $name's command started" test -s "$work/$name.cmd"
    dirname "$(cat "$work/$name.config")" >"$work/$name.home"
}

case "$case_name" in
stopped)
    start_rig a
    kill -TERM "$(cat "$work/a.rig")"
    wait_for "the rig ended on TERM" gone "$(cat "$work/a.rig")"
    wait_for "the command's child ended" gone "$(cat "$work/a.child")"
    gone "$(cat "$work/a.cmd")" || fail "the command outlived its rig"
    [ ! -e "$(cat "$work/a.home")" ] || fail "the rig's folder stayed"
    ;;
killed)
    start_rig a
    start_rig b
    kill_tree "$(cat "$work/a.rig")"
    wait_for "the killed rig ended" gone "$(cat "$work/a.rig")"
    [ -d "$(cat "$work/a.home")" ] || fail "nothing was left to take away: the case shows nothing"
    start_rig c
    [ ! -e "$(cat "$work/a.home")" ] || fail "the killed rig's folder stayed after the next rig started"
    [ -d "$(cat "$work/b.home")" ] || fail "a live rig's folder was taken away"
    for name in b c; do kill -TERM "$(cat "$work/$name.rig")"; done
    for name in b c; do wait_for "rig $name ended" gone "$(cat "$work/$name.rig")"; done
    ;;
*) fail "unknown case $case_name" ;;
esac
echo "rig $case_name: ok"
