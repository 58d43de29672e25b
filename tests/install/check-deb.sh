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
# The names the package depends on, one per line (every alternative of an "a | b" group).
depnames=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/:any//; s/^ +//; s/ +$//' | grep -v '^$')
depends_on() { grep -qx "$1" <<<"$depnames"; }
# The Debian package that holds a file of this machine (merged /usr: either spelling).
package_of() {
  local f=$1 real
  real=$(readlink -f "$f")
  for p in "$f" "$real" "${real#/usr}" "/usr$real"; do
    dpkg -S "$p" 2>/dev/null | sed -nE '1{s/:[a-z0-9]+: .*//; s/: .*//; p}' | grep . && return 0
  done
  return 1
}
needs() {   # FILE WHAT: the package holding FILE must be a dependency
  local pkg
  [ -e "$1" ] || fail "$2: $1 is not on this machine"
  pkg=$(package_of "$1") || fail "$2: no package holds $1"
  for alt in ${pkg//, / }; do depends_on "$alt" && return 0; done
  fail "$2 comes from $pkg, which the package does not depend on"
}

dpkg-deb -x "$deb" "$work/root"

# Every library a program or library of the package links (its NEEDED entries), unless the
# package carries it itself.
while IFS= read -r elf; do
  while IFS= read -r so; do
    [ -n "$(find "$work/root" -name "$so" -print -quit)" ] && continue
    # awk reads to the end: a reader that stops early would end ldconfig with SIGPIPE (pipefail).
    path=$(ldconfig -p | awk -v s="$so" '$1 == s && !found { print $NF; found = 1 }')
    [ -n "$path" ] || fail "$(basename "$elf") needs $so, which this machine does not have"
    needs "$path" "$(basename "$elf") links $so"
  done < <(objdump -p "$elf" | awk '$1 == "NEEDED" { print $2 }')
done < <(find "$work/root" -type f -exec sh -c 'head -c4 "$1" | grep -q "ELF"' _ {} \; -print)

# What is loaded or started at run time rather than linked.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
plugins=/usr/lib/$multiarch/qt6/plugins
needs "$plugins/sqldrivers/libqsqlite.so" "the embedded SQLite database driver"
needs "$plugins/sqldrivers/libqsqlmysql.so" "the MariaDB driver"
needs "$plugins/platforms/libqxcb.so" "the screen plug-in"
needs /usr/lib/qt6/libexec/QtWebEngineProcess "the login window's browser engine"
needs /usr/share/qt6/translations/qtbase_zh_CN.qm "Qt's own Chinese texts"
needs "$(fc-match -f '%{file}' 'Noto Sans CJK SC:lang=zh-cn')" "the CJK font"

# The menu entry starts the installed host and names the installed icon.
entry="$work/root/usr/share/applications/vuziv.desktop"
grep -qx 'Exec=vuziv-host' "$entry" || fail "desktop entry does not run vuziv-host"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$work/root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "desktop entry icon $icon is not installed"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry"
fi
