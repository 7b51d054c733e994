#!/bin/sh
# make dist's release (cmake/make-dist.sh) from the built files, into a folder
# of its own: the zip is named after the build (the release's version at its
# tag, and otherwise what git describes of it), and the checksums list it.
# Usage: dist_test.sh SOURCE_DIR VERSION BUILD_FILE DLL TRACE_DLL SERVER
set -u
src=$1 version=$2 build_file=$3 dll=$4 trace_dll=$5 server=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(date +%s)

dist() {
    out=$1
    shift
    env "$@" sh "$src/cmake/make-dist.sh" "$version" "$build_file" "$dll" "$trace_dll" "$server" "$out" \
        >"$out.log" 2>&1
}

build=$(cat "$build_file")
case $build in
    "$version" | "$version"-?*) ;;
    *) fail "the build is named [$build], not after the version $version" ;;
esac
zip=quillobrante-$build.zip

if ! dist "$work/plain"; then
    fail "the unsigned release failed: $(cat "$work/plain.log")"
else
    [ "$(cd "$work/plain" && echo quillobrante-*.zip)" = "$zip" ] ||
        fail "the zip is [$(cd "$work/plain" && echo quillobrante-*.zip)], not $zip"
    grep -q "  $zip\$" "$work/plain/SHA256SUMS" || fail "SHA256SUMS does not list $zip"
fi

[ $failed -eq 0 ] && echo "All cases passed"
exit $failed
