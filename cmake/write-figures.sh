#!/bin/sh
# Writes the figures of one run of `make soak` or `make bench` into their
# document, between the lines <!-- figures KIND: begin --> and
# <!-- figures KIND: end -->: a line naming the run (its date, the machine
# and the load that cmake/run-soak.sh and cmake/run-bench.sh print as their
# MACHINE lines) and a table made of the run's RESULT lines. Every figure of
# the table comes from the log; one that the log lacks shows as "-".
# Usage: make soak 2>&1 | tee build/soak.log
#        sh cmake/write-figures.sh soak build/soak.log
# (KIND bench: docs/performance.md; soak: docs/reliability.md)
set -eu

kind=$1 log=$2
src=$(cd "$(dirname "$0")/.." && pwd)
case $kind in
    soak) doc=$src/docs/reliability.md ;;
    bench) doc=$src/docs/performance.md ;;
    *) echo "KIND is soak or bench, not $kind" >&2; exit 2 ;;
esac
grep -q "^<!-- figures $kind: begin -->" "$doc" || { echo "$doc has no figures $kind markers" >&2; exit 1; }
grep -q '^RESULT ' "$log" || { echo "$log holds no RESULT lines" >&2; exit 1; }

# Each row: a label, a tab, and the cell, whose {name} stand for the RESULT
# values of that name.
rows() {
    case $kind in
    soak) cat <<'EOF'
Escape cycles / menus / requests / releases / unpaired texts	{escape_cycles} / {escape_menus} / {escape_requests} / {escape_releases} / {escape_unpaired_texts}
Escape cycles: growth of handles, committed bytes	{escape_handle_growth}, {escape_memory_growth_bytes}
Copy cycles / menus / requests / releases / unpaired texts	{copy_cycles} / {copy_menus} / {copy_requests} / {copy_releases} / {copy_unpaired_texts}
Copy cycles: growth of handles, committed bytes	{copy_handle_growth}, {copy_memory_growth_bytes}
Load cycles run / sampled with right-clicks	{load_cycles} / {load_cycles_sampled_with_clicks}
Load cycles: growth of handles, committed bytes, TLS slots	{load_handle_growth}, {load_memory_growth_bytes}, {load_tls_slot_growth}
Allocations on the right-click path (two roads) / injected faults survived	{faults_allocations_on_path} / {faults_injected_and_survived}
Bad inputs tried, code page 1252; 932	{bad_inputs_tried#1}; {bad_inputs_tried#2}
Bad inputs: identifiers left allocated, 1252; 932	{bad_inputs_identifiers_left#1}; {bad_inputs_identifiers_left#2}
Bad inputs: identifiers that are no entry of the first path's folder, 1252; 932	{bad_inputs_identifiers_not_files_of_the_folder#1}; {bad_inputs_identifiers_not_files_of_the_folder#2}
Bad inputs: growth of handles, committed bytes, 1252; 932	{bad_inputs_handle_growth#1}, {bad_inputs_memory_growth_bytes#1}; {bad_inputs_handle_growth#2}, {bad_inputs_memory_growth_bytes#2}
EOF
    ;;
    bench) sed -n '/^# rows$/,$p' "$src/cmake/bench-rows.txt" | sed '1d' ;;
    esac
}

machine=$(grep '^MACHINE ' "$log" | head -1 | cut -d' ' -f2- || true)
[ -n "$machine" ] || machine="machine not recorded in the log"
ended=$(grep '^MACHINE ' "$log" | sed -n '2p' | cut -d' ' -f2- || true)

table=$(mktemp)
trap 'rm -f "$table"' EXIT
{
    echo "Written by \`sh cmake/write-figures.sh $kind\` from one run of \`make $kind\`: $machine.${ended:+ Later in the run: $ended.}"
    echo
    echo "| figure | value |"
    echo "|---|---|"
    rows | awk -F'\t' -v logfile="$log" '
        BEGIN {
            while ((getline line < logfile) > 0) {
                if (line !~ /^RESULT /) continue
                split(line, f, " ")
                seen[f[2]]++
                value[f[2] "#" seen[f[2]]] = f[3]
                if (seen[f[2]] == 1) value[f[2]] = f[3]
            }
        }
        {
            cell = $2
            out = ""
            while (match(cell, /\{[^}]+\}/)) {
                key = substr(cell, RSTART + 1, RLENGTH - 2)
                v = (key in value) ? value[key] : "-"
                out = out substr(cell, 1, RSTART - 1) v
                cell = substr(cell, RSTART + RLENGTH)
            }
            print "| " $1 " | " out cell " |"
        }'
} >"$table"

awk -v kind="$kind" -v table="$table" '
    $0 == "<!-- figures " kind ": begin -->" { print; while ((getline line < table) > 0) print line; skip = 1; next }
    $0 == "<!-- figures " kind ": end -->" { skip = 0 }
    !skip' "$doc" >"$doc.new"
mv "$doc.new" "$doc"
echo "Wrote the $kind figures into $doc"
