#!/bin/sh
# What cmake/build-version.cmake names a build after, in a checkout of its
# own brought through each state in turn: a tree without git and one
# unpacked inside another checkout (the plain version and "-unknown"), a
# checkout with no tag (the commit), at the release tag (the plain version,
# a release), after it (what git describes), with changes not committed;
# and its files are written again only when their text changes, so that a
# build after which nothing moved makes nothing again.
# Usage: build_version_test.sh SCRIPT CMAKE
set -u
script=$1 cmake=$2
. "$(dirname "$0")/../../support/script_test.sh"

# No setting of the machine's or the user's reaches the checkout.
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.org GIT_COMMITTER_NAME=test
export GIT_COMMITTER_EMAIL=test@example.org

# The build's name and whether it is a release, for the tree $1.
name_of() {
    "$cmake" -DSOURCE_DIR="$1" -DVERSION=0.0.1 -DHEADER="$work/build_version.h" \
        -DTEXT_FILE="$work/build_version.txt" -P "$script" || echo "(the script failed)"
    release=$(sed -n 's/^#define BUILD_IS_RELEASE //p' "$work/build_version.h")
    text=$(cat "$work/build_version.txt")
    header=$(sed -n 's/^#define BUILD_VERSION "\(.*\)"$/\1/p' "$work/build_version.h")
    [ "$header" = "$text" ] || fail "the header names [$header], the text file [$text]"
    echo "$text $release"
}

# expect STATE TREE NAME RELEASE
expect() {
    got=$(name_of "$2")
    [ "$got" = "$3 $4" ] || fail "$1: named [$got], not [$3 $4]"
}

tree=$work/tree
mkdir "$tree"
echo one >"$tree/file"
expect "no git" "$tree" 0.0.1-unknown 0

git init -q "$tree"
git -C "$tree" add file
git -C "$tree" commit -q -m one
mkdir "$tree/unpacked"
expect "a tree unpacked inside another checkout" "$tree/unpacked" 0.0.1-unknown 0
rmdir "$tree/unpacked"

first=$(git -C "$tree" rev-parse --short HEAD)
expect "no tag" "$tree" "0.0.1-g$first" 0
echo changed >"$tree/file"
expect "no tag, changes not committed" "$tree" "0.0.1-g$first-dirty" 0
git -C "$tree" checkout -q file

git -C "$tree" tag 0.0.2
expect "a tag of another version is no release of this one" "$tree" 0.0.1-0.0.2 0
git -C "$tree" tag -d 0.0.2 >/dev/null

for tag in 0.0.1 v0.0.1; do
    git -C "$tree" tag -a -m release "$tag"
    expect "at the release tag $tag" "$tree" 0.0.1 1
    git -C "$tree" tag -d "$tag" >/dev/null
done
git -C "$tree" tag 0.0.1
expect "at a lightweight release tag" "$tree" 0.0.1 1
echo changed >"$tree/file"
expect "at the release tag, changes not committed" "$tree" 0.0.1-dirty 0
git -C "$tree" commit -q -a -m two
second=$(git -C "$tree" rev-parse --short HEAD)
expect "a commit after the release" "$tree" "0.0.1-1-g$second" 0

# Files of an hour ago keep their time when their text stays as it is, and
# take the new one when HEAD moves.
touch -d '1 hour ago' "$work/build_version.h" "$work/build_version.txt"
before=$(stat -c %Y "$work/build_version.h" "$work/build_version.txt")
name_of "$tree" >/dev/null
[ "$(stat -c %Y "$work/build_version.h" "$work/build_version.txt")" = "$before" ] ||
    fail "the files were written again with the same text"
echo three >"$tree/file"
git -C "$tree" commit -q -a -m three
name_of "$tree" >/dev/null
[ "$(stat -c %Y "$work/build_version.h")" != "$(echo "$before" | head -n 1)" ] ||
    fail "the header kept its time when HEAD moved"

[ $failed -eq 0 ] && echo "All cases passed"
exit $failed
