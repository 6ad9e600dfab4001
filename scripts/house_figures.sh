#!/usr/bin/env bash
# Prints figures of the client's structure: mutable file-scope (and function-static)
# variables per source folder, read from a build's object files; #include edges
# between source folders; and the lines of the packet code.
# Usage: house_figures.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cd "$root"

echo "mutable variables per folder (data and bss symbols of src/ objects):"
find "$build/src" -name '*.cpp.o' | while read -r o; do
  src=$(basename "$o" .o)
  folder=$(basename "$(dirname "$o")" | sed 's/^sw_\(.*\)\.dir$/\1/; s/^stonewick\.dir$/app/')
  nm -C --defined-only "$o" | awk '$2 ~ /^[bBdD]$/' |
    grep -v -E ' (vtable|typeinfo|guard variable|VTT) ' |
    grep -v -E '__(asan|tsan|sancov)' | sed "s|^|$folder |" || true
done | awk '{n[$1]++} END {for (f in n) printf "  %-8s %d\n", f, n[f]}' | sort

echo "#include edges between folders of src/ (from -> to: count):"
for f in $(git ls-files 'src/*.cpp' 'src/*.h'); do
  from=$(echo "$f" | cut -d/ -f2)
  grep -oE '^#include "[a-z_]+/' "$f" | sed 's/#include "//; s|/||' | while read -r to; do
    if [ "$to" != "$from" ]; then echo "$from -> $to"; fi
  done || true
done | sort | uniq -c | awk '{printf "  %-8s -> %-8s %d\n", $2, $4, $1}'

echo "lines of packet code (layouts, codec, the server's log printer):"
wc -l $(git ls-files 'src/*/packets.h' 'src/*/packets.cpp' 'src/*/packet*.h' 'src/*/packet*.cpp' 'tools/server/sv_log.cpp' | sort -u) | sed 's/^/  /'
