#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the X11 suite against
# the release build, the unit tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer (in the fuzzers' build), then a short run of the
# fuzzers.
#   --no-sanitizers  builds and runs everything in the release build alone and
#                    skips the fuzzers (quicker while developing)
set -euo pipefail
cd "$(dirname "$0")/.."
sanitizers=1
[ "${1:-}" = "--no-sanitizers" ] && sanitizers=0

bash scripts/setup.sh --test
jobs=$(nproc)

if [ "$sanitizers" = 0 ]; then
    bash scripts/build.sh build -DVEXLIN_BUILD_TESTS=ON
    (cd build && ctest --output-on-failure --parallel "$jobs" --timeout 300 --no-tests=error)
    exit
fi

# Builds that run beside tests, at the lowest priority: the tests there mostly
# wait (on windows, files, timers), the build takes the CPU they leave idle,
# and they get theirs back whenever they want it. Each runs in a process group
# of its own (so that an interrupted run stops all of it), its output kept in
# a file and shown once the tests beside it are done.
beside_pid=""
beside_log=""
start_beside() { # command…
    beside_log=$(mktemp)
    # A session of its own is a scheduling group of its own where the kernel
    # groups sessions (autogroup): there a process's nice value weighs only
    # against its own group, so the group itself is made the lowest too, or
    # the build would take half the CPU from the tests.
    setsid bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null; exec nice -n 19 "$@"' beside "$@" \
        >"$beside_log" 2>&1 &
    beside_pid=$!
}
finish_beside() { # → the command's status
    local status=0 process
    # The tests are done: what is left of the build takes the CPU at the usual
    # priority, or any other work on the machine would starve it for as long.
    echo 0 >"/proc/$beside_pid/autogroup" 2>/dev/null || true
    for process in $(ps -o pid= -s "$beside_pid" 2>/dev/null || true); do
        renice -n 0 -p "$process" >/dev/null 2>&1 || true
    done
    wait "$beside_pid" || status=$?
    cat "$beside_log"
    rm -f "$beside_log"
    beside_pid=""
    return "$status"
}
stop_beside() {
    [ -z "$beside_pid" ] || kill -- -"$beside_pid" 2>/dev/null || true
    [ -z "$beside_log" ] || rm -f "$beside_log"
}
trap stop_beside EXIT

# What failed in each stage, told once every stage that could run has run:
# one failing X11 test must not hide the unit tests and the fuzzers.
failures=()
# The tests ctest ran in FOLDER that failed, one line each ("x11.tray.click").
failed_tests() { # folder
    local list="$1/Testing/Temporary/LastTestsFailed.log"
    [ -s "$list" ] && sed 's/^[0-9]*://' "$list" | tr '\n' ' '
}
stage_failed() { # stage what
    failures+=("$1: $2")
}
# Runs the tests labelled LABEL in FOLDER as one stage. A stage that matches
# no test fails too: a label or a build that lost its tests must not pass as
# a green run.
run_stage() { # stage folder label timeout
    local log status=0
    log=$(mktemp)
    rm -f "$2/Testing/Temporary/LastTestsFailed.log"
    (cd "$2" && ctest --output-on-failure --parallel "$jobs" --timeout "$4" --no-tests=error -L "$3") 2>&1 |
        tee "$log" || status=$?
    if [ "$status" != 0 ]; then
        if grep -q "No tests were found" "$log"; then
            stage_failed "$1" "no test ran (none is labelled $3 in $2)"
        else
            stage_failed "$1" "$(failed_tests "$2" || echo "ctest failed before any test")"
        fi
    fi
    rm -f "$log"
}
report() {
    echo
    if [ "${#failures[@]}" = 0 ]; then
        echo "every stage passed: x11 tests, unit tests, fuzzers"
        return 0
    fi
    echo "failed:"
    printf '  %s\n' "${failures[@]}"
    return 1
}

# The release build: the program and the X11 suite's programs; the suite runs
# on them while the sanitizer build (clang, for the fuzzers) of the unit tests
# and the fuzzers is made beside it. The benchmarks are left out: on a machine
# of two cores the run is bound by the CPU its builds take, and each benchmark
# script builds what it runs. Nothing after a failed build can run, so a
# build that fails ends the run at once.
bash scripts/build.sh build -DVEXLIN_BUILD_TESTS=ON -- vexlin-capture x11_tests
start_beside bash scripts/fuzz.sh --build-only --with-unit-tests
run_stage "x11 tests" build x11 300
if ! finish_beside; then
    stage_failed "sanitizer build" "the unit tests and the fuzzers could not run"
    report
    exit 1
fi

# The unit tests.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_stage "unit tests" build-asan unit 600

# A short run of the JSON fuzzers (clang's libFuzzer with ASan and UBSan).
fuzz_log=$(mktemp)
if ! bash scripts/fuzz.sh 10 2>&1 | tee "$fuzz_log"; then
    crashed=$(sed -n 's/^fuzzer \([^ ]*\) failed.*/\1/p' "$fuzz_log" | tr '\n' ' ')
    stage_failed "fuzzers" "${crashed:-no fuzzer ran to its end (see the output above)}"
fi
rm -f "$fuzz_log"

report
