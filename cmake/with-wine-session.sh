#!/bin/sh
# Runs a command inside one Wine session: a virtual X display when none is
# set, one persistent wineserver, and the project's own Wine prefix. The
# display and the server are stopped again however the command ends.
# WINEARCH is win32 unless the caller asks for win64 (the menu server's
# figures and demo, in a 64-bit prefix of their own).
set -u

: "${WINEPREFIX:?WINEPREFIX must name the project's Wine prefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=}"
export WINEARCH="${WINEARCH_SESSION:-win32}"

xvfb_pid=""
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT INT TERM

if [ -z "${DISPLAY:-}" ]; then
    n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    i=0
    while [ ! -e "/tmp/.X11-unix/X$n" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix (once)..."
    mkdir -p "$WINEPREFIX"
    # Made in a session of its own, which ends once Wine's own processes are
    # done with it: in the session that made a prefix, a first window after a
    # pause mostly waits 10 s for Wine's RPC service (cmake/with-wine-lanes.sh).
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
fi
wineserver -p >/dev/null 2>&1
# Wine's own background processes (services, the desktop window) are started
# here, with no terminal or pipe of the caller's: a test runner waits for its
# tests' output to close, which a background process holding it would prevent.
wineboot -i </dev/null >/dev/null 2>&1

"$@"
rc=$?
exit $rc
