#!/bin/sh
# usage: check.sh SKERROW MAN_PAGE README
# The manual page renders without a warning from groff or man, has the usual sections, names the
# version that -h prints, has an entry for every option that -h or README.md lists and for exactly
# the exit statuses the program has, and shows README.md's tested logrotate configurations as they
# are.
set -eu
skerrow=$1 page=$2 readme=$3
for tool in groff man; do
  command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
bad=0
fail() { echo "man page: $*" >&2; bad=1; }

groff -ww -man -z "$page" 2> "$tmp/groff" || fail "groff failed"
[ ! -s "$tmp/groff" ] || fail "groff warns: $(cat "$tmp/groff")"
MANWIDTH=80 man --warnings -l "$page" 2> "$tmp/man" > /dev/null || fail "man -l failed"
[ ! -s "$tmp/man" ] || fail "man warns: $(cat "$tmp/man")"

groff -man -Tascii -P-c -P-b -P-o -P-u "$page" > "$tmp/text"
# The lines of one section, headings being the lines in capitals that start in the first column.
section() { awk -v name="$1" '/^[A-Z][A-Z ]*$/ { on = ($0 == name); next } on' "$tmp/text"; }
# The tags of a section's entries that match a pattern: words at the first indentation.
tags() { section "$1" | sed -n "s/^       \\($2\\) .*/\\1/p" | sort -u; }

headings=$(grep '^[A-Z][A-Z ]*$' "$tmp/text" | tr '\n' ,)
[ "$headings" = "NAME,SYNOPSIS,DESCRIPTION,OPTIONS,EXIT STATUS,FILES,ROTATION,GUARANTEES,EXAMPLES,SEE ALSO," ] ||
  fail "sections are $headings"

status=0
"$skerrow" -h > "$tmp/help" || status=$?
[ "$status" = 64 ] || fail "skerrow -h exited with $status"
version=$(sed -n 's/^Version: //p' "$tmp/help")
grep -q "^\.TH SKERROW 1 .* \"skerrow $version\" " "$page" || fail "the title does not name skerrow $version"

# Every option the help shows, in its synopsis, its list or its text.
grep -oE '(^|[[< ])-[a-z]([] >]|$)' "$tmp/help" | grep -oE -- '-[a-z]' | sort -u > "$tmp/options"
[ "$(tr '\n' ' ' < "$tmp/options")" = "-a -b -c -d -f -h -l -o -r -s -t " ] ||
  fail "the help's options are not the eleven known ones: $(tr '\n' ' ' < "$tmp/options")"
tags OPTIONS '-[a-z]' > "$tmp/documented"
# And every option of README.md's Usage table, which has those the fixed help text lacks.
sed -n 's/^| `\(-[a-z]\)[ `].*/\1/p' "$readme" >> "$tmp/options"
for option in $(sort -u "$tmp/options"); do
  grep -qx -- "$option" "$tmp/documented" || fail "no entry for $option under OPTIONS"
done

# The program's exit statuses: success, a failed allocation (2), the Windows build's rolled-log
# directory (3), usage (64), data (65), files (72), output (74), a held lock (75) and permission
# (77) errors.
printf '%s\n' 0 2 3 64 65 72 74 75 77 | sort > "$tmp/statuses"
tags "EXIT STATUS" '[0-9][0-9]*' | diff -u "$tmp/statuses" - > "$tmp/status.diff" ||
  fail "EXIT STATUS does not list exactly 0 2 3 64 65 72 74 75 77: $(cat "$tmp/status.diff")"

# Each logrotate configuration of README.md, from its "# name:" comment to its closing brace,
# line for line under EXAMPLES (leading blanks aside).
section EXAMPLES | sed 's/^ *//' > "$tmp/examples"
awk '/^    # [a-z]+: / { on = 1 } on { sub(/^ */, ""); print } on && /^}$/ { on = 0; print "" }' \
  "$readme" > "$tmp/configurations"
[ -s "$tmp/configurations" ] || fail "README.md has no logrotate configuration"
awk -v examples="$tmp/examples" '
  BEGIN { while ((getline line < examples) > 0) text[++n] = line }
  $0 == "" { check(); next }
  { block[++m] = $0 }
  END { check(); exit bad }
  function check(   i, j, found) {
    if (m == 0) return
    for (i = 1; i + m - 1 <= n && !found; i++) {
      found = 1
      for (j = 1; j <= m; j++) if (text[i + j - 1] != block[j]) { found = 0; break }
    }
    if (!found) { print "man page: EXAMPLES lacks the configuration " block[1]; bad = 1 }
    m = 0
  }
' "$tmp/configurations" >&2 || bad=1

[ "$bad" = 0 ] || exit 1
echo "man page: renders cleanly, with every option, every exit status and each configuration"
