#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Stonewick
# needs. Idempotent; needs root (uses sudo when not root).
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config
  # libraries
  libglfw3-dev libgl-dev libgl1-mesa-dri libopenal-dev libenet-dev libdeflate-dev zlib1g-dev libisal-dev
  liblodepng-dev libstb-dev libinih-dev nlohmann-json3-dev libsndfile1-dev libx11-dev
  # the two TrueType faces
  fonts-dejavu-core fonts-glasstty
  # running without a display, and the end-to-end tests
  xvfb xdotool x11-utils mesa-utils imagemagick python3 iproute2 util-linux
  # tests, benchmarks, fuzzing and sanitizers
  libgtest-dev libbenchmark-dev clang libclang-rt-14-dev clang-format
)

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
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${PACKAGES[@]}"
