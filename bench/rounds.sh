# shellcheck shell=bash disable=SC2154,SC2034
# Sourced by the bench/*.sh scripts that time two whole commands, ours and
# another tool's, in interleaved rounds: ours first, round after round, so
# that a machine that gets busier or quieter meanwhile weighs on both sides
# alike. Times go to "$work/NAME.t", one "wall cpu" line a round (seconds;
# cpu = user + system of every process the command runs and all their
# threads, as the shell's time keyword reports them for its children).

# The median of the numbers on standard input, one a line (of an even count,
# the mean of the middle two, as bench/Interleave.h takes it).
median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Runs COMMAND once and adds its times to "$work/NAME.t".
timed() { # NAME COMMAND
    local out wall user system
    out=$( { TIMEFORMAT='%3R %3U %3S'; time "$2" >/dev/null 2>&1; } 2>&1 | tail -n 1)
    read -r wall user system <<<"$out"
    echo "$wall $(echo "$user + $system" | bc -l)" >>"$work/$1.t"
}

# ROUNDS rounds of `timed ours ours` then `timed theirs theirs` (functions of
# the sourcing script), after emptying both files, between the machine's load
# before and after. Prints the per-round ratios ours / theirs, THEIRS naming
# the other side, and their medians; leaves them ("wall cpu") in
# "$work/ratios.t", and sets ours_wall, ours_cpu, theirs_wall, theirs_cpu and
# wall_ratio to the medians.
interleave() { # ROUNDS THEIRS
    echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
    : >"$work/ours.t"
    : >"$work/theirs.t"
    for _ in $(seq "$1"); do
        timed ours ours
        timed theirs theirs
    done
    paste -d' ' "$work/ours.t" "$work/theirs.t" |
        awk '{ printf "%.4f %.4f\n", $1 / $3, $2 / $4 }' >"$work/ratios.t"
    echo "ours / $2, round by round:"
    awk '{ printf "  round %d: wall %.2f, CPU %.2f\n", NR, $1, $2 }' "$work/ratios.t"
    ours_wall=$(cut -d' ' -f1 <"$work/ours.t" | median)
    ours_cpu=$(cut -d' ' -f2 <"$work/ours.t" | median)
    theirs_wall=$(cut -d' ' -f1 <"$work/theirs.t" | median)
    theirs_cpu=$(cut -d' ' -f2 <"$work/theirs.t" | median)
    wall_ratio=$(cut -d' ' -f1 <"$work/ratios.t" | median)
    printf '  median of the %d rounds: wall %.2f, CPU %.2f\n' "$1" "$wall_ratio" \
        "$(cut -d' ' -f2 <"$work/ratios.t" | median)"
    echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
}
