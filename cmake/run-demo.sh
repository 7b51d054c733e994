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
ext_bmp="$build/demo/menu-extension.bmp"
ext_png="$build/demo/menu-extension.png"

if [ "${LANG_JA:-}" = 1 ]; then
    export LC_ALL=ja_JP.UTF-8
fi

if [ "${INTERACTIVE:-}" = 1 ]; then
    sh cmake/wine-run "$build/bin/quillohost.exe" --interactive
    exit $?
fi

rm -f "$bmp" "$png" "$ext_bmp" "$ext_png"
sh cmake/wine-run "$build/bin/quillohost.exe" --screenshot "$(winepath -w "$bmp")" \
    --extension-screenshot "$(winepath -w "$ext_bmp")"
convert "$bmp" "$png"
convert "$ext_bmp" "$ext_png"
rm -f "$bmp" "$ext_bmp"
echo "Screenshot of the host window with the menu open: $png"
echo "Screenshot of the test shell extension's submenu open: $ext_png"
