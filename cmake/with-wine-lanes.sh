#!/bin/sh
# Runs a command beside COUNT lanes, so that test programs can run side by
# side: a lane is one virtual X display, one Wine prefix and that prefix's own
# wineserver, with its own desktop window, registry and desktop data folder.
# The lanes' folders stay in LANES (the prefixes are made once, all at once);
# the displays and the servers live as long as the command, and are stopped
# again however it ends. LANES/resources.json tells CTest the lanes (its
# resource file); cmake/in-lane.sh puts a test into the lane that
# CTest gave it.
# The displays are the first free ones from LANE_DISPLAYS_FROM on (100 unless
# set): a display is free when neither its socket nor its lock file exists,
# and it is ours once its lock file names our server.
# One run at a time uses LANES: it holds a lock on the folder for as long as
# it runs, and a second run says so and fails without touching the first's
# displays, servers or files. Interrupted (Ctrl-C, a kill of the script or of
# its parent, make) at any moment, the run ends what it started: the command
# and the lanes' sessions with every process below them, each lane's
# wineserver with the Wine processes of its prefix, and the X servers.
# LANES64 more lanes (none unless set) have a 64-bit prefix each (WINEARCH
# win64, in LANES/w64-N), for the tests that run a 64-bit program; CTest
# knows them as the resource "lane64". The COUNT lanes stay 32-bit.
# Usage: [LANES64=N] with-wine-lanes.sh LANES COUNT COMMAND...
set -u

lanes=$1 count=$2
shift 2
: "${LANE_DISPLAYS_FROM:=100}"
: "${LANES64:=0}"
lanes64=$LANES64
# Not the command's: a test that runs this script itself asks for its own.
unset LANES64
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=}"
export WINEARCH=win32

mkdir -p "$lanes"
lanes=$(cd "$lanes" && pwd)

# The lock: the folder itself, open on descriptor 9 for as long as the run
# lasts. The X servers and Wine's servers do not get the descriptor, so that a
# server left over can never hold the lanes; the command does, so that its
# tests hold them while any of them runs.
exec 9<"$lanes"
if ! flock -n 9; then
    owner=$(cat "$lanes/run.pid" 2>/dev/null || echo "?")
    echo "Another make test (process $owner) is running with the lanes in $lanes;" \
        "wait for it to end, or run this one in another build folder (BUILD=...)" >&2
    exit 1
fi
echo $$ >"$lanes/run.pid"

# The lanes' folder names: 0 to COUNT-1, then w64-0 to w64-(LANES64-1).
all_lanes=""
i=0
while [ $i -lt "$count" ]; do
    all_lanes="$all_lanes $i"
    i=$((i + 1))
done
i=0
while [ $i -lt "$lanes64" ]; do
    all_lanes="$all_lanes w64-$i"
    i=$((i + 1))
done

lane_env() {
    export DISPLAY=":$(cat "$lanes/$1/display" 2>/dev/null)"
    export WINEPREFIX="$lanes/$1/wineprefix"
    export XDG_DATA_HOME="$lanes/$1/xdg-data"
    case $1 in
    w64-*) export WINEARCH=win64 ;;
    *) export WINEARCH=win32 ;;
    esac
}

# Each process as "pid ppid", from /proc.
process_table() {
    for stat in /proc/[0-9]*/stat; do
        read -r line 2>/dev/null <"$stat" || continue
        pid=${stat#/proc/}
        # The command's name may hold spaces and parentheses: the fields
        # after it are read from its last ')' on.
        # shellcheck disable=SC2086
        set -- ${line##*) }
        echo "${pid%/stat} $2"
    done
}

# Ends process $1 and every process below it: each is stopped before its
# children are looked for, so that none starts another unseen.
end_tree() {
    kill -STOP "$1" 2>/dev/null || return 0
    for child in $(process_table | awk -v parent="$1" '$2 == parent { print $1 }'); do
        end_tree "$child"
    done
    kill -KILL "$1" 2>/dev/null
    kill -CONT "$1" 2>/dev/null
}

# Ends lane $1's wineserver and with it every Wine process of the lane's
# prefix (again while one is found: a server that a process ended just now was
# starting may come up meanwhile), then its X server, and forgets both.
clear_lane() {
    dir=$lanes/$1
    if [ -d "$dir/wineprefix" ]; then
        (
            lane_env "$1"
            tries=0
            while wineserver -k >/dev/null 2>&1 && [ $tries -lt 5 ]; do tries=$((tries + 1)); done
        )
        # A Wine process that was starting while its server went has no
        # server left to end it, and may wait for one for ever: whatever still
        # runs in the lane's prefix is ended by its number.
        for pid in $(grep -lzxF "WINEPREFIX=$dir/wineprefix" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
            [ "$pid" != $$ ] && kill -KILL "$pid" 2>/dev/null
        done
    fi
    if [ -f "$dir/xvfb.pid" ]; then
        pid=$(cat "$dir/xvfb.pid")
        # Only the server this tree started: a number reused since belongs to
        # another program.
        if tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q "^Xvfb :$(cat "$dir/display" 2>/dev/null) "; then
            kill "$pid" 2>/dev/null
            waited=0
            while kill -0 "$pid" 2>/dev/null && [ $waited -lt 50 ]; do
                sleep 0.1
                waited=$((waited + 1))
            done
            kill -KILL "$pid" 2>/dev/null
        fi
    fi
    rm -f "$dir/display" "$dir/xvfb.pid"
}

# Every lane of the folder, those of an earlier run with more lanes too, all
# at once.
clear_lanes() {
    cleared=""
    for dir in "$lanes"/[0-9]* "$lanes"/w64-[0-9]*; do
        [ -d "$dir" ] || continue
        clear_lane "${dir##*/}" &
        cleared="$cleared $!"
    done
    # shellcheck disable=SC2086
    [ -z "$cleared" ] || wait $cleared
}

command_pid="" sessions="" watcher=""
cleanup() {
    # Nothing interrupts the clean-up itself.
    trap '' INT TERM HUP
    [ -n "$watcher" ] && kill "$watcher" 2>/dev/null
    for pid in $command_pid $sessions; do end_tree "$pid"; done
    clear_lanes
    rm -f "$lanes/run.pid"
}

# A run ended by a kill -9 has left its lanes as they were: what of them is
# still up is ended before the new run starts.
clear_lanes

trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# A kill of the parent (make) reaches neither this script nor its command:
# the script ends itself, and so the run, once its parent has gone.
parent=$PPID
(
    while kill -0 "$parent" 2>/dev/null; do sleep 1; done
    kill -TERM $$ 2>/dev/null
) 9<&- >/dev/null 2>&1 &
watcher=$!

display_free() { [ ! -e "/tmp/.X11-unix/X$1" ] && [ ! -e "/tmp/.X$1-lock" ]; }

# Starts lane $1's X server on the first free display from $next on. Without
# the server's own auto-repeat (-r): a key that a test holds down (through
# XTest) repeats only when the test repeats it, however long a loaded
# machine takes between its press and its release.
next=$LANE_DISPLAYS_FROM
start_display() {
    while ! display_free $next; do next=$((next + 1)); done
    mkdir -p "$lanes/$1"
    Xvfb ":$next" -screen 0 1280x1024x24 -nolisten tcp -r >/dev/null 2>&1 9<&- &
    echo $! >"$lanes/$1/xvfb.pid"
    echo $next >"$lanes/$1/display"
    next=$((next + 1))
}

# Whether lane $1's server holds its display: its lock file names it and its
# socket is there. Someone else may have taken the same number meanwhile.
display_ours() {
    n=$(cat "$lanes/$1/display") pid=$(cat "$lanes/$1/xvfb.pid")
    [ -e "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ]
}

for i in $all_lanes; do
    start_display $i
done
tries=0
# shellcheck disable=SC2086
set -- $all_lanes "--" "$@"
while [ "$1" != "--" ]; do
    i=$1
    waited=0
    while ! display_ours $i && kill -0 "$(cat "$lanes/$i/xvfb.pid")" 2>/dev/null && [ $waited -lt 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if display_ours $i; then
        shift
        continue
    fi
    kill "$(cat "$lanes/$i/xvfb.pid")" 2>/dev/null
    tries=$((tries + 1))
    if [ $tries -gt 20 ]; then
        echo "No free X display for lane $i from :$LANE_DISPLAYS_FROM on" >&2
        exit 1
    fi
    start_display $i
done
shift

# The lanes' sessions, all at once: a new prefix takes several seconds (a
# 64-bit one about half a minute).
for i in $all_lanes; do
    (
        lane_env $i
        mkdir -p "$XDG_DATA_HOME"
        # A prefix counts as made once its making has ended: one whose making
        # was interrupted is made again.
        if [ ! -f "$lanes/$i/prefix-made" ]; then
            echo "Creating the Wine prefix of lane $i (once)..."
            rm -rf "$WINEPREFIX"
            mkdir -p "$WINEPREFIX"
            # In the session that made the prefix, a first window after a
            # pause (Wine starts its desktop process anew for it) mostly
            # waits 10 s for Wine's RPC service and then goes on without it;
            # in a later session on the same prefix it does not wait. So the
            # prefix is made in a session of its own, which ends once Wine's
            # own processes are done with it.
            wineboot -i </dev/null >/dev/null 2>&1
            wineserver -w
            [ -f "$WINEPREFIX/system.reg" ] && : >"$lanes/$i/prefix-made"
        fi
        wineserver -p >/dev/null 2>&1
        # Wine's own background processes (services, the desktop window)
        # start here, with no terminal or pipe of the caller's: a test runner
        # waits for its tests' output to close, which a background process
        # holding it would prevent.
        wineboot -i </dev/null >/dev/null 2>&1
    ) 9<&- &
    sessions="$sessions $!"
done
# shellcheck disable=SC2086
wait $sessions
sessions=""

# Prints the resource entries for N lanes, ids 0 to N-1.
resource_ids() {
    i=0
    while [ $i -lt "$1" ]; do
        [ $i -gt 0 ] && printf ', '
        printf '{"id": "%d", "slots": 1}' $i
        i=$((i + 1))
    done
}
{
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"lane": ['
    resource_ids "$count"
    printf '], "lane64": ['
    resource_ids "$lanes64"
    printf ']}]}\n'
} >"$lanes/resources.json"

# The command runs in the background, so that a signal to this script is
# taken at once and not only once the command has ended.
"$@" &
command_pid=$!
wait $command_pid
rc=$?
command_pid=""
exit $rc
