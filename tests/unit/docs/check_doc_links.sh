#!/bin/sh
# Every relative link of the documents names a file or folder that exists:
# the Markdown files at the root of the tree (README.md among them) and under
# docs/. A link is an inline link or picture ("](target)"), a reference
# definition ("[name]: target") or an HTML src= or href=; a link inside code
# (a fenced block or a `span`) is text, not a link. A target is read relative
# to its document's folder, or to the root when it starts with "/". What
# follows "#" or "?" is left out, so a link to a heading of a document checks
# the document only; links with a scheme (https:, mailto:) are not checked.
# Usage: check_doc_links.sh ROOT
set -eu

root=$(cd "$1" && pwd)

# FILE:LINE:TARGET for each link of the Markdown file $1.
links() {
    awk -v file="$1" '
        /^[ \t]*(```|~~~)/ { fenced = !fenced; next }
        fenced { next }
        {
            line = $0
            gsub(/`[^`]*`/, "", line)
            if (match(line, /^ ? ? ?\[[^]]+\]:[ \t]*/)) {
                target = substr(line, RLENGTH + 1)
                sub(/[ \t].*/, "", target)
                print file ":" NR ":" target
            }
            rest = line
            while (match(rest, /\]\([^)]*\)/)) {
                target = substr(rest, RSTART + 2, RLENGTH - 3)
                rest = substr(rest, RSTART + RLENGTH)
                sub(/^[ \t]*/, "", target)
                if (target ~ /^</) {
                    sub(/^</, "", target)
                    sub(/>.*/, "", target)
                } else {
                    sub(/[ \t].*/, "", target)
                }
                print file ":" NR ":" target
            }
            rest = line
            while (match(rest, /(src|href)="[^"]*"/)) {
                target = substr(rest, RSTART, RLENGTH)
                rest = substr(rest, RSTART + RLENGTH)
                sub(/^[a-z]*="/, "", target)
                sub(/"$/, "", target)
                print file ":" NR ":" target
            }
        }' "$1"
}

list=$(mktemp)
trap 'rm -f "$list"' EXIT
broken=0
for doc in "$root"/*.md $(find "$root/docs" -name '*.md' 2>/dev/null | sort); do
    [ -f "$doc" ] || continue
    links "$doc" >"$list"
    while IFS= read -r entry; do
        target=${entry#*:*:}
        where=${entry%:"$target"}
        case $target in
            [a-zA-Z]*:*) scheme=${target%%:*}
                # A scheme is letters, digits, "+", "-" and ".": a colon
                # after a slash is part of a path.
                case $scheme in *[!a-zA-Z0-9+.-]*) ;; *) continue ;; esac ;;
            '#'*) continue ;;
        esac
        path=${target%%#*}
        path=${path%%\?*}
        path=$(printf '%s' "$path" | sed 's/%20/ /g')
        case $path in
            /*) full=$root$path ;;
            *) full=$(dirname "$doc")/$path ;;
        esac
        if [ -z "$path" ] || [ ! -e "$full" ]; then
            echo "${where#"$root"/}: the link ($target) names no file"
            broken=1
        fi
    done <"$list"
done
exit $broken
