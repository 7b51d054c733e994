#!/bin/sh
# make fuzz: the code-page tables written afresh under Wine, then every fuzz
# target fuzzed for FUZZ_SECONDS at once beside the others and beside the
# path rules against Wine's path handling (which needs no native core of its
# own to wait for), the new inputs that add coverage merged into
# fuzz/corpus/. Any finding fails the run and names the target and the
# input.
# Usage: run-fuzz.sh BUILD SECONDS
set -u
build=$(cd "$1" && pwd) seconds=$2
src=$(cd "$(dirname "$0")/.." && pwd)
tables=$build/fuzz/tables
mkdir -p "$tables"

# One Wine session, in the build's own prefix, for both Wine programs.
sh "$src/cmake/with-wine-session.sh" sh "$src/cmake/wine-run" "$build/bin/fuzz_platform_dump.exe" "Z:$tables" ||
    { echo "the platform dump failed under Wine" >&2; exit 1; }
"$build/fuzz-native/platform_self_test" "$tables" || exit 1

export QUILLO_FUZZ_TABLES=$tables
sh "$src/cmake/with-wine-session.sh" sh "$src/cmake/wine-run" "$build/bin/path_rules_wine_diff.exe" "$seconds" \
    >"$build/fuzz/path_rules_wine_diff.out" 2>&1 &
pids="$!"
for target in host_lines path_rules folder_entries item_list server_messages; do
    MERGE=1 sh "$src/fuzz/run-target.sh" "$build/fuzz-native/${target}_fuzz" "$src/fuzz/corpus/$target" "$seconds" \
        "$build/fuzz/work-long/$target" >"$build/fuzz/$target.out" 2>&1 &
    pids="$pids $!"
done
failed=0
for pid in $pids; do wait "$pid" || failed=1; done
for target in host_lines path_rules folder_entries item_list server_messages path_rules_wine_diff; do
    cat "$build/fuzz/$target.out"
done
[ "$failed" = 0 ] && echo "make fuzz: no finding" || echo "make fuzz: FINDINGS above" >&2
exit "$failed"
