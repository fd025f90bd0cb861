#!/usr/bin/env bash
# Recording sessions end to end: the record hot key, an area dragged on the
# selection overlay, the session's phases as the program traces them, and the
# movie or GIF it delivers into the save folder and its working folder; the
# control bar's buttons clicked where they are drawn, a recorded window that
# closes, and the tray icon under a tray host.
#
#   recording.sh CASE HOTKEY_PROBE CAPTURE_TARGET [PRELOAD]
set -euo pipefail
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/x11/tray.sh
source "$(dirname "$0")/tray.sh"
case_name=$1
probe=${2:?}
target_program=${3:?}
save_to_shots
setting showQuickAccess false
setting copyToClipboard false
recordings="$XDG_CACHE_HOME/Vexlin/Recordings"
# The program also says when a click's pulse and the keystroke label come
# into sight and leave it ("overlay pulse shown at=…"), and where the frames
# of a recording went.
export QT_LOGGING_RULES="vexlin.recording.info=true"
tray=""
cleanup() {
    stop_app
    for t in "${targets[@]}"; do kill "$t" 2>/dev/null || true; done
    [ -z "$tray" ] || kill "$tray" 2>/dev/null || true
}
trap cleanup EXIT

record_key() { xdotool key shift+alt+super+7; }
# Starts recording what was picked and returns once SECONDS are recorded,
# waiting at most TENTHS tenths of a second for them.
record_for() { # SECONDS TENTHS
    record_key
    seen_at 100 "recording elapsed=0:00" >/dev/null
    wait_recorded "$1" "$2"
}
# Waits until the recording's time has reached SECONDS: a busy machine may
# pass over a second in the time it shows (0:03, then 0:05).
wait_recorded() { # SECONDS TENTHS
    recorded_for() {
        local shown
        shown=$(grep -o "recording elapsed=[0-9]*:[0-9]*" "$log" | tail -n 1)
        shown=${shown#*=}
        [ -n "$shown" ] && [ $((10#${shown%%:*} * 60 + 10#${shown#*:})) -ge "$1" ]
    }
    wait_for "$2" recorded_for "$1" || fail "not recorded for $1 s within $(($2 * ${VEXLIN_TEST_PATIENCE:-6} / 10)) s"
}
traced() { grep -qF -- "$1" "$log"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
traced_times() { [ "$(grep -cF -- "$1" "$log")" -ge "$2" ]; }
times_traced() { grep -cF -- "$1" "$log" || true; }
# A session's steps that open windows over a 4K display or a movie's encoder
# wait longer than other steps: beside busy loops on every core a step of a
# second took well over the common limit's 18 s.
# Waits for the Nth traced line (the first by default) and gives the moment,
# in ms, the program stamped on it (a busy machine may run this script late),
# or the moment it was seen for a line without one.
seen_at() { # tenths line [N]
    local nth=${3:-1} at
    wait_for "$1" traced_times "$2" "$nth" ||
        fail "not traced within $(($1 * ${VEXLIN_TEST_PATIENCE:-6} / 10)) s: $2 (${nth}×)"
    at=$(grep -F -- "$2" "$log" | sed -n "${nth}s/.* at=\([0-9]*\)$/\1/p")
    if [ -n "$at" ]; then echo "$at"; else now_ms; fi
}
# The selection overlay up and holding the keyboard's focus, so that the
# keys sent next reach it (the pointer's events reach it once it is mapped).
picker_has_keys() {
    local focus
    focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
    grep -qx -- "$focus" <<<"$(our_windows)"
}
wait_for_picker() {
    wait_for 30 overlay_up || fail "no selection overlay after the hot key"
    wait_for 30 picker_has_keys || fail "the selection overlay does not have the keyboard: $(xdotool getwindowfocus)"
}
# The record key, then an area W×H at 100,100.
record_area() { # width height
    record_key
    wait_for_picker
    drag 100 100 $((100 + $1)) $((100 + $2))
    wait_for 100 traced "recording phase=setup" || fail "no session in setup"
}
only_in() { # folder pattern → the one matching entry
    local found
    found=$(find "$1" -maxdepth 1 -name "$2" 2>/dev/null | sort)
    [ -n "$found" ] && [ "$(wc -l <<<"$found")" = 1 ] && echo "$found"
}
# The whole display: the record key, window mode, a click on the desktop.
# The overlay takes the key and the click in the order the X server sends
# them, and window mode picks what is under the press.
record_whole_display() {
    record_key
    wait_for_picker
    xdotool key space
    click_at 60 60
    wait_for 100 traced "recording phase=setup" || fail "no session in setup"
}
# The recorded window: the record key, window mode, a click on the target.
record_target() {
    record_key
    wait_for_picker
    xdotool key space
    click_at 400 300
    wait_for 30 traced "recording session region=" || fail "no session for the window"
    grep -q "recording session region=.* window=$((target_id))$" "$log" ||
        fail "the session does not record the target window alone: $(grep 'recording session' "$log")"
    wait_for 100 traced "recording phase=setup" || fail "no session in setup"
}
# The working movies now, by name, the ones still written too.
# The lock a program holds on each of its recordings is no movie.
working() { find "$recordings" -maxdepth 1 -name '*.mp4*' ! -name '*.lock' -printf '%f\n' 2>/dev/null | sort; }
# The recording the session handed over: "duration scale" from the trace.
made() {
    wait_for 100 traced "recording made " || fail "no recording was made"
    sed -n 's/.*recording made file=".*" duration=\([0-9.]*\) scale=\([0-9.]*\)$/\1 \2/p' "$log"
}
duration_of() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
within() { # value expected tolerance
    awk -v v="$1" -v e="$2" -v t="$3" 'BEGIN { exit !((v - e) <= t && (e - v) <= t) }'
}

# The program's scale on this screen (QT_SCALE_FACTOR, as the test runs it).
ui_scale=${QT_SCALE_FACTOR:-1}
# bar_button N: sets bx,by to the root position of the control bar's Nth
# icon button left of the red Stop capsule (1 Discard, 2 Restart, 3
# Pause/Resume), found in the bar's pixels as the screen shows them: the
# capsule is the rightmost red run, and the buttons before it are 28 points
# wide with 10 between. Past the divider, the eye button of the applications
# to hide stands 150 points left of the capsule.
bx=""
by=""
bar_button() { # N [POINTS: the button's middle so far left of the capsule instead]
    local bar geometry x y found points=${2:-$((24 + ($1 - 1) * 38))}
    bar=$(our_windows_named '^Recording$' | head -n 1)
    [ -n "$bar" ] || fail "no control bar is shown"
    geometry=$(window_geometry "$bar")
    # Columns and rows of Stop-red pixels in the row (the notes below it
    # left out), the capsule's left edge and middle.
    found=$(xwd -silent -id "$bar" |
        convert xwd:- -crop "x$((64 * ui_scale))+0+0" -alpha off -depth 8 txt:- |
        awk -F'[,:() ]+' '
        /^#/ { next }
        $3 >= 224 && $4 <= 112 && $5 <= 112 { red[$1] = 1; rows[$1] = rows[$1] " " $2 }
        $1 > right { right = $1 }
        END {
            x = -1
            for (c = right; c >= 0; c--) if (c in red) { x = c; break }
            if (x < 0) exit 1
            while ((x - 1) in red || (x - 2) in red || (x - 3) in red) x--
            n = split(rows[x + 6], ys, " "); top = 1e9; bottom = -1
            for (i = 1; i <= n; i++) { if (ys[i] < top) top = ys[i]; if (ys[i] > bottom) bottom = ys[i] }
            print x, int((top + bottom) / 2)
        }') || fail "no red Stop capsule in the control bar"
    read -r x y <<<"$found"
    geometry=${geometry#*+}
    bx=$((${geometry%+*} + x - points * ui_scale))
    by=$((${geometry#*+} + y))
}
# bar_middle: sets width and middle to the control panel's width and the x
# of its middle on the root.
width=""
middle=""
bar_middle() {
    local bar geometry
    bar=$(our_windows_named '^Recording$' | head -n 1)
    [ -n "$bar" ] || return 1
    geometry=$(window_geometry "$bar")
    width=${geometry%%x*}
    geometry=${geometry#*+}
    middle=$((${geometry%+*} + width / 2))
}
near() { [ "$1" -ge $(($2 - 1)) ] && [ "$1" -le $(($2 + 1)) ]; }
# Placed under the middle of a region whose middle is at x 420, kept 8 points
# inside the screen.
bar_placed() {
    local screen_width margin=$((8 * ui_scale)) left
    bar_middle || return 1
    screen_width=$(xdotool getdisplaygeometry | cut -d' ' -f1)
    left=$((420 - width / 2))
    [ "$left" -ge "$margin" ] || left=$margin
    [ "$left" -le $((screen_width - margin - width)) ] || left=$((screen_width - margin - width))
    near "$middle" $((left + width / 2))
}
# The control bar and the countdown's circle, their places and their order,
# read at once while the countdown shows: a busy machine may take longer than
# its 9 s for a look at each window in turn. Sets bar_geometry and
# circle_geometry ("WxH+X+Y") and bar_at and circle_at, their places among
# the root's children from the bottom up; true once the circle is seen.
bar_geometry=""
circle_geometry=""
bar_at=""
circle_at=""
countdown_seen() {
    local ours children
    ours=$(our_windows | while read -r w; do printf '0x%x ' "$w"; done)
    children=$(xwininfo -root -children | awk '/^ +0x/' | tac)
    read -r bar_at bar_geometry circle_at circle_geometry < <(awk -v ours="$ours" \
        -v side="$((150 * ui_scale))x$((150 * ui_scale))" '
        BEGIN { n = split(ours, list, " "); for (i = 1; i <= n; i++) mine[list[i]] = 1 }
        {
            if (!($1 in mine)) next
            g = ""
            for (f = 2; f <= NF; f++) if ($f ~ /^[0-9]+x[0-9]+[+-][0-9]+[+-][0-9]+$/) g = $f
            if ($0 ~ /"Recording":/) { bar = NR; bg = g }
            else if (g ~ "^" side "[+-]") { circle = NR; cg = g }
        }
        END { print bar, bg, circle, cg }' <<<"$children")
    [ -n "$circle_geometry" ]
}
# Escape in the countdown of the Nth session, which ends it without a
# recording; where a busy machine let the countdown run out first, the
# recording it began is ended by the record key. RECORDED counts the sessions
# before that recorded.
recorded=0
escape_countdown() { # n
    local n=$1
    xdotool key Escape
    ended() {
        traced_times "recording ended without a recording" $((n - recorded)) ||
            traced_times "recording phase=recording" $((recorded + 1))
    }
    wait_for 30 ended || fail "Escape did not discard"
    if traced_times "recording phase=recording" $((recorded + 1)); then
        recorded=$((recorded + 1))
        record_key
        wait_for 100 traced_times "recording finished" "$recorded" || fail "the recording was not delivered"
    fi
}
sleep_until() { # ms
    local left=$(($1 - $(now_ms)))
    [ "$left" -le 0 ] || sleep "$(awk -v l="$left" 'BEGIN { printf "%.3f", l / 1000 }')"
}
click_at() { # x y
    xdotool mousemove "$1" "$2"
    sleep 0.1
    xdotool click 1
}

# A movie that plays from start to end: every packet decodes.
plays() { # file
    [ -n "$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$1")" ] &&
        [ -z "$(ffmpeg -v error -i "$1" -f null - 2>&1)" ]
}
# One movie in the save folder, named as the program names a recording,
# that plays and lasts at least LEAST seconds, and nothing left hidden in
# the working folder. Sets saved and duration.
expect_one_movie_saved() { # least
    wait_for 100 one_file || fail "no recording saved: $(files)"
    saved=$(files)
    [[ "$(basename "$saved")" =~ ^Vexlin\ Capture\ Recording\ .*\.mp4$ ]] || fail "saved as $(basename "$saved")"
    plays "$saved" || fail "the saved movie does not play: $(ffmpeg -v error -i "$saved" -f null - 2>&1 | head -3)"
    duration=$(duration_of "$saved")
    awk -v d="$duration" -v l="$1" 'BEGIN { exit !(d >= l) }' || fail "the saved movie lasts $duration s, not $1 s"
    local hidden
    hidden=$(find "$recordings" -maxdepth 1 -name '.*')
    [ -z "$hidden" ] || fail "unfinished files are left: $hidden"
}
# A picture that never stands still (moving shapes and noise) at X Y W H;
# it ends by itself after two minutes should a kill miss it while it starts.
busy_picture() {
    timeout -k 5 120 ffplay -loglevel error -noborder -left "$1" -top "$2" -an -f lavfi \
        "testsrc2=s=$3x$4:r=60,noise=alls=40:allf=t" >/dev/null 2>&1 &
    targets+=($!)
}
# Runs this script again in a mount namespace of its own (unprivileged when
# need be), where a small file system can stand in for a full disk; says
# SKIP and passes where none can be made.
in_own_mounts() {
    [ -n "${VEXLIN_OWN_MOUNTS:-}" ] && return 0
    local how=(--mount)
    [ "$(id -u)" = 0 ] || how=(--user --map-root-user --mount)
    if ! unshare "${how[@]}" true 2>/dev/null; then
        echo "SKIP: no mount namespace can be made here"
        exit 0
    fi
    VEXLIN_OWN_MOUNTS=1 exec unshare "${how[@]}" bash "$0" "$case_name" "$probe" "$target_program"
}

# A second start of the program opens its settings ($settings), from which
# Quit comes; a moving picture of noise at (100, 100), 1280 x 800, to record.
settings=""
settings_over_noise() {
    "$app"
    find_settings() {
        settings=$(our_windows_named '^General$' | head -n 1)
        [ -n "$settings" ]
    }
    wait_for 50 find_settings || fail "a second start opened no settings"
    busy_picture 100 100 1280 800
    picture_shown() { [ -n "$(xdotool search --onlyvisible --class ffplay 2>/dev/null)" ]; }
    wait_for 100 picture_shown || fail "the moving picture is not shown"
}

case "$case_name" in
killed)
    # kill -9 while recording: the next start makes a movie of what was
    # written, saves it into the save folder with a toast, and leaves nothing
    # unplayable in the working folder.
    start_app
    record_area 640 400
    record_for 3 60
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    [ -n "$(find "$recordings" -maxdepth 1 -name '.*.mp4.part')" ] ||
        fail "no working movie after the kill: $(ls -A "$recordings")"
    [ -z "$(files)" ] || fail "something was saved before the restart: $(files)"
    mv "$log" "$log.killed"
    start_app
    wait_for 100 traced "recording recovered file=" || fail "the cut-off recording was not recovered"
    # The toast shows for 1.8 s from the recovery: looked for before the
    # movie's checks, which take longer than that on a busy machine.
    toast_shown() { [ -n "$(our_windows)" ]; }
    wait_for 30 toast_shown || fail "no toast says so"
    expect_one_movie_saved 2.0
    working_movie=$(only_in "$recordings" "*.mp4") || fail "no single working movie: $(ls -A "$recordings")"
    plays "$working_movie" || fail "the working movie does not play"
    no_failure_traced
    ;;
killed_saving | crashed_saving)
    # The program dies as a recording with sound is stopped: kill -9, or a
    # crash (SIGSEGV) right after "Saving…", while the movie is written into
    # its final form from a slow disk (every read in the working folder
    # slowed: PRELOAD). The next start delivers the movie whole with its
    # sound, and leaves nothing hidden behind.
    preload=${4:?}
    signal=KILL
    [ "$case_name" = killed_saving ] || signal=SEGV
    ulimit -c 0
    [ -n "${PULSE_SERVER:-}" ] || fail "no sound server of the test's own (with-pulse.sh)"
    setting recordSystemAudio true
    mkdir -p "$recordings"
    start_app env "LD_PRELOAD=$preload" "VEXLIN_SLOW_READS=$(realpath "$recordings")/"
    ( ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=600 -f f32le -ar 48000 -ac 2 - |
        pacat --format=float32le --rate=48000 --channels=2 --raw 2>/dev/null || true ) &
    targets+=($!)
    playing() { pactl list short sink-inputs | grep -q .; }
    wait_for 50 playing || fail "the tone does not play"
    # Noise makes a large movie, slow to write again from a slow disk.
    settings_over_noise
    record_area 1280 800
    record_for 6 120
    record_key
    seen_at 100 "recording phase=finishing(Saving" >/dev/null
    # Once the movie is read back to be written in its final form: every
    # frame taken is on the disk then. (What a busy machine had not yet
    # encoded at a kill goes with the program.)
    read_back() { grep -q "^slow_reads: read .*\.mp4\.part$" "$log"; }
    wait_for 300 read_back || fail "the movie was not read back while saving"
    kill -"$signal" "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    echo "at the $signal: working folder: $(ls -A "$recordings" | tr '\n' ' '); saved: $(files)"
    [ -z "$(files)" ] || fail "saved before the $signal: the program did not die while saving"
    mv "$log" "$log.died"
    start_app
    wait_for 300 one_file || fail "the next start delivered nothing: $(ls -lA --time-style=full-iso "$recordings")"
    expect_one_movie_saved 5.0
    sound=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$saved")
    echo "delivered: $duration s, sound ${sound:-none}"
    awk -v s="${sound:-0}" 'BEGIN { exit !(s >= 5.0) }' || fail "the saved movie's sound lasts ${sound:-no} s"
    ;;
killed_delivering)
    # kill -9 at the moment the finished movie first shows under its own
    # name in the working folder, its working movie gone and its copy not yet
    # in the save folder (PRELOAD ends the program there): the next start
    # delivers it whole, once, and nothing stays hidden.
    preload=${4:?}
    mkdir -p "$recordings"
    start_app env "LD_PRELOAD=$preload" "VEXLIN_WATCHED_FOLDER=$recordings/" VEXLIN_KILL_WHEN_SHOWN=1
    record_area 640 400
    record_for 3 60
    record_key
    wait "$pid" 2>/dev/null || true
    pid=""
    mv "$log" "$log.killed"
    grep -q "^working_folder_watch: killed" "$log.killed" ||
        fail "the program was not killed as its movie was shown: $(tail -n 5 "$log.killed")"
    [ -z "$(files)" ] || fail "something was saved before the kill: $(files)"
    start_app
    wait_for 100 traced "recording recovered file=" ||
        fail "the next start delivered nothing: $(ls -lAi --time-style=full-iso "$recordings")"
    expect_one_movie_saved 2.5
    working_movie=$(only_in "$recordings" "*.mp4") || fail "no single working movie: $(ls -A "$recordings")"
    cmp -s "$working_movie" "$saved" || fail "the saved movie is not the working one"
    no_failure_traced
    ;;
terminated | interrupted)
    # SIGTERM (what the desktop sends at logout) or SIGINT while recording:
    # the recording is stopped and saved into the save folder as Stop saves
    # it, and only then does the program end, with status 0; nothing
    # unfinished stays in the working folder for a next start.
    signal=TERM
    [ "$case_name" = terminated ] || signal=INT
    start_app
    record_area 640 400
    record_for 3 60
    kill -"$signal" "$pid"
    expect_clean_end "SIG$signal" 200
    traced "recording finished" || fail "the recording was not delivered before the end"
    one_file || fail "no single recording saved: $(files)"
    saved=$(files)
    [[ "$(basename "$saved")" =~ ^Vexlin\ Capture\ Recording\ .*\.mp4$ ]] || fail "saved as $(basename "$saved")"
    plays "$saved" || fail "the saved movie does not play"
    duration=$(duration_of "$saved")
    awk -v d="$duration" 'BEGIN { exit !(d >= 2.0) }' || fail "the saved movie lasts $duration s of at least 3 s recorded"
    hidden=$(find "$recordings" -maxdepth 1 -name '.*')
    [ -z "$hidden" ] || fail "unfinished files are left: $hidden"
    ;;
killed_making_gif)
    # kill -9 while a GIF recording's movie is made into a GIF: the next
    # start saves the movie into the save folder, as it does a recording cut
    # off, and leaves nothing half made.
    setting recordingFormat gif
    start_app
    # Noise makes a GIF slow to make: the kill comes while it is made.
    busy_picture 100 100 1280 800
    record_area 1280 800
    record_for 4 80
    record_key
    seen_at 100 "recording phase=finishing(Creating GIF…)" >/dev/null
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    ! traced "recording made file=" || fail "the GIF was made before the kill: $(grep 'recording made' "$log")"
    [ -z "$(files)" ] || fail "something was saved before the restart: $(files)"
    mv "$log" "$log.killed"
    start_app
    wait_for 100 traced "recording recovered file=" || fail "the movie of the GIF was not recovered: $(ls -lA --time-style=full-iso "$recordings")"
    wait_for 100 one_file || fail "no recording saved: $(files)"
    saved=$(files)
    [[ "$(basename "$saved")" =~ ^Vexlin\ Capture\ Recording\ .*\.mp4$ ]] || fail "saved as $(basename "$saved")"
    plays "$saved" || fail "the saved movie does not play"
    duration=$(duration_of "$saved")
    awk -v d="$duration" 'BEGIN { exit !(d >= 4.0) }' || fail "the saved movie lasts $duration s of 5 s recorded"
    [ -z "$(find "$recordings" -mindepth 1 -maxdepth 1 \( -name '*.gif' -o -name '.*' \))" ] ||
        fail "unfinished files are left: $(ls -A "$recordings")"
    no_failure_traced
    ;;
quit_making_gif)
    # Quit from the video editor while it makes a GIF of a recording: the
    # program ends without finishing it, leaves no GIF behind, and a new
    # start at once has every hot key.
    setting openEditor true
    start_app
    # Noise makes a GIF slow to make: Quit comes while it is made.
    read -r screen_w screen_h < <(xdotool getdisplaygeometry)
    busy_picture 100 100 $((screen_w - 200)) $((screen_h - 200))
    picture_shown() { [ -n "$(xdotool search --onlyvisible --class ffplay 2>/dev/null)" ]; }
    wait_for 100 picture_shown || fail "the moving picture is not shown"
    record_whole_display
    record_for 4 80
    record_key
    wait_for 100 traced "recording finished" || fail "the recording was not delivered"
    video=""
    find_video() {
        video=$(our_windows_named '^Vexlin Capture Recording ' | head -n 1)
        [ -n "$video" ]
    }
    wait_for 50 find_video || fail "no video editor opened"
    geometry=$(window_geometry "$video")
    size=${geometry%%+*}
    at=${geometry#*+}
    right=$((${at%+*} + ${size%x*}))
    bar=$((${at#*+} + ${size#*x} - 30 * ui_scale))
    # GIF, then Save, at the right end of the editor's bar.
    click_at $((right - 262 * ui_scale)) "$bar"
    click_at $((right - 55 * ui_scale)) "$bar"
    # The GIF is written into a file without a name until it is whole.
    making() { find "/proc/$pid/fd" -lname "$recordings/#*" 2>/dev/null | grep -q .; }
    wait_for 100 making || fail "no GIF is being made"
    activate_video() { xdotool windowactivate "$video" 2>/dev/null; [ "$(xdotool getactivewindow)" = "$video" ]; }
    wait_for 30 activate_video || fail "the video editor is not active"
    xdotool key ctrl+q
    wait_for 50 no_window_shown || fail "windows stay after Quit: $(our_windows)"
    quitting=$pid
    targets+=("$quitting")
    pid=""
    mv "$log" "$log.quit"
    start_app
    grep -qx "coordinator: hotkeys conflicts=" "$log" ||
        fail "the new start lacks hot keys: $(grep 'hotkeys' "$log")"
    ended() { ! kill -0 "$quitting" 2>/dev/null; }
    wait_for 100 ended || fail "the program that quit goes on"
    [ -z "$(find "$recordings" -mindepth 1 -maxdepth 1 \( -name '*.gif' -o -name '.*' \))" ] ||
        fail "the GIF or unfinished files are left: $(ls -A "$recordings")"
    [ -z "$(find "$shots" -name '*.gif')" ] || fail "a GIF was saved: $(files)"
    no_failure_traced
    ;;
quit_making_recording_gif)
    # Quit from the settings while a GIF recording's movie is made into a
    # GIF: the program ends without finishing it and leaves no GIF behind;
    # the next start saves the movie into the save folder instead.
    setting recordingFormat gif
    start_app
    settings_over_noise
    record_area 1280 800
    record_for 4 80
    record_key
    seen_at 100 "recording phase=finishing(Creating GIF…)" >/dev/null
    # The GIF is written into a file without a name until it is whole.
    making() { find "/proc/$pid/fd" -lname "$recordings/#*" 2>/dev/null | grep -q .; }
    wait_for 100 making || fail "no GIF is being made"
    activate_settings() { xdotool windowactivate "$settings" 2>/dev/null; [ "$(xdotool getactivewindow)" = "$settings" ]; }
    wait_for 30 activate_settings || fail "the settings are not active"
    xdotool key ctrl+q
    wait "$pid" 2>/dev/null || true
    pid=""
    ! traced "recording made file=" || fail "the GIF was made before Quit: $(grep 'recording made' "$log")"
    [ -z "$(find "$recordings" -maxdepth 1 -name '*.gif')" ] ||
        fail "a GIF is left: $(ls -A "$recordings")"
    [ -z "$(files)" ] || fail "something was saved before the restart: $(files)"
    mv "$log" "$log.quit"
    start_app
    wait_for 100 traced "recording recovered file=" || fail "the movie of the GIF was not recovered"
    wait_for 100 one_file || fail "no recording saved: $(files)"
    saved=$(files)
    [[ "$(basename "$saved")" =~ ^Vexlin\ Capture\ Recording\ .*\.mp4$ ]] || fail "saved as $(basename "$saved")"
    plays "$saved" || fail "the saved movie does not play"
    [ -z "$(find "$recordings" -mindepth 1 -maxdepth 1 \( -name '*.gif' -o -name '.*' \))" ] ||
        fail "unfinished files are left: $(ls -A "$recordings")"
    no_failure_traced
    ;;
quit_saving | quit_recovering)
    # The program quits while a movie is finished: Ctrl+Q (from the
    # settings) as a 6 s recording is saved (quit_saving), or SIGTERM as the
    # start recovers a long recording cut off 10 minutes before
    # (quit_recovering). Every read in the working folder is slowed as by a
    # slow disk and the exit lingers after main() (PRELOAD, which also names
    # quit_watch.c and working_folder_watch.c). The quit is made while the
    # movie is written once more, and gives that up: nothing is moved into
    # place in the working folder after it. The program ends with status 0,
    # no thread of the recording left when main() returned; the next start
    # delivers the movie, and nothing is left hidden in the working folder.
    preload=${4:?}
    mkdir -p "$recordings"
    slowed=(env "LD_PRELOAD=$preload" "VEXLIN_SLOW_READS=$(realpath "$recordings")/"
        "VEXLIN_WATCHED_FOLDER=$recordings/")
    writing_again() { find "/proc/$pid/fd" -lname "$(realpath "$recordings")/.*.remux" 2>/dev/null | grep -q .; }
    if [ "$case_name" = quit_recovering ]; then
        # 40 s of a busy 720p picture, written as a recording writes it:
        # fragmented, a fragment a second, its end cut off.
        cut="$recordings/.cut-off.mp4.part"
        ffmpeg -v error -f lavfi -i "testsrc2=s=1280x720:r=30,noise=alls=30:allf=t" -t 40 \
            -c:v libx264 -preset ultrafast -g 30 -movflags +frag_keyframe+empty_moov+default_base_moof \
            -f mp4 "$work/whole.mp4"
        head -c $(($(stat -c %s "$work/whole.mp4") - 5000)) "$work/whole.mp4" >"$cut"
        touch -d '10 minutes ago' "$cut"
        start_app "${slowed[@]}"
        # While it reads the movie's fragments, before it writes anything.
        reading() { find "/proc/$pid/fd" -lname "$(realpath "$cut")" 2>/dev/null | grep -q .; }
        wait_for 300 reading || fail "the cut-off recording is not being recovered"
        kill -TERM "$pid"
        ending="SIGTERM during the recovery"
    else
        start_app "${slowed[@]}"
        # Noise makes a large movie, slow to write again from a slow disk.
        settings_over_noise
        record_area 1280 800
        record_for 6 120
        # The settings hold the keyboard, so that Ctrl+Q follows the stop at once.
        activate_settings() { xdotool windowactivate "$settings" 2>/dev/null; [ "$(xdotool getactivewindow)" = "$settings" ]; }
        wait_for 30 activate_settings || fail "the settings are not active"
        record_key
        seen_at 100 "recording phase=finishing(Saving…)" >/dev/null
        wait_for 300 writing_again || fail "the movie is not being written once more"
        xdotool key ctrl+q
        ending="Ctrl+Q while Saving…"
    fi
    log_of_quit="$log.quit"
    expect_clean_end "$ending" 300
    mv "$log" "$log_of_quit"
    left=$(sed -n 's/.*slow_exit: threads left: //p' "$log_of_quit")
    ! grep -qE '(^|,)Vexlin\.(recording-writer|screen-frames)(,|$)' <<<"$left" ||
        fail "threads of the recording ran on after main() returned: $left"
    # Once Quit is called (quit_watch.c) the copy is given up: nothing is
    # moved into place, and no read begins but what one read or two under
    # way finish (a whole pass reads the movie again, from the slow disk).
    quit_at=$(sed -n 's/^quit_watch: exit at=\([0-9]*\)$/\1/p' "$log_of_quit" | head -n 1)
    [ -n "$quit_at" ] || fail "$ending did not reach Quit"
    after_quit() { # what
        awk -v quit="$quit_at" -v what="$1" '
            $0 ~ "^working_folder_watch: " what " at=" {
                at = $0; sub(/.* at=/, "", at); sub(/ .*/, "", at)
                if (at + 0 > quit + 0) print "  " $0 " (" (at - quit) / 1000 " ms after)"
            }' "$log_of_quit"
    }
    late=$(after_quit rename)
    [ -z "$late" ] || fail "the movie was written once more after the quit:"$'\n'"$late"
    reads=$(after_quit read | wc -l)
    [ "$reads" -le 2 ] || fail "$reads reads of the working folder began after the quit"
    [ -z "$(files)" ] || fail "saved before the end: $(files)"
    start_app
    wait_for 300 traced "recording recovered file=" ||
        fail "the next start delivered nothing: $(ls -lA --time-style=full-iso "$recordings")"
    least=5.0
    [ "$case_name" = quit_saving ] || least=35.0
    expect_one_movie_saved "$least"
    ;;
quit_preparing)
    # Ctrl+Q in the editor just after a recording's area was picked, while
    # the editor's strip of recent captures reads 40 4K pictures from a slow
    # disk (every read in the save folder slowed, the exit lingering after
    # main(): PRELOAD, which also names quit_watch.c). The recording's
    # preparation (its sound devices, both asked for, and its hidden working
    # movie) begins as the area is picked; once Quit is called it begins no
    # connection to the sound server and opens no movie, however long the
    # quit then waits for the strip: a connection whose making was under way
    # at the quit (quit_watch.c) may end a moment after it. The program ends
    # with status 0, no thread of the recording left when main() returned,
    # nothing left in the working folder.
    preload=${4:?}
    [ -n "${PULSE_SERVER:-}" ] || fail "no sound server of the test's own (with-pulse.sh)"
    setting openEditor true
    setting recordSystemAudio true
    setting recordMicrophone true
    # JPEGs: they are read through read(), which the slow disk slows (a PNG's
    # thumbnail is read from a mapping of the file).
    ffmpeg -v error -f lavfi -i "testsrc2=s=3840x2160" -frames:v 1 -q:v 3 "$work/picture.jpg"
    for i in $(seq 1 40); do
        cp "$work/picture.jpg" "$shots/Vexlin Capture $i.jpg"
        touch -d "$((41 - i)) minutes ago" "$shots/Vexlin Capture $i.jpg"
    done
    start_app env "LD_PRELOAD=$preload" "VEXLIN_SLOW_READS=$(realpath "$shots")/"
    # An area capture opens its editor, whose strip begins to read.
    xdotool key shift+alt+super+4
    wait_for_overlay
    drag 1000 200 1700 700
    editor=""
    find_editor() {
        editor=$(our_windows_named '^Vexlin Capture\*?$' | head -n 1)
        [ -n "$editor" ]
    }
    wait_for 100 find_editor || fail "the capture opened no editor"
    # Told by the slow disk itself: a picture read in one go is open for a
    # moment only, which a look at the program's files may miss.
    reading_strip() { grep -q "^slow_reads: read $(realpath "$shots")/.*\.jpg$" "$log"; }
    wait_for 100 reading_strip || fail "the strip of recent captures reads no picture"
    editor_has_keys() { [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$editor" ]; }
    wait_for 30 editor_has_keys || fail "the editor does not have the keyboard"
    record_key
    wait_for_picker
    drag 100 100 740 500
    # The overlay gives the keyboard back to the editor as it closes, with
    # the session made: the menu's Ctrl+Q works there.
    wait_for 30 editor_has_keys || fail "the editor did not get the keyboard back"
    xdotool key ctrl+q
    expect_clean_end "Ctrl+Q as the recording was prepared" 300
    traced "recording phase=setup" || fail "no recording was being prepared"
    quit_at=$(sed -n 's/^quit_watch: exit at=\([0-9]*\)$/\1/p' "$log" | head -n 1)
    [ -n "$quit_at" ] || fail "Ctrl+Q did not reach Quit"
    late=$(awk -v quit="$quit_at" '
        function field(name,   value) {
            value = $0; sub(".* " name "=", "", value); sub(/ .*/, "", value)
            return value + 0
        }
        /^quit_watch: movie open at=/ && field("at") > quit {
            print "  a movie", (field("at") - quit) / 1000, "ms after"
        }
        /^quit_watch: sound connect at=/ && field("at") > quit && field("begun") == 0 {
            print "  a sound connection of no known beginning", (field("at") - quit) / 1000, "ms after"
        }
        /^quit_watch: sound connect at=/ && field("at") > quit && field("begun") > quit {
            print "  a sound connection begun", (field("begun") - quit) / 1000, "ms after"
        }' "$log")
    [ -z "$late" ] || fail "the recording's preparation went on after Quit:"$'\n'"$late"
    left=$(sed -n 's/.*slow_exit: threads left: //p' "$log")
    ! grep -qE '(^|,)Vexlin\.' <<<"$left" || fail "threads of the program ran on after main() returned: $left"
    leftover=$(find "$recordings" -mindepth 1 -maxdepth 1 2>/dev/null || true)
    [ -z "$leftover" ] || fail "left in the working folder: $leftover"
    echo "passed"
    exit 0
    ;;
killed_unsaved)
    # kill -9 while recording, and the save folder gone for a file by the
    # next start: the movie made of what was written cannot be saved, and an
    # alert that stays until answered says why and where the movie is kept,
    # instead of a passing note that it was saved.
    start_app
    record_area 640 400
    record_for 3 60
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    rmdir "$shots"
    echo taken >"$shots"
    mv "$log" "$log.killed"
    start_app
    wait_for 100 traced "recording recovered file=" || fail "the cut-off recording was not recovered"
    wait_for 30 traced "recording alert title=" || fail "no alert says it was not saved"
    alert=$(grep -F "recording alert title=" "$log" | head -n 1)
    alerted=$(seen_at 50 "recording alert title=")
    grep -qF 'title="A recording that was cut off couldn’t be copied into the save folder"' <<<"$alert" ||
        fail "the alert: $alert"
    grep -qF "“$shots”" <<<"$alert" || fail "the alert names no cause: $alert"
    kept=$(sed -n 's/.*The movie is kept in “\(.*\)”\..*/\1/p' <<<"$alert")
    [ -n "$kept" ] && [[ "$kept" == "$recordings"/*.mp4 ]] || fail "the alert names no movie: $alert"
    plays "$kept" || fail "the movie it names does not play"
    box=""
    alert_shown() {
        box=$(our_windows | head -n 1)
        [ -n "$box" ]
    }
    wait_for 50 alert_shown || fail "no alert is shown"
    # It stays, past the time a note would have gone (1.8 s).
    sleep_until $((alerted + 2500))
    alert_shown || fail "the alert went by itself"
    [ -z "${VEXLIN_PICTURES:-}" ] ||
        import -window "$box" "$VEXLIN_PICTURES/recovered-unsaved-scale$ui_scale.png"
    alert_active() { [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$box" ]; }
    wait_for 50 alert_active || fail "the alert is not the active window"
    xdotool key Return
    wait_for 30 no_window_shown || fail "windows stay after the alert's OK: $(our_windows)"
    [ "$(cat "$shots")" = taken ] || fail "the file in the save folder's place was changed"
    [ -z "$(find "$recordings" -maxdepth 1 -name '.*')" ] || fail "unfinished files are left: $(ls -A "$recordings")"
    no_failure_traced
    ;;
full_working_folder)
    # The working folder on a small file system that fills while recording:
    # the session stops by itself with an alert naming the folder and the
    # cause, and what was written is delivered as a playable movie.
    in_own_mounts
    mkdir -p "$recordings"
    mount -t tmpfs -o size=1m tmpfs "$recordings" || { echo "SKIP: tmpfs cannot be mounted"; exit 0; }
    setting recordingQuality high
    setting recordingFPS 60
    start_app
    busy_picture 100 100 640 400
    record_area 640 400
    record_key
    seen_at 100 "recording elapsed=0:00" >/dev/null
    wait_for 300 traced "recording alert title=" || fail "no alert while recording: $(df -k "$recordings" | tail -n 1)"
    alert=$(grep -F "recording alert title=" "$log" | head -n 1)
    grep -qF "No space left on device" <<<"$alert" || fail "the alert names no cause: $alert"
    grep -qF "$recordings" <<<"$alert" || fail "the alert names no folder: $alert"
    grep -qF "What was recorded until then is kept" <<<"$alert" || fail "the alert keeps nothing: $alert"
    traced "recording made file=" || fail "nothing was delivered"
    ! traced "recording-stop" || fail "the recording was stopped by hand"
    wait_for 100 one_file || fail "no recording saved: $(files)"
    saved=$(files)
    plays "$saved" || fail "the kept movie does not play"
    duration=$(duration_of "$saved")
    awk -v d="$duration" 'BEGIN { exit !(d >= 1.0) }' || fail "the kept movie lasts $duration s"
    [ -z "$(find "$recordings" -maxdepth 1 -name '.*')" ] || fail "unfinished files are left: $(ls -A "$recordings")"
    ;;
countdown_short_region)
    # A region lower than the countdown's circle: the circle reaches down to
    # the bar under the region, and the bar stays on top of it, its seconds
    # and its Cancel in sight.
    setting recordingCountdown 9
    start_app
    record_area 480 40
    record_key
    seen_at 100 "recording phase=countdown(9)" >/dev/null
    wait_for 30 countdown_seen || fail "no countdown is shown beside the bar: $bar_geometry"
    [ -n "$bar_geometry" ] || fail "no control bar is shown"
    # They overlap, so their order on the screen decides what shows.
    bar_top=${bar_geometry##*+}
    circle_bottom=$((${circle_geometry##*+} + 150 * ui_scale))
    [ "$circle_bottom" -gt "$bar_top" ] || fail "the countdown ($circle_geometry) misses the bar ($bar_geometry)"
    # The circle is mapped over the bar and the bar raised over it a moment
    # later, a moment a busy machine draws out (seen at the circle's first
    # look in 2 of 2 runs beside busy loops): the bar is waited for on top.
    bar_over_circle() { countdown_seen && [ -n "$bar_at" ] && [ "$bar_at" -gt "$circle_at" ]; }
    wait_for 30 bar_over_circle || fail "the countdown ($circle_at) covers the control bar ($bar_at)"
    escape_countdown 1
    ;;
countdown_at_corners)
    # A region in a corner of the screen: the countdown, centred on the region
    # as far as it can be, stands whole on the screen, its number in sight,
    # in the top-left corner and in the bottom-right one.
    setting recordingCountdown 9
    start_app
    read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
    side=$((150 * ui_scale))
    n=0
    for corner in "0 0 80 80" "$((screen_w - 81)) $((screen_h - 81)) $((screen_w - 1)) $((screen_h - 1))"; do
        n=$((n + 1))
        record_key
        wait_for_picker
        # shellcheck disable=SC2086 # the corner is four numbers
        drag $corner
        wait_for 100 traced_times "recording phase=setup" "$n" || fail "no session in setup for $corner"
        record_key
        wait_for 100 traced_times "recording phase=countdown(9)" "$n" || fail "no countdown for $corner"
        wait_for 30 countdown_seen || fail "no countdown is shown for the region $corner"
        read -r _ x y <<<"$(tr 'x+' '  ' <<<"$circle_geometry" | awk '{print $1, $3, $4}')"
        [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + side)) -le "$screen_w" ] &&
            [ $((y + side)) -le "$screen_h" ] ||
            fail "the countdown of the region $corner runs off the ${screen_w}x${screen_h} screen: $circle_geometry"
        escape_countdown "$n"
        gone() { ! countdown_seen; }
        wait_for 30 gone || fail "the countdown stays after Escape"
    done
    ;;
hidden_apps_whole_screen)
    # The whole screen recorded (a click on the desktop in window mode) puts
    # the control bar at the bottom of the screen: the list of applications to
    # hide, opened from its eye button while recording, opens above the bar,
    # whole on the screen, and Escape closes it.
    start_app
    read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
    record_whole_display
    record_key
    seen_at 100 "recording elapsed=0:00" >/dev/null
    bar=$(our_windows_named '^Recording$' | head -n 1)
    bar_top=$(window_geometry "$bar")
    bar_top=${bar_top##*+}
    before=$(our_windows | sort)
    bar_button 1 150
    click_at "$bx" "$by"
    list=""
    geometry=""
    # A new window of ours that stays: one that comes and goes meanwhile (the
    # button's tooltip) is not the list.
    list_shown() {
        local w
        for w in $(comm -13 <(echo "$before") <(our_windows | sort)); do
            xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP && continue
            geometry=$(window_geometry "$w" 2>/dev/null) || continue
            [[ "$geometry" =~ ^[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+$ ]] || continue
            list=$w
            return 0
        done
        return 1
    }
    wait_for 30 list_shown || fail "the eye button opened no list"
    read -r w h x y <<<"$(tr 'x+' '  ' <<<"$geometry")"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$screen_w" ] && [ $((y + h)) -le "$screen_h" ] ||
        fail "the list runs off the ${screen_w}x${screen_h} screen: ${w}x${h}+${x}+${y}"
    [ $((y + h)) -le "$by" ] || fail "the list (${w}x${h}+${x}+${y}) is not above the eye button at $by"
    [ "$y" -lt "$bar_top" ] || fail "the list (${w}x${h}+${x}+${y}) is inside the bar at $bar_top"
    xdotool key Escape
    list_gone() { [ -z "$(comm -13 <(echo "$before") <(our_windows | sort))" ]; }
    wait_for 30 list_gone || fail "Escape did not close the list"
    record_key
    wait_for 100 one_file || fail "no recording saved: $(files)"
    ;;
gif_folder_full)
    # A GIF recording whose working folder holds the movie but has no room
    # for its GIF: the movie is delivered instead of nothing, and the alert
    # says why there is no GIF and where the movie is.
    in_own_mounts
    mkdir -p "$recordings"
    mount -t tmpfs -o size=1m tmpfs "$recordings" || { echo "SKIP: tmpfs cannot be mounted"; exit 0; }
    setting recordingFormat gif
    start_app
    # Pictures that move without noise: a small movie, a GIF far larger.
    timeout -k 5 120 ffplay -loglevel error -noborder -left 100 -top 100 -an -f lavfi \
        "testsrc2=s=640x400:r=30" >/dev/null 2>&1 &
    targets+=($!)
    picture_shown() { [ -n "$(xdotool search --onlyvisible --class ffplay 2>/dev/null)" ]; }
    wait_for 100 picture_shown || fail "the moving picture is not shown"
    record_area 640 400
    record_for 2 60
    began=$(seen_at 10 "recording elapsed=0:00")
    record_key
    stopped=$(seen_at 50 "recording phase=finishing(Saving")
    wait_for 300 traced "recording alert title=" || fail "no alert: $(df -k "$recordings" | tail -n 1)"
    alert=$(grep -F "recording alert title=" "$log" | head -n 1)
    grep -qF 'title="The GIF could not be made"' <<<"$alert" || fail "the alert: $alert"
    grep -qF "No space left on device" <<<"$alert" || fail "the alert names no cause: $alert"
    kept=$(sed -n 's/.*kept as a movie: “\(.*\)”\..*/\1/p' <<<"$alert")
    [ -n "$kept" ] && [[ "$kept" == "$recordings"/*.mp4 ]] || fail "the alert names no movie: $alert"
    plays "$kept" || fail "the movie it names does not play"
    wait_for 100 one_file || fail "no recording saved: $(files)"
    saved=$(files)
    [[ "$(basename "$saved")" =~ ^Vexlin\ Capture\ Recording\ .*\.mp4$ ]] || fail "saved as $(basename "$saved")"
    plays "$saved" || fail "the saved movie does not play"
    # As long as the program recorded: a busy machine may handle the stop late.
    duration=$(duration_of "$saved")
    recorded=$(awk -v ms=$((stopped - began)) 'BEGIN { printf "%.3f", ms / 1000 }')
    within "$duration" "$recorded" 0.5 || fail "the saved movie lasts $duration s of $recorded s recorded"
    [ -z "$(find "$recordings" -mindepth 1 -maxdepth 1 \( -name '*.gif' -o -name '.*' \))" ] ||
        fail "unfinished files are left: $(ls -A "$recordings")"
    no_failure_traced
    ;;
sound_server_stops)
    # The sound server goes away while recording: the recording goes on
    # without sound, the bar says so, and the movie keeps its sound track,
    # silent from there, as long as its pictures.
    setting recordSystemAudio true
    start_app
    # (Cut off with the sound server, on purpose.)
    ( ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=20 -f f32le -ar 48000 -ac 2 - |
        pacat --format=float32le --rate=48000 --channels=2 --raw 2>/dev/null || true ) &
    targets+=($!)
    record_area 640 400
    record_for 1 30
    began=$(seen_at 10 "recording elapsed=0:00")
    kill -TERM "${VEXLIN_PULSE_PID:?}"
    wait_for 50 traced 'recording sound-note="Sound is no longer recorded: ' ||
        fail "no note of the lost sound: $(grep 'sound-note\|alert' "$log")"
    wait_recorded 3 40
    ! traced "recording alert" || fail "the recording was stopped: $(grep 'recording alert' "$log")"
    record_key
    stopped=$(seen_at 50 "recording phase=finishing(Saving")
    wait_for 100 one_file || fail "no recording saved: $(files)"
    saved=$(files)
    plays "$saved" || fail "the movie does not play"
    video=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 "$saved")
    sound=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$saved")
    # As long as the program recorded, from the stream's start to the stop
    # it handled (a busy machine may notice the lost server and the key late).
    recorded=$(awk -v ms=$((stopped - began)) 'BEGIN { printf "%.3f", ms / 1000 }')
    awk -v v="$video" 'BEGIN { exit !(v >= 3.0) }' && within "$video" "$recorded" 0.3 ||
        fail "the movie lasts $video s of $recorded s recorded"
    within "$sound" "$video" 0.05 || fail "the sound lasts $sound s, the pictures $video s"
    no_failure_traced
    ;;
save_folder_full)
    # A save folder without room for the movie: the alert says what failed
    # and where the movie is, and it plays there.
    in_own_mounts
    mount -t tmpfs -o size=64k tmpfs "$shots" || { echo "SKIP: tmpfs cannot be mounted"; exit 0; }
    start_app
    busy_picture 100 100 640 400
    record_area 640 400
    record_for 2 60
    record_key
    wait_for 100 traced "alert The recording couldn’t be copied into the save folder" ||
        fail "no alert of the save folder: $(grep -F alert "$log")"
    alert=$(grep -F "alert The recording couldn’t be copied" "$log" | head -n 1)
    grep -qF "enough space" <<<"$alert" || fail "the alert names no cause: $alert"
    kept=$(sed -n 's/.*The movie is kept in “\(.*\)”\..*/\1/p' <<<"$alert")
    [ -n "$kept" ] && [[ "$kept" == "$recordings"/* ]] || fail "the alert names no movie: $alert"
    plays "$kept" || fail "the movie it names does not play"
    ;;
no_sound_server)
    # Both sound toggles on and no sound server: a movie without sound, and
    # the control bar says why.
    export PULSE_SERVER=unix:/nonexistent/vexlin-native
    setting recordSystemAudio true
    setting recordMicrophone true
    start_app
    record_area 640 400
    record_key
    seen_at 100 "recording elapsed=0:00" >/dev/null
    wait_for 30 traced 'recording sound-note="Recording without sound: no sound server is running' ||
        fail "no note of the missing sound: $(grep 'sound-note' "$log")"
    bar=$(our_windows_named '^Recording$' | head -n 1)
    [ -n "$bar" ] || fail "no control bar is shown"
    xwd -silent -id "$bar" | convert xwd:- -resize 200% -colorspace Gray -negate "$work/bar.png"
    said=$(OMP_THREAD_LIMIT=1 tesseract "$work/bar.png" - 2>/dev/null | tr '\n' ' ')
    grep -qi "without sound" <<<"$said" || fail "the bar says: $said"
    sleep 1
    record_key
    wait_for 100 one_file || fail "no recording saved: $(files)"
    streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$(files)" | tr '\n' ' ')
    [ "$streams" = "video " ] || fail "the movie's tracks: $streams"
    plays "$(files)" || fail "the movie does not play"
    wait_for 20 no_window_shown || fail "the bar and its note are still shown"
    no_failure_traced
    ;;
sound_tone)
    # 30 s of the whole display at 60 fps with a tone on the system's output
    # (a sound server of the test's own): the sound track has no gap longer
    # than 20 ms and ends with the pictures, however many frames the machine
    # could encode.
    setting recordSystemAudio true
    setting recordingFPS 60
    start_app
    # Until the test ends, however long a busy machine takes to come to the
    # recording; a second of it waits in the sound server, so that a player
    # held up by the machine leaves no gap in what the output plays.
    ( ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=600 -f f32le -ar 48000 -ac 2 - |
        pacat --format=float32le --rate=48000 --channels=2 --raw --latency-msec=1000 2>/dev/null ||
        true ) &
    targets+=($!)
    playing() { pactl list short sink-inputs | grep -q .; }
    wait_for 50 playing || fail "the tone does not play"
    record_whole_display
    # Shown once the display is picked: a player takes the keyboard's focus.
    busy_picture 320 180 1280 720
    # A few seconds to look at the bar, as a user does: the sound is already
    # being taken then.
    sleep 3
    record_key
    phase_began=$(seen_at 100 "recording phase=recording")
    began=$(seen_at 100 "recording elapsed=0:00")
    sleep_until $((began + 30000))
    record_key
    stopped=$(seen_at 50 "recording phase=finishing(Saving")
    wait_for 300 one_file || fail "no recording saved: $(files)"
    saved=$(files)
    stream_length() { # v|a
        ffprobe -v error -select_streams "$1:0" -show_entries stream=duration -of csv=p=0 "$saved"
    }
    video=$(stream_length v)
    sound=$(stream_length a)
    frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$saved")
    echo "pictures: $video s, $frames frames; sound: $sound s"
    # As long as the program recorded: a busy machine may handle the stop
    # late. The stream starts after the phase shows recording and before its
    # first "0:00", which a busy machine traced over a second apart.
    recorded=$(awk -v ms=$((stopped - began)) 'BEGIN { printf "%.3f", ms / 1000 }')
    at_most=$(awk -v ms=$((stopped - phase_began)) 'BEGIN { printf "%.3f", ms / 1000 }')
    awk -v v="$video" -v least="$recorded" -v most="$at_most" \
        'BEGIN { exit !(v >= least - 1.0 && v <= most + 1.0) }' ||
        fail "the movie lasts $video s of $recorded to $at_most s recorded"
    within "$sound" "$video" 0.05 || fail "the sound lasts $sound s, the pictures $video s"
    # A sound server's output starts handing its sound to a new reader up to
    # a second or two late (a null sink that played with a long latency); the
    # recording opened it while it was set up, so the track is whole from its
    # start, but for the encoder's first frame of sound (21 ms) and one piece
    # of the server's (20 ms). The encoder fills its last frame of sound with
    # silence past the track's end, up to 21 ms that a decoder hands out
    # too: only the track's own length is listened to.
    heard=$(ffmpeg -v error -i "$saved" -map 0:a:0 -ac 1 -f f32le - | python3 -c '
import sys, array
samples = array.array("f", sys.stdin.buffer.read())
del samples[round(float(sys.argv[1]) * 48000):]
start = next((i for i, v in enumerate(samples) if abs(v) >= 0.02), len(samples))
quiet, gaps = 0, []
for i in range(start, len(samples)):
    if abs(samples[i]) < 0.02:
        quiet += 1
        continue
    if quiet > 960:
        gaps.append("%.3f s for %d ms" % ((i - quiet) / 48000, quiet * 1000 // 48000))
    quiet = 0
if quiet > 960:
    gaps.append("%.3f s for %d ms at the end" % ((len(samples) - quiet) / 48000, quiet * 1000 // 48000))
print("%.3f|%s" % (start / 48000, "; ".join(gaps)))' "$sound")
    echo "the sound starts at ${heard%%|*} s"
    awk -v s="${heard%%|*}" 'BEGIN { exit !(s <= 0.05) }' || fail "the sound starts only at ${heard%%|*} s"
    [ -z "${heard#*|}" ] || fail "silent gaps in the sound: ${heard#*|}"
    no_failure_traced
    ;;
countdown)
    setting recordingCountdown 3
    start_app
    record_area 320 200
    record_key
    started=$(seen_at 100 "recording phase=countdown(3)")
    record_key # during the countdown: nothing
    wait_for 50 traced "recording-ignored phase=countdown" || fail "the record key was not ignored"
    seen_at 100 "recording phase=countdown(2)" >/dev/null
    seen_at 100 "recording phase=countdown(1)" >/dev/null
    recording=$(seen_at 100 "recording phase=recording")
    elapsed=$((recording - started))
    # Never before the 3 s are over (the program's own times). How soon
    # after them depends on the recorder's start, which a busy machine slows:
    # not a thing to test by the clock.
    [ "$elapsed" -ge 2700 ] || fail "recording began ${elapsed} ms after the countdown began"
    phases=$(grep -o "recording phase=[^ ]*" "$log" | head -5 | tr '\n' ' ')
    [ "$phases" = "recording phase=setup recording phase=countdown(3) recording phase=countdown(2) recording phase=countdown(1) recording phase=recording " ] ||
        fail "phases: $phases"
    sleep 1
    record_key
    wait_for 100 one_file || fail "no recording saved: $(files)"
    no_failure_traced
    ;;
stop_by_hotkey)
    start_app
    record_area 640 400
    record_key
    began=$(seen_at 100 "recording elapsed=0:00")
    sleep_until $((began + 2000))
    record_key
    stopped=$(seen_at 50 "recording phase=finishing(Saving")
    wait_for 100 one_file || fail "no recording saved: $(files)"
    saved=$(files)
    [[ "$(basename "$saved")" =~ ^Vexlin\ Capture\ Recording\ .*\.mp4$ ]] || fail "saved as $(basename "$saved")"
    # As long as the program recorded: from the stream's start to the stop it
    # handled, which a busy machine may handle later than the key was sent.
    duration=$(duration_of "$saved")
    recorded=$(awk -v ms=$((stopped - began)) 'BEGIN { printf "%.3f", ms / 1000 }')
    within "$duration" "$recorded" 0.3 || fail "the movie lasts $duration s of $recorded s recorded"
    size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$saved")
    [ "$size" = 640x400 ] || fail "the movie is $size"
    only_in "$recordings" "*.mp4" >/dev/null || fail "no single working movie: $(ls "$recordings")"
    wait_for 20 no_window_shown || fail "a window of ours is still shown"
    no_failure_traced
    ;;
gif)
    setting recordingFormat gif
    setting gifFPS 12
    setting gifMaxWidth 320
    start_app
    record_area 480 270
    record_key
    # The movie begins as the recording does; the time shows from a moment
    # later, a busy machine's second or two later.
    started=$(seen_at 100 "recording phase=recording")
    began=$(seen_at 100 "recording elapsed=0:00")
    sleep_until $((began + 2000))
    record_key
    ended=$(seen_at 100 "recording phase=finishing(Creating GIF")
    wait_for 200 one_file || fail "no GIF saved: $(files)"
    gif=$(only_in "$recordings" "*.gif") || fail "no single GIF in Recordings: $(ls "$recordings")"
    [ -z "$(find "$recordings" -name '*.mp4')" ] || fail "the movie was left: $(ls "$recordings")"
    [ "$(identify -format '%Wx%H\n' "$gif" | sort -u)" = 320x180 ] || fail "GIF canvas: $(identify -format '%Wx%H ' "$gif" | head -c 200)"
    # 12 frames a second on the GIF's clock of hundredths: 8 or 9 each, the
    # last what is left of the movie, never under the 2 viewers keep.
    last_delay=$(identify -format '%T\n' "$gif" | tail -n 1)
    [ -z "$(identify -format '%T\n' "$gif" | sed '$d' | grep -vx '[89]')" ] &&
        [ "$last_delay" -ge 2 ] && [ "$last_delay" -le 9 ] ||
        fail "delays: $(identify -format '%T ' "$gif" | head -c 200)"
    frames=$(identify -format '.' "$gif" | wc -c)
    # At least the 2 s from the stream's start; at most what the program
    # recorded, which a busy machine may make longer by handling the stop late.
    most=$(((ended - started) * 12 / 1000 + 2))
    [ "$frames" -ge 20 ] && [ "$frames" -le "$most" ] ||
        fail "$frames frames for $((ended - started)) ms recorded"
    no_failure_traced
    ;;
click_highlights)
    # Left clicks inside the recorded area while it records: the pulses are
    # on screen, so the movie has them.
    setting recordHighlightClicks true
    start_app
    record_area 640 400
    record_key
    seen_at 100 "recording elapsed=0:00" >/dev/null
    # A hand's clicks; the recording goes on until every pulse has left the
    # screen.
    for _ in 1 2 3 4 5 6; do
        xdotool mousemove 420 300 click 1
        sleep 0.4
    done
    seen_at 100 "overlay pulse gone" 6 >/dev/null
    record_key
    wait_for 100 one_file || fail "no recording saved: $(files)"
    saved=$(files)
    # Frames of the 90 × 90 square about the clicks (area-local 320,200):
    # pixels far bluer than red, as the accent colour is, on the black root.
    blue=$(ffmpeg -v error -i "$saved" -vf "crop=90:90:275:155" -f rawvideo -pix_fmt rgb24 - |
        python3 -c '
import sys
data = sys.stdin.buffer.read()
print(sum(1 for i in range(0, len(data) - 2, 3) if data[i + 2] > 120 and data[i + 2] > data[i] + 60))')
    [ "$blue" -gt 200 ] || fail "no pulse in the movie ($blue accent pixels)"
    # Away from the clicks nothing of the kind.
    stray=$(ffmpeg -v error -i "$saved" -vf "crop=90:90:20:20" -f rawvideo -pix_fmt rgb24 - |
        python3 -c '
import sys
data = sys.stdin.buffer.read()
print(sum(1 for i in range(0, len(data) - 2, 3) if data[i + 2] > 120 and data[i + 2] > data[i] + 60))')
    [ "$stray" -eq 0 ] || fail "accent pixels away from the clicks: $stray"
    wait_for 20 no_window_shown || fail "a window of ours is still shown"
    no_failure_traced
    ;;
overlays_leave | overlays_leave_composited)
    # A click and Ctrl+Shift+B over a desktop coloured by xsetroot (which
    # publishes no picture of it), then a wait: the pulse and the label are
    # in the movie while the screen shows them, and later frames are the
    # desktop's colour alone, with and without a compositing manager.
    xsetroot -solid '#806040'
    if [ "$case_name" = overlays_leave_composited ]; then
        xcompmgr >/dev/null 2>&1 &
        tray=$!
        composited() { xwininfo -root -tree | grep -q '"xcompmgr"'; }
        wait_for 50 composited || fail "xcompmgr did not start"
    fi
    # What the screen shows of the desktop there (a compositing manager
    # paints its own background where no picture is published).
    read -r dr dg db <<<"$(import -window root -crop 1x1+700+450 +repage -depth 8 txt:- |
        sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' | head -n 1)"
    [ -n "$db" ] || fail "the screen's colour cannot be read"
    setting recordHighlightClicks true
    setting recordShowKeystrokes true
    setting recordShowCursor false
    start_app
    record_area 640 400
    # A hand lets go of the record key's modifiers after the recording began.
    xdotool keydown shift+alt+super key 7
    began=$(seen_at 100 "recording elapsed=0:00")
    sleep 0.3
    xdotool keyup shift+alt+super
    sleep 0.2
    labels=$(times_traced "overlay label shown")
    xdotool mousemove 420 300 click 1
    xdotool mousemove 1500 900 key ctrl+shift+b
    # The moments the program showed them, however late a busy machine did.
    pulse_shown=$(($(seen_at 50 "overlay pulse shown") - began))
    pulse_gone=$(($(seen_at 50 "overlay pulse gone") - began))
    label_shown=$(($(seen_at 50 "overlay label shown" $((labels + 1))) - began))
    label_gone=$(($(seen_at 50 "overlay label gone" $((labels + 1))) - began))
    # A second of the desktop alone after both left the screen, and another
    # for a frame that shows the screen later than its moment.
    sleep_until $((began + label_gone + 2000))
    # The record key shows in the label too, so frames from here on do not count.
    stopping=$(($(now_ms) - began))
    record_key
    wait_for 100 one_file || fail "no recording saved: $(files)"
    saved=$(files)
    size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$saved")
    IFS=x read -r mw mh <<<"$size"
    # Pixels of each frame from START for LENGTH seconds that are not the
    # desktop's colour (beyond the encoder's rounding), in the whole frame
    # or in a W:H:X:Y part of it: the largest count.
    foreign() { # start length [crop]
        local crop=${3:-$mw:$mh:0:0}
        ffmpeg -v error -ss "$1" -t "$2" -i "$saved" -vf "crop=$crop" -f rawvideo -pix_fmt rgb24 - |
            python3 -c '
import sys
w, h = map(int, sys.argv[1].split("x"))
r, g, b = map(int, sys.argv[2:5])
data = sys.stdin.buffer.read()
# Per channel a table that marks the values far from the desktop, so that
# a frame is counted with byte operations rather than pixel by pixel.
far = [bytes(int(abs(v - c) > 24) for v in range(256)) for c in (r, g, b)]
most = 0
for f in range(0, len(data) // (w * h * 3)):
    frame = data[f * w * h * 3:(f + 1) * w * h * 3]
    marks = 0
    for channel in range(3):
        marks |= int.from_bytes(frame[channel::3].translate(far[channel]), "little")
    most = max(most, bin(marks).count("1"))
print(most)' "${crop%%:*}x$(cut -d: -f2 <<<"$crop")" "$dr" "$dg" "$db"
    }
    seconds() { awk -v ms="$1" 'BEGIN { printf "%.3f", (ms < 0 ? 0 : ms) / 1000 }'; }
    # A frame shows the screen as it was when it was read, which may come
    # after the frame's moment on a busy machine: frames from a second before
    # the pulse showed until it went, in the square about the click (the
    # area's middle), which nothing else reaches.
    side=$((80 * ui_scale))
    shown=$(foreign "$(seconds $((pulse_shown - 1000)))" "$(seconds $((pulse_gone - pulse_shown + 1000)))" \
        "$side:$side:$(((mw - side) / 2)):$(((mh - side) / 2))")
    [ "$shown" -gt 200 ] || fail "the pulse is not in the movie ($shown pixels besides the desktop)"
    # The label likewise, below the pulse's reach.
    below=$((mh / 2 + 40 * ui_scale))
    shown=$(foreign "$(seconds $((label_shown - 1000)))" "$(seconds $((label_gone - label_shown + 1000)))" \
        "$mw:$((mh - below)):0:$below")
    [ "$shown" -gt 500 ] || fail "the label is not in the movie ($shown pixels besides the desktop)"
    # The label names the keys pressed, and not the record key's modifiers
    # that were down when the keystroke display began: read from its last
    # moments, when all of them are down.
    for ms in $((label_gone - 300)) $((label_gone - 600)) $((label_gone - 900)); do
        ffmpeg -v error -y -ss "$(seconds "$ms")" -i "$saved" -frames:v 1 "$work/label.png"
        said=$(convert "$work/label.png" -gravity south -crop 100%x45%+0+0 +repage -negate \
            -colorspace Gray -resize 200% png:- | OMP_THREAD_LIMIT=1 tesseract - - --psm 7 2>/dev/null)
        [ -z "$said" ] || break
    done
    # (The recogniser may take the l of Ctrl for an i.)
    grep -Eq '^Ctr.\+Shift\+B$' <<<"$said" || fail "the label says: $said"
    # From a second after the label has left the screen on.
    gone=$((label_gone + 1000))
    left=$(foreign "$(seconds "$gone")" "$(seconds $((stopping - gone)))")
    [ "$left" = 0 ] || fail "$left pixels besides the desktop after the pulse and the label left"
    wait_for 20 no_window_shown || fail "a window of ours is still shown"
    no_failure_traced
    ;;
keys_by_name)
    # Escape and Backspace pressed during a recording that shows keystrokes:
    # Escape is the session's own key only until the recording begins, so
    # here it reaches the label, which names both keys as the keyboard
    # labels them, in the movie too; and the recording goes on.
    xsetroot -solid '#806040'
    setting recordShowKeystrokes true
    setting recordShowCursor false
    start_app
    record_area 640 400
    record_key
    began=$(seen_at 100 "recording elapsed=0:00")
    escape_free() { "$probe" none Escape >/dev/null; }
    wait_for 30 escape_free || fail "Escape is still held once the recording began"
    # Each key once the label of the one before has left the screen, so that
    # each has a label of its own; the moments are the program's, however
    # late a busy machine showed them.
    labels=$(times_traced "overlay label shown")
    xdotool key Escape
    seen_at 50 "overlay label shown" $((labels + 1)) >/dev/null
    [ -z "${VEXLIN_PICTURES:-}" ] ||
        import -window root "$VEXLIN_PICTURES/overlay-esc-scale$ui_scale.png"
    escaped=$(($(seen_at 50 "overlay label gone" $((labels + 1))) - began))
    xdotool key BackSpace
    erased=$(($(seen_at 50 "overlay label gone" $((labels + 2))) - began))
    traced "recording ended without a recording" && fail "Escape ended the recording"
    record_key
    wait_for 100 one_file || fail "no recording saved: $(files)"
    saved=$(files)
    seconds() { awk -v ms="$1" 'BEGIN { printf "%.3f", (ms < 0 ? 0 : ms) / 1000 }'; }
    # What the label says in the movie's frames before MS, when it left the
    # screen: the first of three frames 0.3 s apart (the label lasts 1.2 s)
    # the recogniser reads.
    label_at() { # ms
        local ms said
        for ms in $(($1 - 300)) $(($1 - 600)) $(($1 - 900)); do
            ffmpeg -v error -y -ss "$(seconds "$ms")" -i "$saved" -frames:v 1 "$work/label.png"
            # The label's white letters alone, black on white.
            said=$(convert "$work/label.png" -gravity south -crop 100%x45%+0+0 +repage \
                -colorspace Gray -threshold 70% -negate -resize 200% png:- |
                OMP_THREAD_LIMIT=1 tesseract - - --psm 7 2>/dev/null)
            [ -z "$said" ] || break
        done
        echo "$said"
    }
    said=$(label_at "$escaped")
    [ "$said" = Esc ] || fail "for Escape the label says: $said"
    said=$(label_at "$erased")
    [ "$said" = Backspace ] || fail "for Backspace the label says: $said"
    wait_for 20 no_window_shown || fail "a window of ours is still shown"
    no_failure_traced
    ;;
compositor_quits)
    # The compositing manager quits during a recording that shows clicks and
    # keys over a desktop coloured by xsetroot: the screen away from the
    # region and the movie's frames go on showing the desktop, not black, and
    # a click's pulse still shows.
    xsetroot -solid '#806040'
    setting recordHighlightClicks true
    setting recordShowKeystrokes true
    setting recordShowCursor false
    xcompmgr >/dev/null 2>&1 &
    tray=$!
    # Read whole, not piped to grep -q: under pipefail xwininfo, cut off by
    # grep's early exit, would fail the check while xcompmgr is there.
    composited() { [[ "$(xwininfo -root -tree 2>/dev/null)" == *'"xcompmgr"'* ]]; }
    wait_for 50 composited || fail "xcompmgr did not start"
    start_app
    record_area 640 400
    record_key
    seen_at 100 "recording elapsed=0:00" >/dev/null
    kill "$tray" 2>/dev/null || fail "xcompmgr ended before the recording told it to quit"
    wait "$tray" 2>/dev/null || true
    tray=""
    read -r sw sh <<<"$(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')"
    [ -n "$sh" ] || fail "xdpyinfo did not tell the screen's size"
    colour_at() { # x y → "r g b" on the screen
        import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- |
            sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' | head -n 1
    }
    desktop_shows() { [ "$(colour_at $((sw - 100)) $((sh - 100)))" = "128 96 64" ]; }
    wait_for 30 desktop_shows ||
        fail "without the compositing manager the screen shows $(colour_at $((sw - 100)) $((sh - 100))), not the desktop"
    # The pulse lasts under half a second, while a read of the whole screen
    # takes seconds on a busy machine: the movie, read from the screen all
    # along, is where it is looked for. Three clicks, half a second apart, so
    # that a recorder that leaves ticks out on a busy machine still has one;
    # the recording goes on until every pulse has left the screen.
    for _ in 1 2 3; do
        xdotool mousemove 420 300 click 1
        sleep 0.5
    done
    seen_at 100 "overlay pulse gone" 3 >/dev/null
    desktop_shows || fail "the screen shows $(colour_at $((sw - 100)) $((sh - 100))) after the click"
    record_key
    wait_for 100 one_file || fail "no recording saved: $(files)"
    saved=$(files)
    # The most pixels of the accent (far bluer than red, where the desktop is
    # redder than blue) a frame shows in the square of 90 × 90 screen pixels
    # about the click (the area's middle), whatever the movie's size.
    size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height \
        -of csv=s=x:p=0 "$saved") || fail "ffprobe cannot read the saved movie $saved"
    IFS=x read -r mw mh <<<"$size"
    [ -n "$mh" ] || fail "the saved movie $saved has no video stream: $size"
    side=$((90 * mw / 640))
    pulse=$(ffmpeg -v error -i "$saved" -vf "crop=$side:$side:$(((mw - side) / 2)):$(((mh - side) / 2))" \
        -f rawvideo -pix_fmt rgb24 - | python3 -c '
import sys
side = int(sys.argv[1])
data = sys.stdin.buffer.read()
frame = side * side * 3
print(max([sum(1 for i in range(at, at + frame, 3) if data[i + 2] > 120 and data[i + 2] > data[i] + 60)
           for at in range(0, len(data) - frame + 1, frame)] or [0]))' "$side") ||
        fail "the frames of the saved movie $saved could not be read"
    [ "$pulse" -gt 20 ] || fail "no pulse in the movie after the click ($pulse accent pixels at most)"
    # The movie's last frame, at a corner of the region far from the click.
    ffmpeg -v error -sseof -0.3 -i "$saved" -frames:v 1 "$work/last.png" ||
        fail "no last frame from the saved movie $saved"
    read -r r g b <<<"$(convert "$work/last.png" -crop 1x1+8+8 +repage -depth 8 txt:- |
        sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' | head -n 1)"
    [ $((r - 128)) -le 24 ] && [ $((128 - r)) -le 24 ] && [ $((g - 96)) -le 24 ] &&
        [ $((96 - g)) -le 24 ] && [ $((b - 64)) -le 24 ] && [ $((64 - b)) -le 24 ] ||
        fail "the movie's last frame shows $r $g $b, not the desktop"
    wait_for 20 no_window_shown || fail "a window of ours is still shown"
    no_failure_traced
    ;;
camera_without_device)
    # The rig has no video device: the camera option shows no bubble, and the
    # recording goes on.
    [ -z "$(ls /dev/video* 2>/dev/null)" ] || fail "this case needs a machine without cameras"
    setting recordShowCamera true
    start_app
    record_area 640 400
    # The bubble would be shown with the control bar, in the same turn.
    bar_shown() { [ -n "$(our_windows_named '^Recording$')" ]; }
    wait_for 30 bar_shown || fail "no control bar is shown"
    [ -z "$(our_windows_named '^Camera$')" ] || fail "a camera bubble is shown"
    record_key
    wait_recorded 1 100
    [ -z "$(our_windows_named '^Camera$')" ] || fail "a camera bubble is shown while recording"
    record_key
    wait_for 100 one_file || fail "no recording saved: $(files)"
    wait_for 20 no_window_shown || fail "a window of ours is still shown"
    no_failure_traced
    ;;
escape)
    start_app
    record_area 320 200
    ours=""
    frame_shown() {
        ours=$(our_windows)
        [ -n "$ours" ]
    }
    wait_for 20 frame_shown || fail "the frame is not shown in setup"
    # Another client's grab made while ours is being made takes the key from
    # under ours, so the probe looks only once the session says it holds it
    # (the selection overlay held it before), and every variant must then be
    # refused.
    held_in_setup() { awk '/recording phase=setup/ { s = 1 } s && /escape held=/ { print $NF }' "$log"; }
    session_says() { [ -n "$(held_in_setup)" ]; }
    wait_for 20 session_says || fail "the session does not hold Escape"
    [ "$(held_in_setup | tail -n 1)" = "held=true" ] || fail "Escape could not be held in setup"
    # The movie opens with the bar, for Record to find it ready without a
    # countdown; Escape must take it away.
    opened_ahead() { [ -n "$(find "$recordings" -maxdepth 1 -name '.*.mp4.part')" ]; }
    wait_for 100 opened_ahead || fail "no movie is opened in setup: $(ls -A "$recordings" 2>/dev/null)"
    status=0
    "$probe" none Escape >/dev/null || status=$?
    [ "$status" = 3 ] || fail "Escape is not held in setup"
    xdotool key Escape
    wait_for 50 traced "recording ended without a recording" || fail "Escape did not end the session"
    gone() {
        local tree
        tree=$(xwininfo -root -tree)
        for w in $ours; do
            grep -qi "$(printf '0x%x' "$w") " <<<"$tree" && return 1
        done
        return 0
    }
    wait_for 20 gone || fail "a window of ours is left after Escape"
    "$probe" none Escape >/dev/null || fail "Escape is still held after the session"
    # The session has ended: nothing can come later.
    [ -z "$(files)" ] || fail "Escape wrote a file: $(files)"
    # The movie opened ahead is removed away from the main thread.
    emptied() { [ -z "$(ls -A "$recordings" 2>/dev/null)" ]; }
    wait_for 100 emptied || fail "Escape left a working file: $(ls -A "$recordings")"
    no_failure_traced
    ;;
unwritable)
    # Root writes into read-only folders, so the working folder is made
    # unusable by a file standing where it should be.
    mkdir -p "$(dirname "$recordings")"
    echo taken >"$recordings"
    start_app
    record_area 320 200
    record_key
    wait_for 50 our_windows_named "The recording stopped" >/dev/null ||
        fail "no alert"
    alert_shown() { [ -n "$(our_windows_named "The recording stopped")" ]; }
    wait_for 50 alert_shown || fail "no alert"
    wait_for 50 traced "recording ended without a recording" || fail "the session did not end"
    # The session has ended: nothing can come later.
    [ -z "$(files)" ] || fail "something was delivered: $(files)"
    ;;
pause_by_bar)
    # 2 s, the bar's Pause, 1 s paused, its Resume, 1 s, the record key: a
    # movie of 3 s at the display's scale (the area is dragged in pixels, so
    # the movie has the same size at any scale).
    start_app
    record_area 640 400
    # The bar stays where it was placed in every row: the narrower recording
    # row keeps the setup row's middle.
    wait_for 30 bar_placed || fail "the setup bar (${width} px wide) has its middle at $middle"
    setup_width=$width
    setup_middle=$middle
    record_key
    began=$(seen_at 100 "recording elapsed=0:00")
    recording_row() { bar_middle && [ "$width" -lt "$setup_width" ] && near "$middle" "$setup_middle"; }
    wait_for 30 recording_row ||
        fail "the recording bar (${width} px wide) has its middle at $middle, not $setup_middle"
    bar_button 3
    # A busy machine may take longer than the 2 s to find the button, or to
    # act on a click: the time to be recorded is what the program's own
    # moments (the stream's start, the pause, the resume, the stop) leave
    # between them.
    sleep_until $((began + 2000))
    click_at "$bx" "$by"
    paused=$(seen_at 50 "recording paused=true")
    sleep_until $((paused + 1000))
    click_at "$bx" "$by"
    resumed=$(seen_at 50 "recording paused=false")
    sleep_until $((resumed + 1000))
    record_key
    stopped=$(seen_at 50 "recording phase=finishing(Saving")
    active=$(awk -v a=$((paused - began + stopped - resumed)) 'BEGIN { printf "%.3f", a / 1000 }')
    read -r duration scale <<<"$(made)"
    within "$duration" "$active" 0.3 || fail "the recording claims $duration s of $active s recorded"
    [ "$scale" = "$ui_scale" ] || fail "the recording claims scale $scale on a display of scale $ui_scale"
    wait_for 100 one_file || fail "no recording saved: $(files)"
    probed=$(duration_of "$(files)")
    within "$probed" "$duration" 0.3 || fail "the movie lasts $probed s, the recording claims $duration s"
    size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$(files)")
    [ "$size" = 640x400 ] || fail "the movie is $size"
    no_failure_traced
    ;;
bar_tooltips)
    # The bar's icon buttons say what they do on hover, although its panel
    # never becomes the active window.
    start_app
    record_area 640 400
    record_key
    seen_at 100 "recording elapsed=0:00" >/dev/null
    tip_says() { # button text
        local tip="" said
        bar_button "$1"
        xdotool mousemove "$bx" "$by"
        sleep 0.1
        xdotool mousemove "$((bx + 1))" "$by"
        tip_shown() {
            local w
            for w in $(our_windows); do
                if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP; then
                    tip=$w
                    return 0
                fi
            done
            return 1
        }
        wait_for 30 tip_shown || fail "no tool tip over bar button $1"
        # Read until its text is painted: a tip is mapped before it is drawn,
        # and the one shown may be replaced meanwhile (a picture of a tip
        # gone is no reading). A tip goes by itself after ten seconds, which
        # a busy machine may spend on a reading: the pointer rests on the
        # button again for another.
        tip_reads() {
            said=""
            rm -f "$work/tip.png"
            if ! tip_shown; then
                xdotool mousemove "$((bx + 2))" "$by"
                sleep 0.1
                xdotool mousemove "$((bx + 1))" "$by"
                return 1
            fi
            # Without the tip's frame, which the recogniser takes for text.
            xwd -silent -id "$tip" 2>/dev/null |
                convert xwd:- -shave 2x2 -resize $((400 / ui_scale))% -colorspace Gray \
                    -bordercolor white -border 40 "$work/tip.png" 2>/dev/null || return 1
            said=$(OMP_THREAD_LIMIT=1 tesseract "$work/tip.png" - --psm 7 2>/dev/null |
                tr '\n' ' ')
            grep -q "$2" <<<"$said"
        }
        wait_for 100 tip_reads "$@" || fail "the tool tip of bar button $1 says: $said"
        xdotool mousemove 1500 900
        gone() { ! tip_shown; }
        wait_for 30 gone || fail "the tool tip stays"
    }
    tip_says 1 Discard
    tip_says 3 Pause
    record_key
    wait_for 100 one_file || fail "no recording saved: $(files)"
    no_failure_traced
    ;;
restart_paused)
    # Restart while paused: recording again, unpaused, into a new working
    # movie, the old one gone; the delivered movie is the second take alone.
    start_app
    record_area 320 200
    record_key
    began=$(seen_at 100 "recording elapsed=0:00")
    first=""
    one_working() {
        first=$(working)
        [ -n "$first" ] && [ "$(wc -l <<<"$first")" = 1 ]
    }
    wait_for 30 one_working || fail "no single working movie: $(working)"
    sleep 1.5
    bar_button 3
    click_at "$bx" "$by"
    paused=$(seen_at 50 "recording paused=true")
    bar_button 2
    click_at "$bx" "$by"
    seen_at 50 "recording paused=false" >/dev/null
    # The second stream's start.
    restarted=$(seen_at 100 "recording elapsed=0:00" 2)
    second=""
    replaced() {
        second=$(working)
        [ -n "$second" ] && [ "$(wc -l <<<"$second")" = 1 ] && [ "$second" != "$first" ]
    }
    wait_for 30 replaced || fail "working movies after the restart: $(working | tr '\n' ' '), before: $first"
    sleep_until $((restarted + 1000))
    record_key
    stopped=$(seen_at 50 "recording phase=finishing(Saving")
    read -r duration _ <<<"$(made)"
    # At least 1 s of the second take, and nothing of the first (1.5 s and
    # more before the pause).
    awk -v d="$duration" -v all=$((stopped - began)) -v first=$((paused - began)) \
        'BEGIN { exit !(d >= 0.7 && d <= (all - first) / 1000 + 0.3) }' ||
        fail "the recording lasts $duration s; the first take $((paused - began)) ms, both $((stopped - began)) ms"
    wait_for 100 one_file || fail "no recording saved: $(files)"
    # The movie written while recording is the one finished.
    [ "$(working)" = "$(sed 's/^\.//; s/\.part$//' <<<"$second")" ] ||
        fail "working movies at the end: $(working | tr '\n' ' '), while recording: $second"
    no_failure_traced
    ;;
window_closed_countdown)
    setting recordingCountdown 3
    start_target 200 150 480 300
    start_app
    record_target
    record_key
    counted=$(seen_at 100 "recording phase=countdown(3)")
    kill "${targets[0]}"
    wait_for 50 traced 'recording toast title="The window was closed."' ||
        fail "no toast for the closed window"
    wait_for 50 traced "recording ended without a recording" || fail "the session did not end"
    toast_shown() { [ -n "$(our_windows)" ]; }
    wait_for 10 toast_shown || fail "the toast is not shown"
    # Past the moment the next countdown step was due, had it gone on.
    sleep_until $((counted + 1200))
    ! traced "recording phase=countdown(2)" || fail "the countdown went on after the end"
    ! traced "recording phase=recording" || fail "a recording started after the end"
    [ -z "$(files)" ] || fail "something was delivered: $(files)"
    # The movie opened ahead is removed away from the main thread.
    none_working() { [ -z "$(working)" ]; }
    wait_for 100 none_working || fail "a working movie was left: $(working)"
    no_failure_traced
    ;;
window_closed_recording)
    start_target 200 150 480 300
    start_app
    record_target
    record_key
    began=$(seen_at 100 "recording elapsed=0:00")
    sleep_until $((began + 1000))
    kill "${targets[0]}"
    wait_for 50 traced 'recording toast title="The window was closed, so the recording stopped."' ||
        fail "no toast for the closed window"
    # As long as the program recorded until it saw the window go, which a
    # busy machine may see later than the kill.
    stopped=$(seen_at 50 "recording phase=finishing(Saving")
    recorded=$(awk -v ms=$((stopped - began)) 'BEGIN { printf "%.3f", ms / 1000 }')
    awk -v r="$recorded" 'BEGIN { exit !(r >= 1.0) }' || fail "the recording stopped $recorded s after it began, before the window closed"
    read -r duration _ <<<"$(made)"
    within "$duration" "$recorded" 0.3 || fail "the recording lasts $duration s of $recorded s recorded"
    wait_for 100 one_file || fail "no recording saved: $(files)"
    no_failure_traced
    ;;
tray)
    # Under a tray host the icon is the red stop button while recording, its
    # tool tip the elapsed time; a click on it stops the recording, and after
    # the delivery the brand icon and its menu are back.
    start_tray
    start_app
    wait_for_icon
    icon_middle
    red_pixels() { # in the icon as the screen shows it
        import -window root -crop "$geometry" +repage "$work/icon.png"
        convert "$work/icon.png" -alpha off -depth 8 txt:- |
            awk -F'[,:() ]+' '!/^#/ && $3 >= 224 && $4 <= 112 && $5 <= 112 {n++} END {print n + 0}'
    }
    [ "$(red_pixels)" = 0 ] || fail "the brand icon is red"
    record_area 320 200
    record_key
    started=$(seen_at 100 "recording elapsed=0:00")
    shows_stop() { [ "$(red_pixels)" -gt 20 ]; }
    wait_for 20 shows_stop || fail "the icon is not the red stop button while recording"
    sleep_until $((started + 1500))
    hovered=$(($(now_ms) - started))
    xdotool mousemove "$cx" "$cy"
    sleep 0.1
    xdotool mousemove "$((cx + 1))" "$cy"
    tip=""
    tip_shown() {
        local w
        for w in $(our_windows); do
            if xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP; then
                tip=$w
                return 0
            fi
        done
        return 1
    }
    wait_for 30 tip_shown || fail "no tool tip over the icon"
    # Read until its text is painted: a tip is mapped before it is drawn.
    said=""
    shot=""
    tip_reads() {
        said=""
        rm -f "$work/tip.png"
        tip_shown || return 1
        xwd -silent -id "$tip" 2>/dev/null |
            convert xwd:- -resize 400% -colorspace Gray "$work/tip.png" 2>/dev/null || return 1
        shot=$(($(now_ms) - started))
        said=$(OMP_THREAD_LIMIT=1 tesseract "$work/tip.png" - 2>/dev/null | tr '\n' ' ')
        grep -q "Stop Recording" <<<"$said"
    }
    wait_for 30 tip_reads || fail "the tool tip says: $said"
    # The time when it was shown, between the hover and the picture.
    shown=$(grep -o '0:[0-5][0-9]' <<<"$said" | head -n 1)
    [ -n "$shown" ] && [ $((10#${shown#0:})) -ge $((hovered / 1000 - 1)) ] &&
        [ $((10#${shown#0:})) -le $((shot / 1000 + 1)) ] ||
        fail "the tool tip shows no elapsed time between $hovered and $shot ms: $said"
    xdotool click 1
    seen_at 50 "recording phase=finishing(Saving" >/dev/null
    wait_for 100 one_file || fail "no recording saved: $(files)"
    wait_for 50 traced "recording finished" || fail "not delivered"
    not_red() { [ "$(red_pixels)" = 0 ]; }
    wait_for 20 not_red || fail "the icon stays the stop button after the delivery"
    only_icon() { [ "$(our_windows)" = "$((icon))" ]; }
    wait_for 20 only_icon || fail "windows of ours beside the icon: $(our_windows)"
    xdotool mousemove "$cx" "$cy" click 1
    menu_shown() { [ -n "$(our_windows | grep -vx "$((icon))")" ]; }
    wait_for 20 menu_shown || fail "a click on the icon after the delivery opens no menu"
    xdotool key Escape
    [ "$(grep -c "recording phase=recording" "$log")" = 1 ] || fail "the click started another recording"
    no_failure_traced
    ;;
*)
    fail "no case $case_name"
    ;;
esac
