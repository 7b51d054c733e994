#!/bin/sh
# The demo: the stand-in mail client with the built plug-in, on the Wine
# session that cmake/with-wine-session.sh opened. LANG_JA=1 runs it under the
# Japanese code page with Japanese attachment names; INTERACTIVE=1 leaves the
# window open on the user's display.
set -eu
build=$1
mkdir -p "$build/demo"
bmp="$build/demo/menu.bmp"
png="$build/demo/menu.png"

if [ "${LANG_JA:-}" = 1 ]; then
    export LC_ALL=ja_JP.UTF-8
fi

if [ "${INTERACTIVE:-}" = 1 ]; then
    sh cmake/wine-run "$build/bin/quillohost.exe" --interactive
    exit $?
fi

rm -f "$bmp" "$png"
sh cmake/wine-run "$build/bin/quillohost.exe" --screenshot "$(winepath -w "$bmp")"
convert "$bmp" "$png"
rm -f "$bmp"
echo "Screenshot of the host window with the menu open: $png"
