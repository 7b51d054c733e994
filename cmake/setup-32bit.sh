#!/bin/sh
# Makes sure that this machine runs 32-bit x86 programs: 32-bit Wine, which
# runs the plug-in and its tests, is one. Some virtual machines run a kernel
# whose 32-bit mode is switched off ("32-bit emulation disabled" in the kernel
# log; no 32-bit code segment at all): every 32-bit program then fails with
# "Exec format error". There the 32-bit programs run through qemu's user-mode
# emulator, registered with the kernel (binfmt_misc) for 32-bit x86 ELF files.
# Wine needs qemu 10 or later: under Debian 12's own qemu (7.2) it crashes, so
# on Debian 12 qemu comes from Debian's bookworm-backports.
# Quick when nothing is to be done; run by setup.sh once Wine is installed.
set -eu

entries=/proc/sys/fs/binfmt_misc
# The i386 loader comes with libc6:i386, which 32-bit Wine needs.
probe=/lib/ld-linux.so.2

runs_32bit() { "$probe" --version >/dev/null 2>&1; }

# The registered interpreter for 32-bit x86 ELF files, if one is visible.
registered_interpreter() {
    for entry in "$entries"/*; do
        [ -f "$entry" ] || continue
        grep -q '^magic 7f454c4601010100000000000000000002000300' "$entry" 2>/dev/null || continue
        sed -n 's/^interpreter //p' "$entry"
        return 0
    done
}

# qemu's major version, 0 when it does not run.
qemu_major() {
    "$1" --version 2>/dev/null | sed -n '1s/.*version \([0-9]*\)\..*/\1/p' | grep . || echo 0
}

# Native: 32-bit programs run, and not through an emulator.
interpreter=$(registered_interpreter || true)
if runs_32bit; then
    [ -z "$interpreter" ] && exit 0
    [ "$(qemu_major "$interpreter")" -ge 10 ] && exit 0
    echo "32-bit programs run through $interpreter, which is older than qemu 10: Wine crashes under it"
fi

if [ ! -e "$probe" ]; then
    echo "No 32-bit C library ($probe): install wine32:i386 first" >&2
    exit 1
fi
if [ "$(id -u)" != 0 ]; then
    echo "This machine does not run 32-bit programs (its kernel's 32-bit mode is off)." >&2
    echo "As root, install qemu-user-static 10 or later (on Debian 12 from bookworm-backports) and register" >&2
    echo "it for 32-bit x86 programs: run 'make test' as root once, or see cmake/setup-32bit.sh." >&2
    exit 1
fi

echo "This machine does not run 32-bit programs itself: they run through qemu's user-mode emulator"
export DEBIAN_FRONTEND=noninteractive
qemu=/usr/bin/qemu-i386-static
if [ "$(qemu_major "$qemu")" -lt 10 ]; then
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    if [ "$codename" = bookworm ]; then
        # The archive that this machine's own sources name.
        mirror=$( { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
            grep -vE '^[[:space:]]*#' | grep -oE 'https?://[^ ]+/debian/?( |$)' | grep -v security | head -n1 | tr -d ' ' || true)
        [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
        cat >/etc/apt/sources.list.d/bookworm-backports.sources <<EOF
Types: deb
URIs: $mirror
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
        apt-get -o DPkg::Lock::Timeout=300 update -q
        apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends -t bookworm-backports qemu-user-static
    else
        apt-get -o DPkg::Lock::Timeout=300 update -q
        apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends qemu-user-static
    fi
fi
if [ "$(qemu_major "$qemu")" -lt 10 ]; then
    echo "qemu-user-static 10 or later is not to be had here: 32-bit programs cannot run" >&2
    exit 1
fi

[ -e "$entries/register" ] || mount -t binfmt_misc binfmt_misc "$entries"
# An older entry for the same files goes first: the kernel would keep using it.
for entry in "$entries"/*; do
    [ -f "$entry" ] || continue
    grep -q '^magic 7f454c4601010100000000000000000002000300' "$entry" 2>/dev/null && echo -1 >"$entry"
done
# F: the kernel opens the emulator now, so that it serves in other mount
# namespaces and roots as well.
printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':F' \
    >"$entries/register"
if ! runs_32bit; then
    echo "32-bit programs still do not run through $qemu" >&2
    exit 1
fi
echo "32-bit programs now run through $qemu ($("$qemu" --version | head -n1))"
