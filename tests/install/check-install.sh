#!/usr/bin/env bash
# Installs the build into a fresh prefix and starts the installed host with an empty environment,
# so that it can only find its libraries, plug-in and resources through the installed layout.
#   check-install.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

host="$prefix/bin/vuziv-host"
[ -x "$host" ] || { echo "no installed host at $host"; exit 1; }

fail() { echo "FAIL: $*"; exit 1; }
run_host() {
  env -i HOME="$work/user" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 \
    timeout 120 "$host" "$@"
}

# Nothing but $ORIGIN run paths: the build tree must not be named in the installed binaries.
for f in "$host" "$prefix"/lib*/vuziv/*.so "$prefix"/lib/*/vuziv/*.so; do
  [ -e "$f" ] || continue
  runpath=$(readelf -d "$f" | grep -E 'R(UN)?PATH' || true)
  [[ "$runpath" != *"$build"* ]] || fail "$f has a run path into the build tree: $runpath"
done

# --init-db seeds the home from the installed resources and creates the database.
home="$work/home"
out=$(run_host --home "$home" --init-db 2>&1) || fail "--init-db failed: $out"
echo "$out"
grep -q "数据库已就绪" <<<"$out" || fail "no database report"
[ -f "$home/vuziv.db" ] || fail "no database in the home"
for seeded in "Help/淘宝订单.htm" "loading.gif" "Reports/Express/template/template.grf" "Reports/Bill/出货单.grf"; do
  [ -f "$home/$seeded" ] || fail "$seeded was not seeded from the installed resources"
done

# A full start loads the plug-in from the prefix, opens the workbench and saves a picture.
run_host --home "$home" --screenshot "$work/window.png" >"$work/host.log" 2>&1 \
  || fail "the installed host did not start: $(cat "$work/host.log")"
[ -s "$work/window.png" ] || fail "no window picture"
echo "installed host started from $prefix"
