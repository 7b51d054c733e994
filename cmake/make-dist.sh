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
# Usage: make-dist.sh VERSION BUILD_FILE DLL TRACE_DLL SERVER OUT
set -eu

version=$1 build_file=$2 dll=$3 trace_dll=$4 server=$5 out=$6
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cat "$build_file")
zipname=quillobrante-$build.zip
# Sorted as unzip lists them, so that the check compares like with like.
files="LICENSE README-ja.txt README.txt debug/quillobrante.dll quillobrante.dll quillobrante64.exe"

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
for entry in quillobrante.dll:"$dll" quillobrante64.exe:"$server" debug/quillobrante.dll:"$trace_dll"; do
    zipped=$(unzip -p "$out/$zipname" "${entry%%:*}" | sha256sum | cut -d' ' -f1)
    built=$(sha256sum <"${entry#*:}" | cut -d' ' -f1)
    if [ "$zipped" != "$built" ]; then
        echo "The zip's ${entry%%:*} ($zipped) is not the built one that the tests load ($built)" >&2
        exit 1
    fi
done
(cd "$out" && sha256sum --check --quiet SHA256SUMS)

echo "Release $build in $out:"
(cd "$out" && cat SHA256SUMS)
