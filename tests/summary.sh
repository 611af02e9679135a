#!/bin/sh
# usage: summary.sh JUNIT_FILE
# Says what one build's tests did, from the JUnit file ctest wrote: how many ran, passed, were
# skipped and failed, then the skips grouped by their reason, most first, and the names of the
# tests that failed:
#   412 tests: 398 passed, 13 skipped, 1 failed
#     skipped 11: symbolic links cannot be made here
#     failed: Cli/Cli.Case/help
# A skip's reason is the line after GoogleTest's "FILE:LINE: Skipped", or else the last line the
# test printed (a script that exits with 77 prints why).
set -eu
[ -s "$1" ] || { echo "no test results"; exit 0; }
awk '
  function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  function attribute(line, name,   v) {
    if (!match(line, name "=\"[^\"]*\"")) return ""
    v = substr(line, RSTART + length(name) + 2, RLENGTH - length(name) - 3)
    return unescape(v)
  }
  /<testcase / {
    name = attribute($0, "name"); status = attribute($0, "status")
    out = 0; reason = ""; last = ""; after_skipped = 0
  }
  /<system-out>/ { out = 1; sub(/.*<system-out>/, "") }
  out {
    line = $0
    ended = sub(/<\/system-out>.*/, "", line)
    line = unescape(line)
    if (after_skipped && reason == "") reason = line
    if (line ~ /: Skipped$/) after_skipped = 1
    if (line != "") last = line
    if (ended) out = 0
  }
  /<\/testcase>/ {
    tests++
    if (status == "run") passed++
    else if (status == "fail") { failed++; failures = failures " " name }
    else {
      skipped++
      why = reason != "" ? reason : last != "" ? last : "no reason given"
      if (!(why in count)) order[++reasons] = why
      count[why]++
    }
  }
  END {
    printf "%d tests: %d passed, %d skipped, %d failed\n", tests, passed, skipped, failed
    # Most first; among equals, in the order first met.
    for (i = 1; i <= reasons; i++) {
      best = 0
      for (j = 1; j <= reasons; j++)
        if (!(j in shown) && (best == 0 || count[order[j]] > count[order[best]])) best = j
      shown[best] = 1
      printf "  skipped %d: %s\n", count[order[best]], order[best]
    }
    if (failed) printf "  failed:%s\n", failures
  }
' "$1"
