#!/usr/bin/env bash
# Renders each manual page as man and groff do, and fails on any warning.
# Usage: manuals.sh PAGE...
set -euo pipefail
if ! command -v groff >/dev/null || ! command -v man >/dev/null; then
  echo "groff or man is missing; skipped"; exit 77
fi
export LC_ALL=C.UTF-8 MANWIDTH=80
failed=0
for page in "$@"; do
  warnings=$( { groff -ww -z -t -man "$page"; man --warnings -E UTF-8 -l "$page" >/dev/null; } 2>&1)
  if [[ -n $warnings ]]; then
    echo "FAIL: $page:"; echo "$warnings"; failed=1
  fi
  # A page that rendered to nothing would pass the above.
  grep -q "SYNOPSIS" <(man -l "$page" 2>/dev/null) || { echo "FAIL: $page renders no SYNOPSIS"; failed=1; }
done
exit $failed
