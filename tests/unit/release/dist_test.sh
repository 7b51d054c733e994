#!/bin/sh
# make dist's release (cmake/make-dist.sh) from the built files, into folders
# of its own: the zip is named after the build (the release's version at its
# tag, and otherwise what git describes of it) and its programs are
# unsigned; given a certificate and its key (a throwaway one, made here and
# trusted as its own authority) the DLL, the trace build's DLL and the menu
# server in the zip carry a valid Authenticode signature, the checksums are
# those of the signed zip, and signing again gives the same bytes; a
# certificate without its key signs nothing.
# Usage: dist_test.sh SOURCE_DIR VERSION BUILD_FILE DLL TRACE_DLL SERVER
set -u
src=$1 version=$2 build_file=$3 dll=$4 trace_dll=$5 server=$6
. "$(dirname "$0")/../../support/script_test.sh"
programs="quillobrante.dll quillobrante64.exe debug/quillobrante.dll"
# The certificate must be valid when the signature says it was made.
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

# Unsigned, as make dist makes it by default.
if ! dist "$work/plain"; then
    fail "the unsigned release failed: $(cat "$work/plain.log")"
else
    [ "$(cd "$work/plain" && echo quillobrante-*.zip)" = "$zip" ] ||
        fail "the zip is [$(cd "$work/plain" && echo quillobrante-*.zip)], not $zip"
    grep -q "  $zip\$" "$work/plain/SHA256SUMS" || fail "SHA256SUMS does not list $zip"
    mkdir "$work/plain/unzipped"
    unzip -q "$work/plain/$zip" -d "$work/plain/unzipped"
    for program in $programs; do
        osslsigncode verify -in "$work/plain/unzipped/$program" >/dev/null 2>&1 &&
            fail "the unsigned release's $program has a signature"
    done
fi

# Signed with a throwaway certificate for code signing.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Throwaway test signer" \
    -addext extendedKeyUsage=codeSigning -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 ||
    fail "openssl made no certificate"
for run in signed again; do
    if ! dist "$work/$run" SIGN_CERT="$work/cert.pem" SIGN_KEY="$work/key.pem"; then
        fail "the signed release failed: $(cat "$work/$run.log")"
        continue
    fi
    [ -f "$work/$run/$zip" ] || fail "the signed release has no $zip"
    (cd "$work/$run" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS is not that of the signed files"
done
if [ -f "$work/signed/$zip" ]; then
    mkdir "$work/signed/unzipped"
    unzip -q "$work/signed/$zip" -d "$work/signed/unzipped"
    for program in $programs; do
        osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed/unzipped/$program" >"$work/verify.log" 2>&1 ||
            fail "$program's signature does not verify: $(cat "$work/verify.log")"
        grep -q "Throwaway test signer" "$work/verify.log" || fail "$program is not signed by the certificate given"
    done
    cmp -s "$work/plain/SHA256SUMS" "$work/signed/SHA256SUMS" && fail "the signed zip has the unsigned one's checksum"
    cmp -s "$work/signed/SHA256SUMS" "$work/again/SHA256SUMS" || fail "signing again gave other bytes"
fi

# A certificate without its key.
mkdir "$work/half"
if dist "$work/half/out" SIGN_CERT="$work/cert.pem"; then
    fail "a certificate without its key made a release"
fi
[ -e "$work/half/out" ] && fail "a certificate without its key left files"
grep -q SIGN_KEY "$work/half/out.log" || fail "a certificate without its key: not said why ($(cat "$work/half/out.log"))"

[ $failed -eq 0 ] && echo "All cases passed"
exit $failed
