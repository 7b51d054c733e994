# What the shell test scripts share, sourced by each: a scratch folder of
# the test's own, gone however the script ends (a folder that could not be
# made ends the test at once, rather than leave its paths relative to /),
# and fail, which says what failed and marks the run failed.
work=$(mktemp -d) || { echo "FAIL: no scratch folder (mktemp -d)"; exit 1; }
[ -n "$work" ] && [ -d "$work" ] || { echo "FAIL: no scratch folder (mktemp -d)"; exit 1; }
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}
