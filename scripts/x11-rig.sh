#!/usr/bin/env bash
# Runs a command against a private X server: Xvfb with openbox, its own
# XDG_CONFIG_HOME / XDG_CACHE_HOME / XDG_DATA_HOME and TMPDIR, all torn down
# afterwards.
#
#   x11-rig.sh [--screens WxH[,WxH…]] [--primary N] [--settings FILE] [--no-wm]
#              [--xvfb-arg ARG]… -- COMMAND…
#
# --screens   one Xvfb screen (default 1920x1080); two or more are laid side by
#             side, top-aligned, as RandR monitors of one root window (what a
#             multi-monitor desktop looks like to programs), named vexlin-0,
#             vexlin-1, … from the left.
# --primary   the monitor (counted from 0) that is the primary one and holds
#             the output; the others can be taken away with xrandr
#             --delmonitor. Without it the first holds the output and none is
#             marked primary.
# --settings  copied to $XDG_CONFIG_HOME/Vexlin/VexlinCapture.conf first.
# --xvfb-arg  one more argument for Xvfb, e.g. "--xvfb-arg -extension
#             --xvfb-arg RECORD" for a server without RECORD.
# The command sees DISPLAY, the XDG folders and VEXLIN_RIG_HOME (scratch space).
set -euo pipefail

screens="1920x1080"
primary=""
settings=""
wm=1
xvfb_args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --screens) screens=$2; shift 2 ;;
    --primary) primary=$2; shift 2 ;;
    --settings) settings=$2; shift 2 ;;
    --no-wm) wm=0; shift ;;
    --xvfb-arg) xvfb_args+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "x11-rig: unknown option $1" >&2; exit 2 ;;
    esac
done
[ $# -gt 0 ] || { echo "x11-rig: no command" >&2; exit 2; }

# A rig holds a lock in its folder for its life. ctest ends a test that ran
# out of time with SIGKILL, which no trap sees, so each rig first takes away
# the folders whose lock nobody holds any more (moved aside first, so that two
# rigs never delete the same one). The lock is opened without being made: a
# rig that is removing its own folder has taken its lock file away, and
# making it again there would leave that rig unable to remove its folder.
for old in /tmp/vexlin-rig-*; do
    [ -O "$old" ] || continue
    gone="$old.gone.$$"
    (exec 9<"$old/.rig-lock" && flock -n 9 && mv "$old" "$gone") 2>/dev/null || continue
    # What a killed test left read-only (chattr +i) goes too; whatever cannot
    # go is no reason to fail this rig.
    rm -rf "$gone" 2>/dev/null || { chattr -R -i "$gone" 2>/dev/null; rm -rf "$gone" 2>/dev/null; } || true
done
home=$(mktemp -d /tmp/vexlin-rig-XXXXXX)
# Locked before it has its name, so that no other rig ever finds it unlocked.
exec {rig_lock}>"$home/.rig-lock.new"
flock -n "$rig_lock"
mv "$home/.rig-lock.new" "$home/.rig-lock"
pids=()
command_pid=""
# The command's own processes, its children's first: a rig stopped from
# outside (ctest's timeout, an interrupted run) must not leave the program,
# its targets or a sound server running on, nor their files behind.
stop_tree() { # pid
    local child
    for child in $(pgrep -P "$1" 2>/dev/null); do stop_tree "$child"; done
    kill "$1" 2>/dev/null || true
}
cleanup() {
    [ -z "$command_pid" ] || stop_tree "$command_pid"
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb's own multi-screen Xinerama stacks every screen at (0,0); RandR 1.5
# monitors on one wide root give real side-by-side displays instead.
IFS=',' read -ra sizes <<<"$screens"
root_w=0
root_h=0
monitors=()
for size in "${sizes[@]}"; do
    w=${size%x*}
    h=${size#*x}
    monitors+=("${w}/$((w * 254 / 960))x${h}/$((h * 254 / 960))+${root_w}+0")
    root_w=$((root_w + w))
    [ "$h" -gt "$root_h" ] && root_h=$h
done
screen_args=(-screen 0 "${root_w}x${root_h}x24")

# -displayfd lets Xvfb pick a free display number and tell us once it listens,
# so rigs can run side by side.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -noreset -nolisten tcp "${screen_args[@]}" ${xvfb_args[@]+"${xvfb_args[@]}"} >"$home/xvfb.log" 2>&1 &
pids+=($!)
number=""
# Until Xvfb tells its number or ends: on a busy machine it took more than
# 10 s to (a 4K screen beside other rigs). The bound only guards a hang.
for _ in $(seq 1 1200); do
    # A read that times out keeps what it got so far (Xvfb may write the
    # number and the newline apart), so the pieces are joined.
    part=""
    if read -r -t 0.1 part <&"$fd" 2>/dev/null; then
        number+=$part
        [ -n "$number" ] && break
    fi
    number+=$part
    kill -0 "${pids[0]}" 2>/dev/null || { cat "$home/xvfb.log" >&2; exit 1; }
done
exec {fd}>&-
[ -n "$number" ] || { echo "x11-rig: Xvfb did not start" >&2; cat "$home/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"
# No desktop session either: Qt picks its own dialogs and theme, whatever
# desktop the rig was started from.
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP DESKTOP_SESSION

if [ "${#monitors[@]}" -gt 1 ]; then
    # One monitor takes over the output; the others are virtual. A monitor
    # that holds the output leaves one of the output's own in its place when
    # it is taken away.
    i=0
    for monitor in "${monitors[@]}"; do
        output=none
        name="vexlin-$i"
        [ "$i" = "${primary:-0}" ] && output=screen
        [ "$i" = "$primary" ] && name="*$name"
        xrandr --setmonitor "$name" "$monitor" "$output" >/dev/null
        i=$((i + 1))
    done
fi

mkdir -p "$home/config/Vexlin" "$home/cache" "$home/data" "$home/scratch" "$home/tmp"
export XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data"
# Drag files and whatever else goes to the temporary folder go with the rig.
export TMPDIR="$home/tmp"
export XDG_RUNTIME_DIR="$home/runtime" VEXLIN_RIG_HOME="$home/scratch" HOME="$home/scratch"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
[ -n "$settings" ] && cp "$settings" "$home/config/Vexlin/VexlinCapture.conf"

if [ "$wm" = 1 ]; then
    openbox --sm-disable >"$home/openbox.log" 2>&1 &
    pids+=($!)
    # openbox claims _NET_SUPPORTING_WM_CHECK early in its start; a window
    # mapped before it has taken stock of the existing ones (and published its
    # client list) may never be managed, so wait for the list as well, for
    # as long as it runs (a busy machine's openbox took over 10 s); the bound
    # only guards a hang.
    for _ in $(seq 1 2400); do
        xprop -root 2>/dev/null | grep -q '^_NET_CLIENT_LIST_STACKING(' && break
        kill -0 "${pids[-1]}" 2>/dev/null || { cat "$home/openbox.log" >&2; exit 1; }
        sleep 0.05
    done
fi

# Run apart and waited for, so that a signal to the rig is handled at once
# rather than once the command has ended of itself.
set +e
"$@" <&0 &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=""
set -e
exit $status
