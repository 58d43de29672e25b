#!/usr/bin/env bash
# Makes the Debian package of the build and checks what it carries and what it needs.
#   check-deb.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/*.deb)
echo "package: $deb"

contents=$(dpkg-deb -c "$deb")
# The private libraries sit in lib/vuziv or, when built for /usr, lib/<multiarch>/vuziv.
for lib in libVuzIV.so libdoZoziVivada.so; do
  grep -qE " \./usr/lib/([^/]+/)?vuziv/$lib$" <<<"$contents" || fail "$lib is not in the package"
done
for path in ./usr/bin/vuziv-host ./usr/share/applications/vuziv.desktop ./usr/share/icons/hicolor/scalable/apps/vuziv.svg \
    ./usr/share/icons/hicolor/256x256/apps/vuziv.png "./usr/share/vuziv/Help/淘宝订单.htm" \
    ./usr/share/vuziv/loading.gif ./usr/share/vuziv/Reports/Express/template/template.grf; do
  grep -qF " $path" <<<"$contents" || fail "$path is not in the package"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for need in libqt6widgets6 libqt6sql6 libqt6sql6-sqlite qt6-qpa-plugins qt6-translations-l10n; do
  grep -qE "(^|[ ,|])$need([ ,(]|$)" <<<"$depends" || fail "the package does not depend on $need"
done

# The menu entry starts the installed host and names the installed icon.
dpkg-deb -x "$deb" "$work/root"
entry="$work/root/usr/share/applications/vuziv.desktop"
grep -qx 'Exec=vuziv-host' "$entry" || fail "desktop entry does not run vuziv-host"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$work/root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "desktop entry icon $icon is not installed"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry"
fi
