#!/usr/bin/env bash
# Sets up, builds and starts a game: the local practice server on a generated
# map (with its server-list service), then the client. Arguments go to the
# client (for example -zpl://127.0.0.1:32887). Without a display the same
# session runs under Xvfb and leaves screenshots of the browser and the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh play
# The game and its tools only: the tests are the test command's (scripts/test.sh).
echo "play: building the game (the first build takes a minute or two)"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >build.log 2>&1 ||
  { tail -n 30 build.log; exit 1; }
cd build

server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT

# A practice server of our own, unless one is already listening, with bots to fight:
# SW_BOTS of them (4) at skill SW_BOT_SKILL (0 easy ... 3 hard; 1).
if ! (exec 3<>/dev/tcp/127.0.0.1/32886) 2>/dev/null; then
  ./stonewick-server --port 32887 --http-port 32886 --bots "${SW_BOTS:-4}" --bot-skill "${SW_BOT_SKILL:-1}" \
    >server.log 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    grep -q 'listening on tcp port' server.log 2>/dev/null && break
    sleep 0.1
  done
  echo "play: practice server on udp 32887, list service on tcp 32886 (log: build/server.log)"
fi

if [ -n "${DISPLAY:-}" ]; then
  ./stonewick "$@"
  exit $?
fi

echo "play: no display is available (DISPLAY is not set): running the session under Xvfb instead"
bash "$root/scripts/demo.sh" "$root/build"
