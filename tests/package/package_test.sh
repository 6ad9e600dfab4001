#!/usr/bin/env bash
# Builds the .deb from the build folder and checks what a Debian system gets: the
# control fields, every file and where it goes, the desktop entry's join-link
# handler, and lintian's verdict (no error).
set -u
: "${SW_BUILD:?SW_BUILD must name the build folder}"
: "${SW_SOURCE:=$(cd "$(dirname "$0")/../.." && pwd)}"
OUT=$(mktemp -d /tmp/sw-package.XXXXXX)
trap 'rm -rf "$OUT"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

command -v lintian >/dev/null || fail "lintian is not installed (bash scripts/setup.sh test)"
SW_LINTIAN=1 bash "$SW_SOURCE/scripts/package.sh" "$SW_BUILD" "$OUT" >"$OUT/package.log" 2>&1 ||
    { cat "$OUT/package.log"; fail "package.sh failed"; }
cat "$OUT/package.log"
DEB=$(tail -n1 "$OUT/package.log")
[ -f "$DEB" ] || fail "no package at '$DEB'"
[ "$(basename "$DEB")" = "stonewick_0.1.3_$(dpkg --print-architecture).deb" ] || fail "package name $(basename "$DEB")"

field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = stonewick ] || fail "Package: $(field Package)"
[ "$(field Version)" = 0.1.3 ] || fail "Version: $(field Version)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] && [ "$(field Installed-Size)" -gt 1000 ] || fail "Maintainer or Installed-Size"
depends=$(field Depends)
for p in fonts-dejavu-core fonts-glasstty libglfw3 libopenal1 libenet7 libdeflate0 libsndfile1 \
    liblodepng0 libstb0 libinih1 libc6; do
    [[ ", $depends," == *", $p"[\ ,]* ]] || fail "Depends lacks $p: $depends"
done

dpkg-deb -c "$DEB" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^$' | sort >"$OUT/files"
expect() { grep -qx -- "$1" "$OUT/files" || fail "the package lacks $1"; }
expect /usr/games/stonewick
expect /usr/games/stonewick-server
expect /usr/share/games/stonewick/config.ini
expect /usr/share/applications/stonewick.desktop
expect /usr/share/metainfo/stonewick.metainfo.xml
expect /usr/share/man/man6/stonewick.6.gz
expect /usr/share/man/man6/stonewick-server.6.gz
expect /usr/share/doc/stonewick/copyright
expect /usr/share/doc/stonewick/changelog.gz
for size in 16 24 32 48 64 128 256; do expect "/usr/share/icons/hicolor/${size}x$size/apps/stonewick.png"; done
count() { grep -c -- "$1" "$OUT/files"; }
[ "$(count '^/usr/share/games/stonewick/kv6/.*\.kv6$')" = 21 ] || fail "$(count 'kv6$') models"
[ "$(count '^/usr/share/games/stonewick/png/.*\.png$')" = 27 ] || fail "$(count 'stonewick/png/') images"
[ "$(count '^/usr/share/games/stonewick/wav/.*\.wav$')" = 40 ] || fail "$(count 'wav$') sounds"
# The faces are the font packages' own files; nothing of the package lies outside /usr.
grep -qi '\.ttf$' "$OUT/files" && fail "the package carries a face: $(grep -i '\.ttf$' "$OUT/files")"
grep -v '^/usr' "$OUT/files" | grep -qvx '/' && fail "files outside /usr: $(grep -v '^/usr' "$OUT/files")"

# Mode and owner as Debian installs them.
dpkg-deb -c "$DEB" | grep -q ' ./usr/games/stonewick$' || fail "no client line"
dpkg-deb -c "$DEB" | grep ' ./usr/games/stonewick$' | grep -q '^-rwxr-xr-x root/root' || fail "the client's mode or owner"

# The menu entry: a game that handles join links.
dpkg-deb -x "$DEB" "$OUT/root"
desktop="$OUT/root/usr/share/applications/stonewick.desktop"
grep -qx "Exec=/usr/games/stonewick %u" "$desktop" || fail "Exec of the desktop entry: $(grep ^Exec= "$desktop")"
grep -q '^Categories=.*\bGame;' "$desktop" || fail "the desktop entry is not in the Game category"
grep -qx 'MimeType=x-scheme-handler/zpl;' "$desktop" || fail "the desktop entry does not handle zpl:// links"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi
"$OUT/root/usr/games/stonewick" --version | grep -qx 'stonewick 0.1.3' || fail "the packaged client's --version"
echo "PASS: package"
