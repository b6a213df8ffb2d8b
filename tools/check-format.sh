#!/usr/bin/env bash
# Checks the C and C++ lines changed since BASE (default HEAD~1, the last commit's parent)
# against .clang-format: the last commit's lines and any not yet committed. Lines nobody
# changed are never checked, so the files as they are pass whatever their older formatting.
# Prints what clang-format would make of the changed lines and fails when that differs;
# `git clang-format-14 HEAD~1` rewrites just those lines.
#
# Usage: tools/check-format.sh [BASE]
# Exit status: 0 formatted as .clang-format says, 1 not, 77 nothing to check against (no
# git checkout, no such BASE, as in a clone of one commit, or no clang-format-14).
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-HEAD~1}

if ! command -v clang-format-14 >/dev/null || ! command -v clang-format-diff-14 >/dev/null; then
  echo "check-format: clang-format-14 is not installed (tools/bootstrap.sh installs it); nothing checked"
  exit 77
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1 || ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
  echo "check-format: no commit $base to compare with; nothing checked"
  exit 77
fi

# Added and changed lines only (deleted files have none), renamed files by their changes.
changes=$(git diff -U0 --no-color -M --diff-filter=d "$base" -- '*.h' '*.cpp' '*.c')
if [ -z "$changes" ]; then
  echo "check-format: no C or C++ line changed since $base"
  exit 0
fi
report=$(printf '%s\n' "$changes" | clang-format-diff-14 -p1 -style=file -binary clang-format-14)
if [ -n "$report" ]; then
  printf '%s\n' "$report"
  echo "check-format: the changed lines above are not as .clang-format says; git clang-format-14 $base rewrites them"
  exit 1
fi
echo "check-format: the lines changed since $base are formatted"
