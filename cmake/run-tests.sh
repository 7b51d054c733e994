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
exec sh "$src/cmake/with-wine-lanes.sh" "$build/lanes" "$lanes" \
    "$@" -j "$jobs" --resource-spec-file "$build/lanes/resources.json"
