#!/bin/sh
# Runs one test program under Wine in the lane that CTest gave it
# (CTEST_RESOURCE_GROUP_0_LANE, "id:N,slots:1"; CTEST_RESOURCE_GROUP_0_LANE64
# for a lane with a 64-bit prefix): that lane's display, Wine prefix and
# desktop data folder, which cmake/with-wine-lanes.sh set up under
# BUILD/lanes. Run outside the lanes (no resource given), it keeps the display
# and the prefix of the caller's session, as cmake/with-wine-session.sh gives
# them. The desktop data folder (where Wine's Recycle Bin keeps what the
# shell's Delete takes away) is always one inside the build tree.
# Usage: in-lane.sh BUILD PROGRAM [ARGUMENTS...]
set -u
build=$1
shift
lane=${CTEST_RESOURCE_GROUP_0_LANE:-}
lane64=${CTEST_RESOURCE_GROUP_0_LANE64:-}
if [ -n "$lane64" ]; then
    lane=$lane64
    WINEARCH=win64
    export WINEARCH
fi
if [ -n "$lane" ]; then
    id=${lane#id:}
    id=${id%%,*}
    [ -n "$lane64" ] && id=w64-$id
    dir=$build/lanes/$id
    if [ ! -f "$dir/display" ]; then
        echo "Lane $id is not running: run the tests through cmake/with-wine-lanes.sh (make test)" >&2
        exit 1
    fi
    DISPLAY=":$(cat "$dir/display")"
    WINEPREFIX=$dir/wineprefix
    XDG_DATA_HOME=$dir/xdg-data
    export DISPLAY WINEPREFIX
else
    XDG_DATA_HOME=$build/xdg-data
    mkdir -p "$XDG_DATA_HOME"
fi
export XDG_DATA_HOME
exec sh "$(dirname "$0")/wine-run" "$@"
