#!/usr/bin/env bash
# A private MariaDB server for tests and for trying the multi-workstation setup:
#   tools/mariadb-server.sh start DIR [PORT]   data folder, socket and log under DIR
#   tools/mariadb-server.sh stop DIR
# Listens on 127.0.0.1 only, compares table names without case, accepts root on its socket and
# the user "vuziv" (password in DIR/password) on TCP.
set -euo pipefail
cmd=${1:?start or stop}
dir=$(mkdir -p "${2:?folder}" && cd "$2" && pwd)
port=${3:-33061}
sock="$dir/mysqld.sock"
pidf="$dir/mysqld.pid"

find_bin() { for b in "$@"; do command -v "$b" >/dev/null 2>&1 && { command -v "$b"; return; }; [ -x "/usr/sbin/$b" ] && { echo "/usr/sbin/$b"; return; }; done; return 1; }

case "$cmd" in
start)
  server=$(find_bin mariadbd mysqld) || { echo "mariadbd not found: run tools/install-deps.sh" >&2; exit 1; }
  installdb=$(find_bin mariadb-install-db mysql_install_db)
  client=$(find_bin mariadb mysql)
  if [ ! -d "$dir/data/mysql" ]; then
    "$installdb" --no-defaults --datadir="$dir/data" --auth-root-authentication-method=normal \
      --skip-test-db --user="$(id -un)" >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }
  fi
  if [ -f "$pidf" ] && kill -0 "$(cat "$pidf")" 2>/dev/null; then
    echo "MariaDB already running (pid $(cat "$pidf"))"
  else
    "$server" --no-defaults --datadir="$dir/data" --socket="$sock" --port="$port" --bind-address=127.0.0.1 \
      --pid-file="$pidf" --log-error="$dir/error.log" --lower-case-table-names=1 --user="$(id -un)" \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci --skip-name-resolve \
      --innodb-buffer-pool-size=64M --innodb-file-per-table=0 --innodb-doublewrite=0 --skip-log-bin --sync-binlog=0 --innodb-flush-method=O_DIRECT_NO_FSYNC --innodb-log-file-size=48M --innodb-flush-log-at-trx-commit=2 &
    for _ in $(seq 1 100); do
      "$client" --no-defaults -uroot --socket="$sock" -e "select 1" >/dev/null 2>&1 && break
      sleep 0.2
    done
    "$client" --no-defaults -uroot --socket="$sock" -e "select 1" >/dev/null 2>&1 || { cat "$dir/error.log" >&2; exit 1; }
  fi
  [ -f "$dir/password" ] || (head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$dir/password"; chmod 600 "$dir/password")
  pw=$(cat "$dir/password")
  "$client" --no-defaults -uroot --socket="$sock" -e "CREATE USER IF NOT EXISTS 'vuziv'@'127.0.0.1' IDENTIFIED BY '$pw'; GRANT ALL ON *.* TO 'vuziv'@'127.0.0.1'; FLUSH PRIVILEGES;"
  echo "MariaDB on 127.0.0.1:$port, socket $sock"
  ;;
stop)
  if [ -f "$pidf" ]; then
    pid=$(cat "$pidf")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$pidf"
  fi
  ;;
*) echo "usage: $0 start|stop DIR [PORT]" >&2; exit 2 ;;
esac
