#!/bin/sh
# The documents' link check (check_doc_links.sh) on a small tree of its own,
# one case a run: each case adds one piece of Markdown to one document of the
# tree, and the check must fail, naming that link, exactly when the piece
# holds a link that names no file.
# Usage: doc_links_script_test.sh SCRIPT
set -u
script=$1
. "$(dirname "$0")/../../support/script_test.sh"

# Each case: its name, the document, whether the check fails, the piece
# (with \n for a new line, as printf writes it).
cases() {
    cat <<'CASES'
a document beside|README.md|ok|[guide](docs/guide.md)
a picture|README.md|ok|![pic](docs/pic.png "its title")
a folder|README.md|ok|[the docs](docs/)
a name with a space, escaped|README.md|ok|[spaced](docs/a%20b.md)
a document that is not there|README.md|broken|[gone](docs/gone.md)
a picture that is not there|README.md|broken|![gone](docs/gone.png)
a heading of a document|README.md|ok|[install](docs/guide.md#install)
a heading of a document that is not there|README.md|broken|[install](docs/gone.md#install)
a heading of the same document|README.md|ok|[install](#install)
a web address|README.md|ok|[web](https://example.org/gone.md)
a mail address|README.md|ok|[mail](mailto:someone@example.org)
an empty target|README.md|broken|[nothing]()
link text over two lines|README.md|broken|[a link whose text\nwraps](docs/gone.md)
a reference definition|README.md|broken|[guide]: docs/gone.md
an HTML picture|README.md|broken|<img src="docs/gone.png" alt="gone">
a second link on the line|README.md|broken|[guide](docs/guide.md) and [gone](docs/gone.md)
a link in a code span is text|README.md|ok|`[code](docs/gone.md)`
a link in a fenced block is text|README.md|ok|```\n[code](docs/gone.md)\n```\n
after a fenced block, links again|README.md|broken|```\ncode\n```\n[gone](docs/gone.md)
another Markdown file at the root|CHANGELOG.md|broken|[gone](docs/gone.md)
up from docs/|docs/guide.md|ok|[read-me](../release/README.txt)
beside in docs/|docs/guide.md|ok|[pic](pic.png)
from the root, in docs/|docs/guide.md|ok|[read-me](/release/README.txt)
relative to its own folder, not the root|docs/guide.md|broken|[read-me](release/README.txt)
a document deeper in docs/|docs/deeper/note.md|broken|[gone](gone.md)
CASES
}

cases | while IFS='|' read -r name doc expect piece; do
    tree=$work/tree
    rm -rf "$tree"
    mkdir -p "$tree/docs/deeper" "$tree/release"
    for file in README.md CHANGELOG.md docs/guide.md "docs/a b.md" docs/pic.png docs/deeper/note.md release/README.txt; do
        printf '# A heading\n\nText.\n' >"$tree/$file"
    done
    printf '%b\n' "$piece" >>"$tree/$doc"
    output=$(sh "$script" "$tree" 2>&1)
    status=$?
    case $expect in
        ok) [ $status -eq 0 ] || {
                echo "FAIL: $name: reported [$output]"
                exit 1
            } ;;
        broken) if [ $status -eq 0 ]; then
                echo "FAIL: $name: not reported"
                exit 1
            fi
            case $output in
                "$doc:"[0-9]*": the link ("*") names no file") ;;
                *) echo "FAIL: $name: reported as [$output]"
                    exit 1 ;;
            esac ;;
    esac
done || failed=1

[ $failed -eq 0 ] && echo "All cases passed"
exit $failed
