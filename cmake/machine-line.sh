#!/bin/sh
# One MACHINE line for the figures of `make bench` and `make soak`
# (cmake/write-figures.sh): the date, the machine, its load, and whether its
# 32-bit programs run through an emulator, which changes every absolute time.
os=$(. /etc/os-release 2>/dev/null && echo "$PRETTY_NAME")
emulated=""
if grep -qs '^enabled' /proc/sys/fs/binfmt_misc/qemu-i386; then
    emulated=", 32-bit programs run through qemu-i386 user emulation"
fi
echo "MACHINE $(date -u +%F), $(nproc) cores, ${os:-unknown system}, $(wine --version 2>/dev/null || echo 'no wine'), load average $(cut -d' ' -f1 /proc/loadavg)$emulated"
