#!/bin/sh
# The lanes script (cmake/with-wine-lanes.sh) when runs meet or end early, on
# one lane of a folder of its own, so that the lanes of the run this test is
# part of are never touched: a second run while one runs fails and leaves the
# first's displays, servers and files alone; a run interrupted during its
# set-up or its command (Ctrl-C: SIGINT to its process group) or whose parent
# is killed leaves no process behind, also a few seconds later; and the next
# run then starts cleanly and runs a Wine program in a lane.
# A run's processes are those of its session (each run here is started in a
# session of its own) and the Wine processes of its lanes' prefixes, which
# Wine starts in sessions of their own.
# Usage: lanes_script_test.sh SOURCE_DIR BINARY_DIR PROGRAM
set -u
src=$1 build=$2 program=$3
lanes=$build/lanes-script-test
script=$src/cmake/with-wine-lanes.sh
. "$(dirname "$0")/../../support/script_test.sh"

# The processes of the run of session $1, one "pid command" a line.
run_processes() {
    {
        for stat in /proc/[0-9]*/stat; do
            read -r line 2>/dev/null <"$stat" || continue
            # After the command's name: state, parent, process group, session.
            # shellcheck disable=SC2086
            set -- "$1" ${line##*) }
            [ "$5" = "$1" ] && echo "$stat"
        done
        grep -lz "^WINEPREFIX=$lanes/" /proc/[0-9]*/environ 2>/dev/null
    } | while read -r file; do
        pid=${file#/proc/}
        pid=${pid%/*}
        # A process that has ended and is not yet reaped (state Z) runs no
        # more: it does not count.
        read -r line 2>/dev/null <"/proc/$pid/stat" || continue
        # shellcheck disable=SC2086
        set -- ${line##*) }
        [ "$1" = Z ] && continue
        command=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") && echo "$pid $command"
    done | sort -un
}

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
    tries=0
    until eval "$1"; do
        tries=$((tries + 1))
        [ $tries -ge $(($2 * 10)) ] && return 1
        sleep 0.1
    done
}

# Starts the lanes script with the command in a session of its own; pid is
# the script's, and its session's number. The command makes the file
# $work/NAME.started, then runs the rest. A program started in the background ignores SIGINT, as
# the shell started it; the script is given it back, as a terminal's
# foreground program has it.
start_run() {
    name=$1
    shift
    setsid env --default-signal=INT sh "$script" "$lanes" 1 sh -c ': >"$0"; exec "$@"' "$work/$name.started" "$@" \
        >"$work/$name.out" 2>&1 &
    pid=$!
    # The script is its session's leader once setsid has made the session.
    wait_for '[ "$(session_of $pid)" = $pid ]' 10 || fail "$name: the run got no session of its own"
}

session_of() {
    read -r line 2>/dev/null <"/proc/$1/stat" || return
    # shellcheck disable=SC2086
    set -- ${line##*) }
    echo "$4"
}

# No process of session $1 remains once the run has ended, nor a few
# seconds later.
expect_nothing_left() {
    wait_for '[ -z "$(run_processes $1)" ]' 15 || fail "$2: left running: $(run_processes "$1")"
    sleep 2
    left=$(run_processes "$1")
    [ -z "$left" ] || fail "$2: started after the end: $left"
}

lane_files() { cat "$lanes/0/display" "$lanes/0/xvfb.pid" 2>/dev/null; }

echo "The lanes made (once for this folder)"
sh "$script" "$lanes" 1 true >"$work/make.out" 2>&1 || fail "the lanes could not be set up: $(cat "$work/make.out")"

echo "A second run while one runs"
start_run first sleep 120
first=$pid
wait_for '[ -f "$work/first.started" ]' 120 || fail "the first run's command never started: $(cat "$work/first.out")"
files=$(lane_files)
# The first run's X servers, wineservers and command.
servers=$(run_processes "$first" | grep -E '^[0-9]+ (Xvfb|[^ ]*wineserver[^ ]*|sleep 120) ')
before=$(echo "$servers" | cut -d' ' -f1)
[ "$(echo "$before" | wc -w)" -eq 3 ] || fail "the first run has not its X server, its wineserver and its command: $servers"
sh "$script" "$lanes" 1 true >"$work/second.out" 2>&1
rc=$?
[ $rc -ne 0 ] || fail "the second run succeeded"
grep -q "Another make test (process $first) is running" "$work/second.out" ||
    fail "the second run did not say that the first one runs: $(cat "$work/second.out")"
[ "$(lane_files)" = "$files" ] || fail "the second run changed the first run's lane files"
for pid in $before; do
    [ -d "/proc/$pid" ] || fail "the second run ended process $pid of the first run"
done

echo "Ctrl-C during the command"
kill -INT "-$first"
wait $first
rc=$?
[ $rc -eq 130 ] || fail "the interrupted run ended with $rc, not 130"
expect_nothing_left "$first" "interrupted during the command"
[ -z "$(lane_files)" ] || fail "the interrupted run left its lane files"

echo "Ctrl-C during the set-up, as the lanes' Wine sessions start"
start_run setup true
setup=$pid
wait_for 'run_processes $setup | grep -q wine' 60 || fail "no Wine process started"
kill -INT "-$setup"
wait $setup
[ -f "$work/setup.started" ] && fail "the command ran although the set-up was interrupted"
expect_nothing_left "$setup" "interrupted during the set-up"

echo "The parent killed during the command"
printf 'sh "$@"\necho "the lanes script ended"\n' >"$work/parent.sh"
setsid env --default-signal=INT sh "$work/parent.sh" "$script" "$lanes" 1 sh -c ': >"$0"; exec sleep 120' "$work/orphan.started" \
    >"$work/orphan.out" 2>&1 &
parent=$!
wait_for '[ -f "$work/orphan.started" ]' 120 || fail "the orphaned run's command never started: $(cat "$work/orphan.out")"
kill -TERM "$parent"
wait $parent
expect_nothing_left "$parent" "parent killed"

echo "The next run, a Wine program in lane 0"
sh "$script" "$lanes" 1 sh -c 'DISPLAY=":$(cat "$0/0/display")" WINEPREFIX="$0/0/wineprefix" sh "$1" "$2"' \
    "$lanes" "$src/cmake/wine-run" "$program" >"$work/next.out" 2>&1 ||
    fail "the next run failed: $(cat "$work/next.out")"
left=$(for e in /proc/[0-9]*/environ; do
    tr '\0' '\n' 2>/dev/null <"$e" | grep -q "^WINEPREFIX=$lanes/" && echo "${e%/environ}"
done)
[ -z "$left" ] || fail "the next run left Wine processes: $left"

[ $failed -eq 0 ] && echo "All passed"
exit $failed
