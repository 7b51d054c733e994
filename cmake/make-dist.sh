#!/bin/sh
# Writes the release into OUT: quillobrante-BUILD.zip (the DLL, the 64-bit
# menu server quillobrante64.exe beside it, the trace build's DLL as
# debug/quillobrante.dll, LICENSE and the English and Japanese read-me
# texts), the DLL's debug file beside it, and
# SHA256SUMS. The same commit gives the same bytes wherever and whenever it is
# built: the zip's entries carry the commit's time (or SOURCE_DATE_EPOCH's), in
# a fixed order, with fixed modes and no owners or extra attributes. Then it
# checks the zip: exactly those files, the DLL and the server in it the built
# ones that the tests load and the trace build's the built one.
# BUILD is the build's name, which BUILD_FILE holds (cmake/build-version.cmake):
# the release's VERSION at its tag, and otherwise what git describes, so that
# a zip of later work is not taken for the release.
# Signed when SIGN_CERT and SIGN_KEY are set (docs/releasing.md): the three
# programs in the zip carry an Authenticode signature, and the zip and its
# checksum hold the signed files. Unsigned otherwise.
# Usage: make-dist.sh VERSION BUILD_FILE DLL TRACE_DLL SERVER OUT
#   [SIGN_CERT=certificates SIGN_KEY=key [SIGN_PASS_FILE=file] [SIGN_TIMESTAMP=url]]
set -eu

version=$1 build_file=$2 dll=$3 trace_dll=$4 server=$5 out=$6
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cat "$build_file")
zipname=quillobrante-$build.zip
# Sorted as unzip lists them, so that the check compares like with like.
files="LICENSE README-ja.txt README.txt debug/quillobrante.dll quillobrante.dll quillobrante64.exe"

signing=no
if [ -n "${SIGN_CERT:-}" ] || [ -n "${SIGN_KEY:-}" ]; then
    if [ -z "${SIGN_CERT:-}" ] || [ -z "${SIGN_KEY:-}" ]; then
        echo "Signing needs both SIGN_CERT (the certificate and its chain) and SIGN_KEY (its private key)" >&2
        exit 1
    fi
    if ! command -v osslsigncode >/dev/null 2>&1; then
        echo "Signing needs osslsigncode (sh cmake/setup.sh installs it)" >&2
        exit 1
    fi
    signing=yes
fi

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if ! SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct 2>/dev/null); then
        echo "Not a git checkout: set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)" >&2
        exit 1
    fi
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# Notepad on older Windows wants CRLF; on a Japanese Windows it reads UTF-8
# only with a byte-order mark.
crlf() { sed 's/\r*$/\r/'; }
readme() { sed "s/@VERSION@/$version/g" "$src/release/$1" | crlf; }
crlf <"$src/LICENSE" >"$stage/LICENSE"
readme README.txt >"$stage/README.txt"
{
    printf '\357\273\277'
    readme README-ja.txt
} >"$stage/README-ja.txt"
cp "$dll" "$stage/quillobrante.dll"
cp "$server" "$stage/quillobrante64.exe"
mkdir "$stage/debug"
cp "$trace_dll" "$stage/debug/quillobrante.dll"

# Without a time stamp the signature's time is the release's, so that one
# commit signed with one key gives the same bytes; a time stamp
# (SIGN_TIMESTAMP, a server's address) keeps the signature valid after the
# certificate expires.
if [ $signing = yes ]; then
    for name in quillobrante.dll quillobrante64.exe debug/quillobrante.dll; do
        file=$stage/$name
        set -- -certs "$SIGN_CERT" -key "$SIGN_KEY" -h sha256 -n Quillobrante+
        [ -n "${SIGN_PASS_FILE:-}" ] && set -- "$@" -readpass "$SIGN_PASS_FILE"
        if [ -n "${SIGN_TIMESTAMP:-}" ]; then
            set -- "$@" -ts "$SIGN_TIMESTAMP"
        else
            set -- "$@" -time "$SOURCE_DATE_EPOCH"
        fi
        if ! osslsigncode sign "$@" -in "$file" -out "$file.signed" >"$stage/sign.log" 2>&1; then
            cat "$stage/sign.log" >&2
            echo "Signing $name failed" >&2
            exit 1
        fi
        mv "$file.signed" "$file"
    done
    rm -f "$stage/sign.log"
fi
(cd "$stage" && chmod 644 $files && touch -d "@$SOURCE_DATE_EPOCH" $files)

mkdir -p "$out"
out=$(cd "$out" && pwd)
# zip adds to an archive that exists: every release starts from nothing.
rm -f "$out"/quillobrante-*.zip "$out/SHA256SUMS"
# The entries' times are DOS times, which zip writes in local time.
(cd "$stage" && TZ=UTC zip -q -X -D "$out/$zipname" $files)
cp "$dll.debug" "$out/quillobrante.dll.debug"
(cd "$out" && sha256sum "$zipname" quillobrante.dll.debug >SHA256SUMS)

listed=$(unzip -Z1 "$out/$zipname" | tr '\n' ' ')
if [ "$listed" != "$files " ]; then
    echo "The zip holds [$listed], not exactly [$files]" >&2
    exit 1
fi
# A signature is written after the program's bytes (padded to eight bytes),
# with the PE checksum and the certificate table's entry in the headers: the
# signed program is the built one where these are left out.
unsigned_part() {
    head -c "$(wc -c <"$2")" "$1" >"$3"
    pe=$(od -An -tu4 -j 60 -N4 "$3" | tr -d ' ')
    # The optional header's magic: 267 for 32-bit programs, 523 for 64-bit.
    if [ "$(od -An -tu2 -j $((pe + 24)) -N2 "$3" | tr -d ' ')" = 267 ]; then
        directories=$((pe + 24 + 96))
    else
        directories=$((pe + 24 + 112))
    fi
    printf '\000\000\000\000' | dd of="$3" bs=1 seek=$((pe + 24 + 64)) conv=notrunc status=none
    printf '\000\000\000\000\000\000\000\000' | dd of="$3" bs=1 seek=$((directories + 4 * 8)) conv=notrunc status=none
}
for entry in quillobrante.dll:"$dll" quillobrante64.exe:"$server" debug/quillobrante.dll:"$trace_dll"; do
    unzip -p "$out/$zipname" "${entry%%:*}" >"$stage/zipped"
    cp "${entry#*:}" "$stage/built"
    if [ $signing = yes ]; then
        unsigned_part "$stage/zipped" "$stage/built" "$stage/zipped.unsigned"
        mv "$stage/zipped.unsigned" "$stage/zipped"
        unsigned_part "$stage/built" "$stage/built" "$stage/built.unsigned"
        mv "$stage/built.unsigned" "$stage/built"
    fi
    if ! cmp -s "$stage/zipped" "$stage/built"; then
        echo "The zip's ${entry%%:*} is not the built one that the tests load" >&2
        exit 1
    fi
done
(cd "$out" && sha256sum --check --quiet SHA256SUMS)

if [ $signing = yes ]; then
    echo "Release $build, signed, in $out:"
else
    echo "Release $build in $out:"
fi
(cd "$out" && cat SHA256SUMS)
