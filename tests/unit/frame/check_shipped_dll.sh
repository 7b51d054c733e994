#!/bin/sh
# The DLL that the tests load is the one that ships: no time stamp anywhere in
# its PE file, no symbol table and no debugging sections, a debug link naming
# the file beside it with that file's CRC, and no path of the build's folders
# in either file.
# Usage: check_shipped_dll.sh DLL OBJDUMP OBJCOPY SOURCE_DIR BINARY_DIR
set -eu

dll=$1 objdump=$2 objcopy=$3 source_dir=$4 binary_dir=$5
debug=$dll.debug
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

[ -f "$debug" ] || {
    echo "FAIL: no $debug beside the DLL"
    exit 1
}

# Little-endian 32-bit number at a byte offset of a file.
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }

pe=$(u32 "$dll" 60)
[ "$(u32 "$dll" $((pe + 8)))" = 0 ] || fail "the PE file header has a time stamp"
# The export directory's stamp, and every resource directory's.
dump=$(TZ=UTC "$objdump" -p "$dll")
echo "$dump" | grep 'Time/Date stamp' | grep -qv 'stamp[[:space:]]*0$' && fail "the export directory has a time stamp"
echo "$dump" | grep -o 'Time: [0-9a-f]*' | grep -qv 'Time: 00000000' && fail "a resource directory has a time stamp"

"$objdump" -t "$dll" | grep -qx 'no symbols' || fail "the DLL keeps its symbol table"
"$objdump" -h "$dll" | grep -q ' \.debug_' && fail "the DLL keeps debugging sections"
"$objdump" -t "$debug" | grep -q 'EDH_OnHandleEvent' || fail "$debug lacks the plug-in's symbols"
"$objdump" -h "$debug" | grep -q ' \.debug_info' || fail "$debug lacks the debugging information"

# The debug link: the file name, NUL-padded to four bytes, then the CRC-32 of
# the debug file, little-endian. gzip's trailer holds the same CRC, in the same
# byte order.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$objcopy" --dump-section .gnu_debuglink="$work/link" "$dll" "$work/copy" || fail "the DLL has no debug link"
if [ -f "$work/link" ]; then
    name=$(tr '\000' '\n' <"$work/link" | head -n 1)
    [ "$name" = quillobrante.dll.debug ] || fail "the debug link names '$name'"
    size=$(wc -c <"$work/link")
    link_crc=$(od -An -tx1 -j $((size - 4)) "$work/link" | tr -d ' \n')
    file_crc=$(gzip -c <"$debug" | tail -c 8 | head -c 4 | od -An -tx1 | tr -d ' \n')
    [ "$link_crc" = "$file_crc" ] || fail "the debug link's CRC $link_crc is not that of $debug ($file_crc)"
fi

for file in "$dll" "$debug"; do
    for dir in "$source_dir" "$binary_dir"; do
        grep -qaF "$dir" "$file" && fail "$file holds the build path $dir"
    done
done

[ "$failed" = 0 ] && echo "the shipped DLL: no time stamp, stripped, linked to its debug file, no build path"
exit "$failed"
