#!/bin/sh
# The DLL that the tests load is the one that ships: no time stamp anywhere in
# its PE file, no symbol table and no debugging sections, a debug link naming
# the file beside it with that file's CRC, and no path of the build's folders
# in either file. And it is hardened as Windows' release checks for binaries
# ask: relocatable (DYNAMIC_BASE, with its relocations), data not executable
# (NX_COMPAT), no section both writable and executable, NO_SEH with no code
# that installs an exception handler frame, stack protection in its code, and
# nothing imported but the system DLLs listed below.
# Usage: check_shipped_dll.sh DLL OBJDUMP OBJCOPY NM SOURCE_DIR BINARY_DIR
set -eu

# The system DLLs that the plug-in may import, one a line.
allowed_imports="
kernel32.dll
user32.dll
shell32.dll
ole32.dll
msvcrt.dll
"

dll=$1 objdump=$2 objcopy=$3 nm=$4 source_dir=$5 binary_dir=$6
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

# Little-endian 16- and 32-bit numbers at a byte offset of a file.
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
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

# The optional header's DllCharacteristics, and the base relocation
# directory's size (data directory 5).
opt=$((pe + 24))
characteristics=$(u16 "$dll" $((opt + 70)))
for flag in DYNAMIC_BASE:64 NX_COMPAT:256 NO_SEH:1024; do
    [ $((characteristics & ${flag#*:})) -ne 0 ] || fail "the DLL is not marked ${flag%:*}"
done
[ "$(u32 "$dll" $((opt + 96 + 5 * 8 + 4)))" -gt 0 ] || fail "the DLL has no base relocations"

# Every section header's characteristics: MEM_EXECUTE is 0x20000000,
# MEM_WRITE 0x80000000.
sections=$(u16 "$dll" $((pe + 6)))
table=$((opt + $(u16 "$dll" $((pe + 20)))))
i=0
while [ $i -lt "$sections" ]; do
    header=$((table + i * 40))
    flags=$(u32 "$dll" $((header + 36)))
    if [ $((flags & 0x20000000)) -ne 0 ] && [ $((flags & 0x80000000)) -ne 0 ]; then
        fail "section $(dd if="$dll" bs=1 skip=$header count=8 2>/dev/null | tr -d '\000') is writable and executable"
    fi
    i=$((i + 1))
done

for name in $(echo "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z'); do
    echo "$allowed_imports" | grep -qx "$name" || fail "the DLL imports $name"
done

# NO_SEH holds only if no code links a handler frame into the thread's chain,
# whose head is fs:[0].
code=$("$objdump" -d "$dll")
echo "$code" | grep -Eq '(,|pop[lw]?[[:space:]]+)%fs:(0x0|0)$' && fail "the DLL's code writes fs:[0], an exception handler frame"

# Stack protection: functions read the guard and call the routine that ends
# the process when it was overwritten. The debug file's symbols give their
# addresses in the shipped DLL.
address() { "$nm" "$debug" | awk -v name="$1" '$3 == name { print $1 }' | head -n 1; }
guard=$(address ___stack_chk_guard)
check=$(address ___stack_chk_fail)
if [ -z "$guard" ] || [ -z "$check" ]; then
    fail "the DLL has no stack guard"
else
    reads=$(echo "$code" | grep -c "0x$guard,") || true
    calls=$(echo "$code" | grep -c "call   0x$check\$") || true
    [ "$reads" -gt 0 ] && [ "$calls" -gt 0 ] ||
        fail "no function checks the stack guard (read $reads times, its failure called from $calls places)"
fi

[ "$failed" = 0 ] && echo "the shipped DLL: no time stamp, stripped, linked to its debug file, no build path;" \
    "DYNAMIC_BASE, NX_COMPAT, NO_SEH, relocated, no writable code, system imports only," \
    "stack guard checked in $calls places"
exit "$failed"
