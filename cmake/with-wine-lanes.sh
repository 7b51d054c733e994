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
# LANES64 more lanes (none unless set) have a 64-bit prefix each (WINEARCH
# win64, in LANES/w64-N), for the tests that run a 64-bit program; CTest
# knows them as the resource "lane64". The COUNT lanes stay 32-bit.
# Usage: [LANES64=N] with-wine-lanes.sh LANES COUNT COMMAND...
set -u

lanes=$1 count=$2
shift 2
: "${LANE_DISPLAYS_FROM:=100}"
: "${LANES64:=0}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=}"
export WINEARCH=win32

mkdir -p "$lanes"
lanes=$(cd "$lanes" && pwd)

# The lanes' folder names: 0 to COUNT-1, then w64-0 to w64-(LANES64-1).
all_lanes=""
i=0
while [ $i -lt "$count" ]; do
    all_lanes="$all_lanes $i"
    i=$((i + 1))
done
i=0
while [ $i -lt "$LANES64" ]; do
    all_lanes="$all_lanes w64-$i"
    i=$((i + 1))
done

lane_env() {
    export DISPLAY=":$(cat "$lanes/$1/display")"
    export WINEPREFIX="$lanes/$1/wineprefix"
    export XDG_DATA_HOME="$lanes/$1/xdg-data"
    case $1 in
    w64-*) export WINEARCH=win64 ;;
    *) export WINEARCH=win32 ;;
    esac
}

cleanup() {
    for i in $all_lanes; do
        [ -f "$lanes/$i/display" ] && (lane_env $i && wineserver -k >/dev/null 2>&1)
        [ -f "$lanes/$i/xvfb.pid" ] && kill "$(cat "$lanes/$i/xvfb.pid")" 2>/dev/null
        rm -f "$lanes/$i/display" "$lanes/$i/xvfb.pid"
    done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

display_free() { [ ! -e "/tmp/.X11-unix/X$1" ] && [ ! -e "/tmp/.X$1-lock" ]; }

# Starts lane $1's X server on the first free display from $next on.
next=$LANE_DISPLAYS_FROM
start_display() {
    while ! display_free $next; do next=$((next + 1)); done
    mkdir -p "$lanes/$1"
    Xvfb ":$next" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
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
sessions=""
for i in $all_lanes; do
    (
        lane_env $i
        mkdir -p "$XDG_DATA_HOME"
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            echo "Creating the Wine prefix of lane $i (once)..."
            mkdir -p "$WINEPREFIX"
            # In the session that made the prefix, a first window after a
            # pause (Wine starts its desktop process anew for it) mostly
            # waits 10 s for Wine's RPC service and then goes on without it;
            # in a later session on the same prefix it does not wait. So the
            # prefix is made in a session of its own, which ends once Wine's
            # own processes are done with it.
            wineboot -i </dev/null >/dev/null 2>&1
            wineserver -w
        fi
        wineserver -p >/dev/null 2>&1
        # Wine's own background processes (services, the desktop window)
        # start here, with no terminal or pipe of the caller's: a test runner
        # waits for its tests' output to close, which a background process
        # holding it would prevent.
        wineboot -i </dev/null >/dev/null 2>&1
    ) &
    sessions="$sessions $!"
done
# shellcheck disable=SC2086
wait $sessions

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
    resource_ids "$LANES64"
    printf ']}]}\n'
} >"$lanes/resources.json"

"$@"
rc=$?
exit $rc
