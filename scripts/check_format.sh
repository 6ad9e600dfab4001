#!/usr/bin/env bash
# Fails when a C++ source in the repository differs from what .clang-format
# makes of it, and names the files.
set -uo pipefail
cd "$(dirname "$0")/.."
bad=$(git ls-files '*.cpp' '*.h' '*.c' | xargs -r clang-format --dry-run 2>&1 | grep -o '^[^:]*\.\(cpp\|h\|c\)' | sort -u)
if [ -n "$bad" ]; then
  echo "not formatted (run: clang-format -i FILE):"
  echo "$bad"
  exit 1
fi
echo "format: every source matches .clang-format"
