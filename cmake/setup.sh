#!/bin/sh
# Installs what the build and the tests need, and nothing else; quick when all
# is present. Without root it names the missing packages and fails.
set -eu

need=""
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have_cmd i686-w64-mingw32-g++-posix || need="$need g++-mingw-w64-i686"
have_pkg mingw-w64-i686-dev || need="$need mingw-w64-i686-dev"
# The 64-bit menu server and the 64-bit test shell extension.
have_cmd x86_64-w64-mingw32-g++-posix || need="$need g++-mingw-w64-x86-64-posix"
have_pkg mingw-w64-x86-64-dev || need="$need mingw-w64-x86-64-dev"
have_cmd cmake || need="$need cmake"
have_cmd ninja || need="$need ninja-build"
[ -f /usr/src/googletest/CMakeLists.txt ] || need="$need googletest"
have_cmd Xvfb || need="$need xvfb"
# Keys pressed through the X server, as a real keyboard's are (the key tests).
have_cmd xdotool || need="$need xdotool"
have_pkg imagemagick || need="$need imagemagick"
# The release zip of `make dist`, and its check.
have_cmd zip || need="$need zip"
have_cmd unzip || need="$need unzip"
# The release's programs signed (make dist SIGN_CERT=... SIGN_KEY=...), and
# the test that signs them with a throwaway certificate and verifies them.
have_cmd osslsigncode || need="$need osslsigncode"
have_cmd openssl || need="$need openssl"
# Which build a zip is (cmake/build-version.cmake) and the release's time.
have_cmd git || need="$need git"
# Japanese glyphs for the menus and names of `make demo LANG_JA=1`.
have_pkg fonts-ipafont-gothic || need="$need fonts-ipafont-gothic"
have_cmd wine || need="$need wine"
i386=no
dpkg --print-foreign-architectures | grep -qx i386 && i386=yes
have_pkg wine32:i386 || need="$need wine32:i386"
# 64-bit Wine beside the 32-bit one, for the 64-bit prefixes of the tests that
# run the menu server; the 32-bit prefixes stay 32-bit (WINEARCH=win32).
have_pkg wine64 || need="$need wine64"

# The fuzz targets (fuzz/): clang, and its libFuzzer and sanitizer run
# time, which Debian ships apart, in the package of clang's own version
# (libclang-rt-14-dev on Debian 12, libclang-rt-19-dev on Debian 13).
clang_major() { clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1; }
fuzzer_links() {
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
        clang++ -x c++ -fsanitize=fuzzer,address,undefined -o /dev/null - >/dev/null 2>&1
}
have_cmd clang++ || need="$need clang"
rt_missing() { have_cmd clang++ && ! fuzzer_links; }
rt_missing && need="$need libclang-rt-$(clang_major)-dev"

# Wine keeps non-ASCII file names only under a Unix locale that the C
# library knows: the Japanese code page runs need ja_JP.UTF-8 generated.
have_ja_locale() { locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; }
have_pkg locales || need="$need locales"

make_ja_locale() {
    have_ja_locale && return 0
    if [ "$(id -u)" != 0 ]; then
        echo "Missing the ja_JP.UTF-8 locale; generate it with: sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8" >&2
        return 1
    fi
    echo "Generating the ja_JP.UTF-8 locale"
    localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
}

if [ -z "$need" ]; then
    make_ja_locale
    exec sh "$(dirname "$0")/setup-32bit.sh"
fi

if [ "$(id -u)" != 0 ]; then
    echo "Missing packages:$need" >&2
    [ "$i386" = yes ] || echo "First enable 32-bit packages: sudo dpkg --add-architecture i386 && sudo apt-get update" >&2
    echo "Install them with: sudo apt-get install --no-install-recommends$need" >&2
    case "$need" in *" clang"*) echo "then clang's libFuzzer run time: sudo apt-get install libclang-rt-VERSION-dev (VERSION: clang's major version)" >&2 ;; esac
    exit 1
fi

echo "Installing:$need"
[ "$i386" = yes ] || dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
# Another installation may hold dpkg's lock for a while.
apt-get -o DPkg::Lock::Timeout=300 update -q
# shellcheck disable=SC2086
apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends $need
# Clang installed just now: its version names the run time's package.
if rt_missing; then
    apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "libclang-rt-$(clang_major)-dev"
fi
make_ja_locale
sh "$(dirname "$0")/setup-32bit.sh"
