#!/usr/bin/env bash
# Builds and runs every benchmark and prints one table: path, ours, baseline, ratio, goal and
# verdict. Each benchmark runs its side and the baseline in alternation over several rounds and
# prints min / median of both; the verdict reads the ratio of the minima (the least disturbed
# figures on a shared machine), the medians show the spread. Absolute goals (no baseline) read
# the minimum of ours. A private MariaDB server is started for the benchmarks that need it and
# stopped again on every path.
#   bench/run.sh              the whole set
#   bench/run.sh grid list    only the benchmarks whose names contain one of the words
#                             (list-sqlite, list-mariadb, download: the parts of bench_commandline)
# Exit status: 0 when every goal is met, 1 when one is missed (its row says MISSED), 2 when a
# benchmark could not run (it crashed, a check of its baseline failed, or it printed no result).
# A benchmark program exits 0 when it ran, met or missed: the table, not its exit status, judges
# the goals.
# BUILD_DIR (default build/) is the build tree; each benchmark's whole output goes to
# $BUILD_DIR/bench-logs/<name>.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-$root/build}

# name, program, arguments
benches=(
  "db|bench_db|"
  "grid|bench_grid|"
  "orders|bench_orders|"
  "list-sqlite|bench_commandline|5 sqlite"
  "list-mariadb|bench_commandline|5 mariadb"
  "download|bench_commandline|5 download"
  "sync|bench_sync|"
  "workbench|bench_workbench|"
  "report|report_bench|"
  "json|taobao_bench|"
  "posting|bills_bench|"
  "print-run|bench_express|"
  "ewaybill|bench_ewaybill|100"
)
selected=()
for b in "${benches[@]}"; do
  name=${b%%|*}
  if [ $# -eq 0 ]; then selected+=("$b"); continue; fi
  for w in "$@"; do [[ $name == *"$w"* ]] && { selected+=("$b"); break; }; done
done
[ ${#selected[@]} -gt 0 ] || { echo "no benchmark matches: $*" >&2; exit 2; }

targets=()
for b in "${selected[@]}"; do rest=${b#*|}; targets+=("${rest%%|*}"); done
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# A free port on 127.0.0.1 for the private server.
port=${VUZIV_BENCH_MARIADB_PORT:-33161}
while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
mdb="$build/bench-mariadb"
trap 'tools/mariadb-server.sh stop "$mdb" >/dev/null 2>&1 || true' EXIT
trap 'exit 130' INT TERM
tools/mariadb-server.sh start "$mdb" "$port" >/dev/null
export VUZIV_TEST_MARIADB_PORT=$port
export VUZIV_TEST_MARIADB_PASSWORD_FILE="$mdb/password"
export QT_QPA_PLATFORM=offscreen

logs="$build/bench-logs"
mkdir -p "$logs"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
echo "build type: ${build_type:-(none)}, cores: $(nproc), $(date -u '+%Y-%m-%d %H:%M UTC')"
results="$logs/results.tsv"
: >"$results"
failed=()
for b in "${selected[@]}"; do
  name=${b%%|*}
  rest=${b#*|}
  prog=${rest%%|*}
  args=${rest#*|}
  echo "== $name ($prog $args)" >&2
  status=0
  # shellcheck disable=SC2086
  "$build/bin/$prog" $args >"$logs/$name.txt" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || ! grep -q '^RESULT' "$logs/$name.txt"; then
    failed+=("$name (exit $status; see $logs/$name.txt)")
  fi
  grep '^RESULT' "$logs/$name.txt" | cut -f2- >>"$results" || true
done

verdict=0
python3 - "$results" <<'EOF' || verdict=$?
import sys
rows = [l.rstrip('\n').split('\t') for l in open(sys.argv[1], encoding='utf-8') if l.strip()]
out = [("path", "ours (min / median)", "baseline (min / median)", "ratio (min / median)", "goal", "verdict")]
missed = 0
def num(x):
    v = float(x)
    return f"{v:.3f}" if v < 10 else f"{v:.1f}"
for path, om, od, bm, bd, unit, goal in rows:
    if bm == '-':
        ok = float(om) <= float(goal)
        out.append((path, f"{num(om)} / {num(od)} {unit}", "-", "-", f"<= {float(goal):.0f} {unit}", "met" if ok else "MISSED"))
    else:
        rmin, rmed = float(om) / float(bm), float(od) / float(bd)
        ok = rmin <= float(goal)
        out.append((path, f"{num(om)} / {num(od)} {unit}", f"{num(bm)} / {num(bd)} {unit}", f"{rmin:.2f} / {rmed:.2f}",
                    f"<= {float(goal):.2f}", "met" if ok else "MISSED"))
    missed += not ok
w = [max(len(r[i]) for r in out) for i in range(6)]
for k, r in enumerate(out):
    print("  ".join(c.ljust(w[i]) for i, c in enumerate(r)).rstrip())
    if k == 0:
        print("  ".join("-" * w[i] for i in range(6)))
sys.exit(1 if missed else 0)
EOF
if [ ${#failed[@]} -gt 0 ]; then
  printf 'benchmark failed: %s\n' "${failed[@]}" >&2
  exit 2
fi
exit $verdict
