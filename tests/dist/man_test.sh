#!/usr/bin/env bash
# Each page formats without a warning of man (groff) or mandoc, and names its own sections.
set -uo pipefail
status=0
for page in "$@"; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [[ -n $out ]]; then
    echo "$page: $out"
    status=1
  fi
  if command -v mandoc >/dev/null; then
    lint=$(mandoc -T lint -W warning "$page" 2>&1) || { echo "$lint"; status=1; }
  fi
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS"; do
    grep -q "^$section" <<<"$text" || { echo "$page: no $section section"; status=1; }
  done
  grep -q '@VERSION@' "$page" && { echo "$page: version not filled in"; status=1; }
done
exit $status
