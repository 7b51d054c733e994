#!/bin/sh
# The soak programs at their full counts (SOAK_MODE=long), on the Wine session
# that cmake/with-wine-session.sh opened; the Japanese code page run of the
# bad input as its CTest entry has it. Each prints its RESULT lines, and the
# MACHINE lines before and after them say where and when
# (cmake/write-figures.sh reads them); the exit code is non-zero when any of
# them failed.
set -u
build=$1
export SOAK_MODE=long
status=0
run() {
    echo "== $*"
    "$@" --gtest_brief=1 || status=1
}
sh cmake/machine-line.sh
run sh cmake/wine-run "$build/bin/soak_clicks_test.exe"
run sh cmake/wine-run "$build/bin/soak_load_cycles_test.exe"
run sh cmake/wine-run "$build/bin/fault_injection_test.exe"
run env LC_ALL=C.UTF-8 WINEDLLOVERRIDES="winedbg.exe,mscoree,mshtml=" sh cmake/wine-run "$build/bin/bad_input_test.exe"
run env LC_ALL=ja_JP.UTF-8 WINEDLLOVERRIDES="winedbg.exe,mscoree,mshtml=" sh cmake/wine-run "$build/bin/bad_input_test.exe"
sh cmake/machine-line.sh
exit $status
