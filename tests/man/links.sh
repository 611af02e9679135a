#!/bin/sh
# usage: links.sh SOURCE_DIR
# Every link between the project's Markdown documents leads somewhere: each relative link names a
# file of the tree, and each "#anchor" a heading of the file it points into, as the anchor a
# Markdown renderer makes of it (lower case, blanks as "-", other punctuation dropped).
set -eu
cd "$1"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
bad=0
# anchors FILE: the anchors of FILE's headings, one a line.
anchors() {
  sed -n 's/^#\{1,6\} \(.*\)/\1/p' "$1" |
    awk '{ s = tolower($0); gsub(/[^a-z0-9 _-]/, "", s); gsub(/ /, "-", s); print s }'
}
for doc in README.md HACKING.md doc/guide.md bench/README.md engine/rolled/README.md; do
  [ -f "$doc" ] || { echo "links: no $doc" >&2; bad=1; continue; }
  dir=$(dirname "$doc")
  # Inline links outside code: ](target), with code spans and indented blocks left out.
  grep -v '^    ' "$doc" | sed 's/`[^`]*`//g' | grep -o '](\([^)]*\))' | sed 's/^](\(.*\))$/\1/' |
    while IFS= read -r target; do
      case "$target" in *://*|mailto:*) continue ;; esac
      file=${target%%#*} anchor=
      case "$target" in *'#'*) anchor=${target#*#} ;; esac
      if [ -z "$file" ]; then path=$doc; else path=$dir/$file; fi
      if [ ! -e "$path" ]; then
        echo "links: $doc links to $target, which is not there"
      elif [ -n "$anchor" ] && ! anchors "$path" | grep -qxF -- "$anchor"; then
        echo "links: $doc links to $target, but $path has no such heading"
      fi
    done
done > "$out" 2>&1 || bad=1
if [ -s "$out" ]; then cat "$out" >&2; bad=1; fi
[ "$bad" = 0 ] || exit 1
echo "links: every link between the documents leads to a file and a heading that are there"
