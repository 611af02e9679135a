#!/bin/sh
# usage: check.sh SKERROW MAN_PAGE README GUIDE
# The manual page renders without a warning from groff or man, has the usual sections, names the
# version that -h prints, and shows the guide's tested logrotate configurations as they are. The
# three documents agree on the options and the exit statuses: the manual page has an entry for
# every option that -h shows, README.md's table lists exactly the options of the manual page, and
# every option the guide or README.md gives skerrow is one; the manual page and README.md's table
# list exactly the program's exit statuses, with the same ERROR numbers for each, and every
# "ERROR N ... status S" that a document says names the status that the manual page gives N.
set -eu
skerrow=$1 page=$2 readme=$3 guide=$4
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
[ "$headings" = "NAME,SYNOPSIS,DESCRIPTION,OPTIONS,EXIT STATUS,DIAGNOSTICS,FILES,ROTATION,GUARANTEES,DEVIATIONS,WINDOWS,EXAMPLES,SEE ALSO," ] ||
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
# The manual page's options: its entries' tags, short and long.
tags OPTIONS '-[a-z]' > "$tmp/documented"
section OPTIONS | sed -n 's/^       \(--[a-z][a-z-]*\)\( .*\)*$/\1/p' >> "$tmp/documented"
sort -u -o "$tmp/documented" "$tmp/documented"
for option in $(cat "$tmp/options"); do
  grep -qx -- "$option" "$tmp/documented" || fail "no entry for $option under OPTIONS"
done
# README.md's table of options lists those of the manual page, no more and no fewer.
sed -n 's/^| `\(--*[a-z][a-z-]*\)[ `].*/\1/p' "$readme" | sort -u > "$tmp/readme_options"
[ -s "$tmp/readme_options" ] || fail "README.md has no table of options"
diff -u "$tmp/documented" "$tmp/readme_options" > "$tmp/options.diff" ||
  fail "README.md's options are not the manual page's: $(cat "$tmp/options.diff")"
# Every option that the guide or README.md gives skerrow, in a command line or a quoted
# `-x ...`, has an entry. A command line's options are the words after "skerrow" up to its end.
for doc in "$readme" "$guide"; do
  { sed -n 's/^    .*skerrow\( .*\)/\1/p' "$doc" |
      awk '{ for (i = 1; i <= NF; i++) { if ($i ~ /^(\||;|&&|\|\||2>&1|>>?|#)$/) break; if ($i ~ /^--?[a-z]/) print $i } }'
    tr '\n' ' ' < "$doc" | grep -o '`--*[a-z][a-z-]*[ `]' | sed 's/^`\(.*\).$/\1/'
  } | sort -u > "$tmp/used"
  for option in $(cat "$tmp/used"); do
    grep -qx -- "$option" "$tmp/documented" || fail "$doc gives skerrow $option, which has no entry under OPTIONS"
  done
done

# The program's exit statuses: success, a failed allocation (2), the Windows build's rolled-log
# directory (3), usage (64), data (65), files (72), output (74), a held lock (75) and permission
# (77) errors; the manual page's and README.md's table list exactly these.
printf '%s\n' 0 2 3 64 65 72 74 75 77 | sort > "$tmp/statuses"
tags "EXIT STATUS" '[0-9][0-9]*' | diff -u "$tmp/statuses" - > "$tmp/status.diff" ||
  fail "EXIT STATUS does not list exactly 0 2 3 64 65 72 74 75 77: $(cat "$tmp/status.diff")"
sed -n 's/^| \([0-9][0-9]*\) | .*/\1/p' "$readme" | sort | diff -u "$tmp/statuses" - > "$tmp/status.diff" ||
  fail "README.md's exit statuses are not exactly 0 2 3 64 65 72 74 75 77: $(cat "$tmp/status.diff")"
# Which status each ERROR number ends with: the manual page's entries under EXIT STATUS and
# DIAGNOSTICS, whose texts name the numbers, and README.md's rows. Each number has one status.
section "EXIT STATUS" | awk '/^       [0-9]+( |$)/ { status = $1 } status != "" { print status, $0 }' > "$tmp/status_text"
# An entry of DIAGNOSTICS is a paragraph: its tags' ERROR numbers, then a text that names the
# status, wrapped anywhere.
section DIAGNOSTICS | awk 'BEGIN { RS = "" } {
    n = split($0, lines, "\n"); k = 0; text = ""
    for (i = 1; i <= n; i++) {
      if (lines[i] ~ /^       ERROR /) {
        m = split(lines[i], w, /[^0-9]+/)
        for (j = 1; j <= m; j++) if (w[j] ~ /^[0-9][0-9][0-9]$/) numbers[++k] = w[j]
      }
      text = text " " lines[i]
    }
    gsub(/ +/, " ", text)
    if (k > 0 && match(text, /[Ss]tatus [0-9]+/))
      for (j = 1; j <= k; j++) print "ERROR " numbers[j], substr(text, RSTART + 7, RLENGTH - 7)
  }' > "$tmp/diagnostics"
[ -s "$tmp/diagnostics" ] || fail "DIAGNOSTICS names no ERROR with its status"
awk '{ line = $0; sub(/^[0-9]+ /, "", line); while (match(line, /ERROR [0-9]+/)) { print substr(line, RSTART, RLENGTH), $1; line = substr(line, RSTART + RLENGTH) } }' \
  "$tmp/status_text" > "$tmp/pairs"
sed -n 's/^| \([0-9][0-9]*\) | \(.*\)/\1 \2/p' "$readme" |
  awk '{ line = $0; while (match(line, /ERROR [0-9]+/)) { print substr(line, RSTART, RLENGTH), $1; line = substr(line, RSTART + RLENGTH) } }' >> "$tmp/pairs"
cat "$tmp/diagnostics" >> "$tmp/pairs"
sort -u "$tmp/pairs" > "$tmp/error_status"
awk '{ key = $1 " " $2; if (key in status && status[key] != $3) { print key " ends with " status[key] " and with " $3; bad = 1 } status[key] = $3 }
     END { exit bad }' "$tmp/error_status" > "$tmp/conflicts" || fail "the documents disagree: $(cat "$tmp/conflicts")"
# "ERROR N ... status S" in any document's text, within one sentence, names N's status.
for doc in "$readme" "$guide" "$tmp/text"; do
  tr '\n' ' ' < "$doc" | grep -oE 'ERROR [0-9]+[^.]{0,60}[^a-z]status [0-9]+' |
    sed -E 's/^(ERROR [0-9]+).*status ([0-9]+)$/\1 \2/' | sort -u |
    while read -r word number status; do
      known=$(awk -v key="$word $number" '$1 " " $2 == key { print $3; exit }' "$tmp/error_status")
      [ -n "$known" ] || { echo "$doc says $word $number ends with status $status, which no table says"; continue; }
      [ "$known" = "$status" ] || echo "$doc says $word $number ends with status $status, not $known"
    done
done > "$tmp/mentions"
[ ! -s "$tmp/mentions" ] || fail "$(cat "$tmp/mentions")"

# Each logrotate configuration of the guide, from its "# name:" comment to its closing brace,
# line for line under EXAMPLES (leading blanks aside).
section EXAMPLES | sed 's/^ *//' > "$tmp/examples"
awk '/^    # [a-z]+: / { on = 1 } on { sub(/^ */, ""); print } on && /^}$/ { on = 0; print "" }' \
  "$guide" > "$tmp/configurations"
[ -s "$tmp/configurations" ] || fail "the guide has no logrotate configuration"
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
echo "man page: renders cleanly, with every option, every exit status and each configuration; README.md and the guide agree with it"
