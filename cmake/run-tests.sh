#!/bin/sh
# The tests of make test: CTest runs up to JOBS of them at once, each Wine
# test in a lane of its own (cmake/with-wine-lanes.sh), with no more lanes
# than tests to run. TESTS, when given, is a regular expression: only the
# tests whose names match run.
# Usage: run-tests.sh BUILD JOBS [TESTS]
set -u
build=$(cd "$1" && pwd) jobs=$2 tests=${3:-}
src=$(cd "$(dirname "$0")/.." && pwd)

set -- ctest --test-dir "$build" --output-on-failure
[ -n "$tests" ] && set -- "$@" -R "$tests"
total=$("$@" -N | sed -n 's/^Total Tests: *//p')
lanes=$jobs
[ "${total:-0}" -lt "$lanes" ] && lanes=$total
[ "$lanes" -lt 1 ] && lanes=1
exec sh "$src/cmake/with-wine-lanes.sh" "$build/lanes" "$lanes" \
    "$@" -j "$jobs" --resource-spec-file "$build/lanes/resources.json"
