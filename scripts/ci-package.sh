#!/usr/bin/env bash
# Makes the Debian package in the build tree and checks it: control fields, lintian, the desktop
# entry and metainfo validators, and the files a scratch install holds.
# Usage: scripts/ci-package.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")

# dpkg-dev and file: CPack computes the dependencies with dpkg-shlibdeps; man-db checks the pages.
./scripts/deps.sh desktop-file-utils appstream lintian dpkg-dev file man-db

cmake --build "$build" -j"$(nproc)" >/dev/null
rm -f "$build"/hxt2416-desktop_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/hxt2416-desktop_${version}_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || { echo "FAIL: no package $deb" >&2; exit 1; }
echo "package: $deb"

fail=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what" >&2; fail=1; fi
}

info=$(dpkg-deb --info "$deb")
echo "$info"
field() { dpkg-deb --field "$deb" "$1"; }
check "Package is hxt2416-desktop" test "$(field Package)" = hxt2416-desktop
check "Version is the project's ($version)" test "$(field Version)" = "$version"
check "Maintainer filled" test -n "$(field Maintainer)"
check "Description filled" test "$(field Description | wc -l)" -gt 2
check "Depends computed (Qt SerialPort)" grep -q libqt6serialport6 <<<"$(field Depends)"
# The web remote's QR code; its HTTP and WebSocket side is the program's own.
check "Depends computed (libqrencode4)" grep -q libqrencode4 <<<"$(field Depends)"
# Measuring with a meter needs ArgyllCMS's spotread: said as Debian packages say it.
check "Recommends ArgyllCMS" grep -qw argyll <<<"$(field Recommends)"
dpkg-deb --contents "$deb"

if command -v lintian >/dev/null; then
    # Errors fail the build; warnings are shown.
    check "lintian: no errors" lintian --fail-on error --tag-display-limit 0 "$deb"
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
expected=(
    usr/share/applications/hxt2416-desktop.desktop
    usr/share/icons/hicolor/scalable/apps/hxt2416-desktop.svg
    usr/share/icons/hicolor/48x48/apps/hxt2416-desktop.png
    usr/share/icons/hicolor/256x256/apps/hxt2416-desktop.png
    usr/share/metainfo/org.hxt2416.Desktop.metainfo.xml
    usr/share/doc/hxt2416-desktop/copyright
    usr/share/doc/hxt2416-desktop/changelog.gz
    usr/share/doc/hxt2416-desktop/README.md.gz
)
read -r -a programs <<<"$(tr ';' ' ' <"$build/hxt-programs.txt")"
for p in "${programs[@]}"; do
    expected+=("usr/bin/$p" "usr/share/man/man1/$p.1.gz")
done
for f in "${expected[@]}"; do
    check "installs /$f" test -s "$root/$f"
done
for p in "${programs[@]}"; do
    check "/usr/bin/$p is executable" test -x "$root/usr/bin/$p"
    check "manual page of $p renders without warnings" \
        test -z "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$p.1.gz" 2>&1 >/dev/null)"
done
check "desktop entry names the icon" grep -qx 'Icon=hxt2416-desktop' \
    "$root/usr/share/applications/hxt2416-desktop.desktop"
check "desktop-file-validate" desktop-file-validate \
    "$root/usr/share/applications/hxt2416-desktop.desktop"
check "appstreamcli validate" appstreamcli validate --no-net \
    "$root/usr/share/metainfo/org.hxt2416.Desktop.metainfo.xml"

if ((fail)); then
    echo "package checks FAILED" >&2
    exit 1
fi
echo "package checks passed"
