#!/usr/bin/env bash
# Builds the Debian package: package.sh [BUILD_DIR [OUT_DIR]].
# BUILD_DIR (default build-package/) is built first when it holds no client yet
# (Release, without tests); its install tree with prefix /usr becomes the package,
# with Depends from dpkg-shlibdeps and the two font packages. Prints the .deb's
# path on its last line; with SW_LINTIAN=1 it then runs lintian and fails on an error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-package}")
out=$(realpath -m "${2:-$build}")
umask 022

if [ ! -x "$build/stonewick" ] || [ ! -x "$build/stonewick-server" ]; then
  echo "package: building $build"
  # Debian's hardening flags (fortified functions, stack protector, full RELRO).
  flags() { (cd "$root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
  CFLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" CXXFLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" LDFLAGS="$(flags LDFLAGS)" \
    bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
fi

version=$(sed -n 's/^#define SW_VERSION "\(.*\)"$/\1/p' "$build/generated/base/version.h")
arch=$(dpkg --print-architecture)
stage="$build/deb"
pkg="$stage/root"
rm -rf "$stage"
mkdir -p "$pkg/DEBIAN" "$stage/shlibs/debian" "$out"

DESTDIR="$pkg" cmake --install "$build" --prefix /usr --strip >"$stage/install.log"
doc="$pkg/usr/share/doc/stonewick"
gzip -9n "$pkg"/usr/share/man/man6/*.6
gzip -9n -c "$root/dist/changelog" >"$doc/changelog.gz"

# The libraries the two programs link, as Debian's packages name them.
printf 'Source: stonewick\n\nPackage: stonewick\nArchitecture: any\n' >"$stage/shlibs/debian/control"
shlibs=$(cd "$stage/shlibs" && dpkg-shlibdeps -O -e"$pkg/usr/games/stonewick" -e"$pkg/usr/games/stonewick-server" |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { echo "package: dpkg-shlibdeps found no libraries"; exit 1; }

size=$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)
cat >"$pkg/DEBIAN/control" <<EOF
Package: stonewick
Version: $version
Architecture: $arch
Maintainer: Stonewick developers <maintainers@users.noreply.c-seed-60741407.example>
Installed-Size: $size
Depends: $shlibs, fonts-dejavu-core, fonts-glasstty
Section: games
Priority: optional
Description: team-based first-person shooter in a world of voxels
 Two teams fight over a map of coloured blocks: pick a team and a weapon,
 dig with the spade, build with blocks, shoot a rifle, an SMG or a shotgun
 and throw grenades. Blocks that lose their hold on the ground fall and
 break.
 .
 The server browser lists the servers to join, and a zpl:// link on a web
 page joins its server. stonewick-server is a practice server with bots.
EOF
(cd "$pkg" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$pkg/DEBIAN/md5sums"
chmod 0644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"

deb="$out/stonewick_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" >/dev/null
if [ "${SW_LINTIAN:-0}" = 1 ]; then
  # Errors fail the package; warnings and notes are shown.
  lintian --fail-on error --no-tag-display-limit "$deb" || { echo "package: lintian reports an error"; exit 1; }
fi
echo "$deb"
