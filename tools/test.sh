#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, with a private MariaDB
# server for the tests that run in the MySQL dialect and, as root, a private CUPS server with a
# PDF printer queue for the tests that print (both stopped again on every path).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash tools/install-deps.sh
# Warnings fail the tested build (a plain build only shows them).
cmake -S . -B build -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build -j"$(nproc)"

python3 tools/check-schema.py

# A free port on 127.0.0.1 for the test server.
port=${VUZIV_TEST_MARIADB_PORT:-33061}
while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done

mdb="$root/build/test-mariadb"
cups="$root/build/test-cups"
trap 'tools/mariadb-server.sh stop "$mdb"; tools/cups-server.sh stop "$cups"' EXIT
# The server keeps a shop's clock, the time zone the tests run in (tests/CMakeLists.txt).
TZ=Asia/Shanghai tools/mariadb-server.sh start "$mdb" "$port"

# The printer queue needs root (cupsd runs the cups-pdf backend as root only as root itself);
# without it the printing tests say that they were skipped.
if [ "$(id -u)" -eq 0 ]; then
  tools/cups-server.sh start "$cups"
  export CUPS_SERVER="$cups/cups.sock"
  export VUZIV_TEST_CUPS=required
  export VUZIV_TEST_CUPS_OUT="$cups/out"
else
  echo "Not root: the tests that print to a CUPS queue are skipped." >&2
fi

export VUZIV_TEST_MARIADB=required
export VUZIV_TEST_MARIADB_PORT=$port
export VUZIV_TEST_MARIADB_PASSWORD_FILE="$mdb/password"
export QT_QPA_PLATFORM=offscreen
# The tests wait on the database server, the stand-in and their child processes as much as they
# compute, so twice as many run at once as there are cores.
ctest --test-dir build --output-on-failure -j"$(( $(nproc) * 2 ))" --timeout 900
