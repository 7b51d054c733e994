#!/bin/sh
# The benchmarks, on the Wine session that cmake/with-wine-session.sh opened.
# Each prints a table and its RESULT lines; the MACHINE lines before and
# after them say where and when (cmake/write-figures.sh reads them).
set -u
build=$1
status=0
sh cmake/machine-line.sh
sh cmake/wine-run "$build/bin/hook_bench.exe" || status=1
sh cmake/wine-run "$build/bin/menu_bench.exe" || status=1
sh cmake/wine-run "$build/bin/click_bench.exe" || status=1
sh cmake/machine-line.sh
exit $status
