#!/bin/sh
# One fuzz target: replays its corpus (fuzz/corpus/NAME) and fuzzes it for
# SECONDS more from there. Any finding fails, naming the target and the
# input, which is kept in WORK. MERGE=1 (make fuzz) merges the new inputs that
# add coverage into the corpus in the tree.
# Usage: run-target.sh TARGET_BINARY CORPUS SECONDS WORK
set -u
bin=$1 corpus=$2 seconds=$3 work=$4
name=$(basename "$bin")
rm -rf "$work" && mkdir -p "$work/new" || exit 1
log=$work/log

# The corpus, each input once. libFuzzer prints "Running: FILE" before each.
set -- $(find "$corpus" -type f | sort)
if [ $# -gt 0 ]; then
    if ! "$bin" -rss_limit_mb=2048 "$@" >"$log" 2>&1; then
        input=$(sed -n 's/^Running: //p' "$log" | tail -n 1)
        cat "$log" >&2
        echo "$name: FINDING in the corpus replay, input $input" >&2
        echo "reproduce: $bin $input" >&2
        exit 1
    fi
fi
echo "$name: replayed $# inputs of the corpus"

[ "$seconds" = 0 ] && exit 0
if ! "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/new" "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    input=$(ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null | head -n 1)
    echo "$name: FINDING after fuzzing, input $input" >&2
    echo "reproduce: $bin $input" >&2
    exit 1
fi
# The figures: coverage (libFuzzer's edges) and executions per second.
cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
grep -E '^(#[0-9]+.*(DONE|pulse)|stat::(number_of_executed_units|average_exec_per_sec|new_units_added))' "$log" | tail -n 4
echo "$name: fuzzed ${seconds}s, $cov, no finding"
if [ "${MERGE:-0}" = 1 ] && [ -n "$(ls "$work/new")" ]; then
    "$bin" -merge=1 -rss_limit_mb=2048 "$corpus" "$work/new" >"$work/merge.log" 2>&1 || { cat "$work/merge.log" >&2; exit 1; }
    echo "$name: $(ls "$corpus" | wc -l) inputs in the corpus after the merge"
fi
exit 0
