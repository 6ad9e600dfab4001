#!/usr/bin/env bash
# Sets up, builds and starts the client. Arguments go to the client
# (for example -zpl://127.0.0.1:32887).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ -z "${DISPLAY:-}" ]; then
  echo "stonewick: no display is available (DISPLAY is not set), so the game window cannot open."
  exit 1
fi
cd build
exec ./stonewick "$@"
