#!/bin/sh
# The tests of make test: CTest runs up to JOBS of them at once, each Wine
# test in a lane of its own (cmake/with-wine-lanes.sh), with no more lanes
# than tests to run. The tests labelled win64 run in lanes with a 64-bit
# prefix, as many as they and JOBS allow; the others in 32-bit ones. TESTS,
# when given, is a regular expression: only the tests whose names match run.
# Usage: run-tests.sh BUILD JOBS [TESTS]
set -u
build=$(cd "$1" && pwd) jobs=$2 tests=${3:-}
src=$(cd "$(dirname "$0")/.." && pwd)

set -- ctest --test-dir "$build" --output-on-failure
[ -n "$tests" ] && set -- "$@" -R "$tests"
total=$("$@" -N | sed -n 's/^Total Tests: *//p')
total64=$("$@" -N -L '^win64$' | sed -n 's/^Total Tests: *//p')
total=$((${total:-0} - ${total64:-0}))
lanes=$jobs
[ "$total" -lt "$lanes" ] && lanes=$total
[ "$lanes" -lt 1 ] && lanes=1
# A 64-bit prefix takes about 1.3 GB: two at most.
lanes64=$jobs
[ "$lanes64" -gt 2 ] && lanes64=2
[ "${total64:-0}" -lt "$lanes64" ] && lanes64=${total64:-0}
export LANES64=$lanes64

# lanes_script_test runs the lanes script on a lane folder of its own, whose
# prefix takes a new clone's first run half a minute to make, with every
# test beside it. Made here, while the run's own lanes are made, it is ready
# when the tests start; the tests wait for it. Its displays are looked for
# far above the run's. The making is a lanes run of its own: a Ctrl-C
# reaches it too (it gets SIGINT back, which a background job lacks), and it
# ends itself once the run's script, its parent, has gone.
maker=""
script_lane=$build/lanes-script-test
if [ ! -f "$script_lane/0/prefix-made" ] &&
    "$@" -N | grep -q '^ *Test *#[0-9]*: lanes_script_test$'; then
    LANES64=0 LANE_DISPLAYS_FROM=$((${LANE_DISPLAYS_FROM:-100} + 200)) env --default-signal=INT \
        sh "$src/cmake/with-wine-lanes.sh" "$script_lane" 1 true >/dev/null 2>&1 &
    maker=$!
fi
exec sh "$src/cmake/with-wine-lanes.sh" "$build/lanes" "$lanes" \
    sh -c 'while [ -n "$0" ] && kill -0 "$0" 2>/dev/null; do sleep 0.2; done; exec "$@"' "$maker" \
    "$@" -j "$jobs" --resource-spec-file "$build/lanes/resources.json"
