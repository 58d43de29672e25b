#!/usr/bin/env bash
# Installs what is missing, builds the host and the plug-in and starts the host with the order
# workbench on the embedded SQLite database of the home folder.
#   tools/run.sh                 the shop's own home (~/.local/share/vuziv, or --home DIR)
#   tools/run.sh --demo          a demo home against the local Taobao stand-in over HTTPS
# Other options go to the host (vuziv-host --help).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

demo=0
args=()
for a in "$@"; do
  if [ "$a" = "--demo" ]; then demo=1; else args+=("$a"); fi
done

bash tools/install-deps.sh
# Configure once; afterwards the build itself notices a changed CMakeLists.txt and configures again.
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja >/dev/null
targets=(vuziv-host VuzIV)
[ $demo = 1 ] && targets+=(fake-taobao)
cmake --build build -j"$(nproc)" --target "${targets[@]}"

if [ $demo = 1 ]; then
  demo_dir="$root/build/demo"
  mkdir -p "$demo_dir"
  [ -f "$demo_dir/ca/ca.pem" ] || bash tools/fake-taobao/make-demo-ca.sh "$demo_dir/ca"
  port=18443
  while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
  ./build/bin/fake-taobao --port "$port" --data resources/fake-taobao/sample-shop.json \
    --tls-cert "$demo_dir/ca/server.pem" --tls-key "$demo_dir/ca/server.key" --log "$demo_dir/fake-taobao.log" &
  fake_pid=$!
  trap 'kill $fake_pid 2>/dev/null || true' EXIT
  echo "Taobao stand-in on https://127.0.0.1:$port (log: $demo_dir/fake-taobao.log)"
  args=(--home "$demo_dir/home" --rest-endpoint "https://127.0.0.1:$port/router/rest?"
        --oauth-host "https://127.0.0.1:$port" --redirect-uri "https://127.0.0.1:$port/callback"
        --ca-bundle "$demo_dir/ca/ca.pem" --demo "${args[@]}")
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the host under Xvfb (a virtual screen)."
  xvfb-run -a -s "-screen 0 1366x900x24" ./build/bin/vuziv-host "${args[@]}"
else
  ./build/bin/vuziv-host "${args[@]}"
fi
