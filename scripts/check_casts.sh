#!/usr/bin/env bash
# Fails on a C-style cast to a built-in or fixed-width type in the C++ sources
# and names the lines: casts are static_cast (or reinterpret_cast). A line that
# needs one anyway (C-shaped code) says so with a comment holding "C cast".
set -uo pipefail
cd "$(dirname "$0")/.."
types='(const )?(unsigned |signed )?(char|short|int|long|long long|float|double|bool|size_t|ssize_t|u?int(8|16|32|64)_t|uintptr_t|ptrdiff_t)( ?\*)?'
bad=$(git ls-files '*.cpp' '*.h' | xargs -r grep -nE "\(${types}\)[A-Za-z_0-9(]" | grep -v 'C cast')
if [ -n "$bad" ]; then
  echo "C casts (use static_cast):"
  echo "$bad"
  exit 1
fi
echo "casts: no C casts in the C++ sources"
