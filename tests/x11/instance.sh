#!/usr/bin/env bash
# One program per user, however slow the running one is: a second start while
# the running program is stopped (SIGSTOP) for 3 s waits for it and ends, and
# the running program opens its settings; ten starts at the same moment, on
# one busy core, leave one program, which opens its settings; a program killed
# with SIGKILL leaves nothing that keeps the next start from running; a folder
# or a dangling link put where the running program's lock file was
# (lock_folder, lock_link) makes no second program: a start reaches the
# running one through its socket, and once none runs a start ends with one
# line on standard error; nor does the lock file removed (lock_removed), after
# which a start reaches the running program and, once none runs, runs.
#
#   instance.sh CASE
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
case_name=$1

starts=()
hogs=()
stop_hogs() {
    local p
    for p in "${hogs[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${hogs[@]}"; do wait "$p" 2>/dev/null || true; done
    hogs=()
}
cleanup() {
    stop_hogs
    stop_app
    local p
    for p in "${starts[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
    for p in "${starts[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# The starts of $starts that still run.
running() {
    local p
    for p in "${starts[@]}"; do
        if kill -0 "$p" 2>/dev/null; then echo "$p"; fi
    done
    return 0
}
settings_of() { [ -n "$(xdotool search --all --onlyvisible --pid "$1" --name '^General$' 2>/dev/null)" ]; }

case "$case_name" in
stopped_primary)
    start_app
    kill -STOP "$pid"
    "$app" >"$scratch/second.log" 2>&1 &
    starts+=($!)
    # The running program is held this long, as a machine at a load of 40 or
    # a long piece of work holds it: the stop's own length, not a wait.
    sleep 3
    kill -CONT "$pid"
    ended() { [ -z "$(running)" ]; }
    wait_for 100 ended || fail "the second start kept running beside the first: two programs"
    status=0
    wait "${starts[0]}" || status=$?
    [ "$status" -eq 0 ] || fail "the second start exited with $status: $(cat "$scratch/second.log")"
    [ ! -s "$scratch/second.log" ] || fail "the second start printed: $(cat "$scratch/second.log")"
    first_settings() { settings_of "$pid"; }
    wait_for 50 first_settings || fail "the running program did not open its settings"
    kill -0 "$pid" || fail "the running program ended"
    ;;
simultaneous_starts)
    # On one busy core, as on a loaded machine: a busy loop shares it with
    # the starts, which run below it, so that the first program takes a few
    # seconds to answer while the others wait.
    taskset -c 0 sh -c 'while :; do :; done' &
    hogs+=($!)
    for i in $(seq 1 10); do
        taskset -c 0 nice -n 10 "$app" >"$scratch/start-$i.log" 2>&1 &
        starts+=($!)
    done
    one_left() { [ "$(running | wc -l)" -le 1 ]; }
    wait_for 300 one_left || fail "$(running | wc -l) of the ten starts keep running"
    stop_hogs
    survivor=$(running)
    [ -n "$survivor" ] || fail "no start kept running: $(cat "$scratch"/start-*.log)"
    for i in $(seq 1 10); do
        p=${starts[$((i - 1))]}
        [ "$p" != "$survivor" ] || continue
        status=0
        wait "$p" || status=$?
        [ "$status" -eq 0 ] || fail "start $i exited with $status: $(cat "$scratch/start-$i.log")"
        [ ! -s "$scratch/start-$i.log" ] || fail "start $i printed: $(cat "$scratch/start-$i.log")"
    done
    survivor_settings() { settings_of "$survivor"; }
    wait_for 100 survivor_settings || fail "the running program did not open its settings"
    ;;
killed_primary)
    start_app
    first=$pid
    kill -KILL "$first"
    wait "$first" 2>/dev/null || true
    pid=""
    # The next start becomes the running program: it registers its hot keys
    # and stays (start_app fails otherwise), and a start after it reaches it.
    start_app
    [ "$pid" != "$first" ] || fail "no new program"
    status=0
    timeout 60 "$app" >"$scratch/third.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "the start after it exited with $status: $(cat "$scratch/third.log")"
    new_settings() { settings_of "$pid"; }
    wait_for 50 new_settings || fail "the new program did not open its settings"
    ;;
lock_folder | lock_link)
    start_app
    lock="$XDG_RUNTIME_DIR/vexlin-capture.lock"
    [ -f "$lock" ] || fail "no lock file at $lock"
    rm "$lock"
    if [ "$case_name" = lock_folder ]; then
        mkdir "$lock"
    else
        ln -s "$scratch/nowhere" "$lock"
    fi
    "$app" >"$scratch/second.log" 2>&1 &
    starts+=($!)
    ended() { [ -z "$(running)" ]; }
    wait_for 100 ended || fail "the start beside a replaced lock kept running: two programs"
    status=0
    wait "${starts[0]}" || status=$?
    [ "$status" -eq 0 ] || fail "the second start exited with $status: $(cat "$scratch/second.log")"
    [ ! -s "$scratch/second.log" ] || fail "the second start printed: $(cat "$scratch/second.log")"
    first_settings() { settings_of "$pid"; }
    wait_for 50 first_settings || fail "the running program did not open its settings"
    kill -0 "$pid" || fail "the running program ended"

    # With none running, a start cannot tell that none runs: it says why,
    # on one line, and ends, leaving the lock's stand-in as it was.
    stop_app
    status=0
    timeout 60 "$app" >"$scratch/third.out" 2>"$scratch/third.err" || status=$?
    [ "$status" -eq 1 ] || fail "the start without a usable lock exited with $status"
    [ ! -s "$scratch/third.out" ] || fail "it printed on standard output: $(cat "$scratch/third.out")"
    [ "$(wc -l <"$scratch/third.err")" -eq 1 ] ||
        fail "it did not say why on one line: $(cat "$scratch/third.err")"
    grep -qF "$lock" "$scratch/third.err" || fail "it did not name the lock: $(cat "$scratch/third.err")"
    if [ "$case_name" = lock_folder ]; then
        [ -d "$lock" ] && [ ! -L "$lock" ] || fail "the folder at the lock's name was touched"
    else
        [ -L "$lock" ] && [ ! -e "$lock" ] || fail "the link at the lock's name was touched"
    fi
    ;;
lock_removed)
    # The lock file removed while the program runs: the next start makes a
    # new one and takes its lock, and still finds the program at its socket.
    start_app
    lock="$XDG_RUNTIME_DIR/vexlin-capture.lock"
    [ -f "$lock" ] || fail "no lock file at $lock"
    rm "$lock"
    status=0
    timeout 60 "$app" >"$scratch/second.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "the start after the lock file was removed exited with $status:" \
        "$(cat "$scratch/second.log")"
    [ ! -s "$scratch/second.log" ] || fail "the second start printed: $(cat "$scratch/second.log")"
    first_settings() { settings_of "$pid"; }
    wait_for 50 first_settings || fail "the running program did not open its settings"
    kill -0 "$pid" || fail "the running program ended"
    # Once it has ended, a start runs.
    first=$pid
    stop_app
    start_app
    [ "$pid" != "$first" ] || fail "no new program"
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
echo "1 passed, 0 failed"
