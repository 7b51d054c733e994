#!/bin/sh
# The benchmarks, on the Wine session that cmake/with-wine-session.sh opened.
# Each prints a table and its RESULT lines; the MACHINE lines before and
# after them say where and when (cmake/write-figures.sh reads them). With
# "server" as its second argument, in a 64-bit prefix: the figures of the
# menu server's road.
set -u
build=$1
status=0
sh cmake/machine-line.sh
if [ "${2:-}" = server ]; then
    sh cmake/wine-run "$build/bin/server_click_bench.exe" || status=1
    sh cmake/wine-run "$build/bin/first_click_bench.exe" || status=1
    sh cmake/machine-line.sh
    exit $status
fi
sh cmake/wine-run "$build/bin/hook_bench.exe" || status=1
sh cmake/wine-run "$build/bin/menu_bench.exe" || status=1
sh cmake/wine-run "$build/bin/click_bench.exe" || status=1
sh cmake/machine-line.sh
exit $status
