#!/usr/bin/env bash
# Installs the Debian packages Stonewick needs: setup.sh [play|test].
#   play: building and running the game only (scripts/play.sh); the programs that
#         run a session without a display come along when DISPLAY is unset.
#   test: everything the tests, benchmarks, fuzzing and packaging need as well
#         (the default).
# Idempotent; needs root (uses sudo when not root).
set -euo pipefail
what=${1:-test}

PLAY=(
  # build
  build-essential cmake ninja-build pkg-config python3
  # libraries
  libglfw3-dev libgl-dev libgl1-mesa-dri libopenal-dev libenet-dev libdeflate-dev zlib1g-dev
  liblodepng-dev libstb-dev libinih-dev nlohmann-json3-dev libsndfile1-dev
  # the two TrueType faces
  fonts-dejavu-core fonts-glasstty
)
HEADLESS=(
  # a session without a display: its own X server, the keys it presses, its screenshots
  xvfb xdotool imagemagick
)
TEST=(
  # the end-to-end tests
  x11-utils libx11-dev mesa-utils iproute2 util-linux
  # play over a bad network: vde2's wirefilter for delay and jitter, nftables for loss
  vde2 nftables
  # tests, benchmarks, fuzzing and sanitizers
  libgtest-dev libbenchmark-dev clang libclang-rt-14-dev clang-format
  # the package and its checks
  dpkg-dev lintian desktop-file-utils
)

case "$what" in
  play)
    PACKAGES=("${PLAY[@]}")
    [ -n "${DISPLAY:-}" ] || PACKAGES+=("${HEADLESS[@]}")
    ;;
  test) PACKAGES=("${PLAY[@]}" "${HEADLESS[@]}" "${TEST[@]}") ;;
  *) echo "usage: setup.sh [play|test]"; exit 2 ;;
esac

SUDO=
if [ "$(id -u)" != 0 ]; then
  SUDO=sudo
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PACKAGES[@]} packages are installed"
  exit 0
fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
