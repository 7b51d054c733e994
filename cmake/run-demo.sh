#!/bin/sh
# The demo: the stand-in mail client with the built plug-in, on the Wine
# session that cmake/with-wine-session.sh opened. LANG_JA=1 runs it under the
# Japanese code page with Japanese attachment names; INTERACTIVE=1 leaves the
# window open on the user's display. With "server" as its second argument,
# in a 64-bit prefix: the menu of a 64-bit-only shell extension through the
# plug-in's menu server.
set -eu
build=$1
mkdir -p "$build/demo"

if [ "${2:-}" = server ]; then
    server_bmp="$build/demo/menu-server.bmp"
    server_png="$build/demo/menu-server.png"
    rm -f "$server_bmp" "$server_png"
    sh cmake/wine-run "$build/bin/quillohost.exe" --server-screenshot "$(winepath -w "$server_bmp")"
    convert "$server_bmp" "$server_png"
    rm -f "$server_bmp"
    echo "Screenshot of the 64-bit extension's submenu through the menu server: $server_png"
    exit 0
fi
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
