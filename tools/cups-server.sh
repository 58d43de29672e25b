#!/usr/bin/env bash
# A private CUPS server with one PDF printer, for the tests that print to a real queue:
#   tools/cups-server.sh start DIR   configuration, spool, socket and logs under DIR
#   tools/cups-server.sh stop DIR
# The queue "vuziv-pdf" (the server's default) hands each job to the cups-pdf backend, which
# writes the PDF into DIR/out. Clients reach the server through CUPS_SERVER=DIR/cups.sock.
# Needs root: cupsd runs the cups-pdf backend as root only when it runs as root itself, and
# cups-pdf reads its settings for this queue from /etc/cups (removed again on stop).
set -euo pipefail
cmd=${1:?start or stop}
dir=$(mkdir -p "${2:?folder}" && cd "$2" && pwd)
sock="$dir/cups.sock"
pidf="$dir/cupsd.pid"
# One cups-pdf settings file per server folder, so that two builds on one machine do not meet.
instance="vuziv-$(printf '%s' "$dir" | cksum | cut -d' ' -f1)"
conf="/etc/cups/cups-pdf-$instance.conf"
queue=vuziv-pdf

find_bin() { for b in "$@"; do command -v "$b" >/dev/null 2>&1 && { command -v "$b"; return; }; [ -x "/usr/sbin/$b" ] && { echo "/usr/sbin/$b"; return; }; done; return 1; }

case "$cmd" in
start)
  [ "$(id -u)" -eq 0 ] || { echo "cups-server.sh: a private CUPS server with the cups-pdf backend needs root" >&2; exit 3; }
  cupsd=$(find_bin cupsd) || { echo "cupsd not found: run tools/install-deps.sh" >&2; exit 1; }
  ppd=$(ls /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd /usr/share/cups/model/CUPS-PDF_opt.ppd 2>/dev/null | head -n1 || true)
  [ -n "$ppd" ] && [ -x /usr/lib/cups/backend/cups-pdf ] || { echo "cups-pdf not found: run tools/install-deps.sh" >&2; exit 1; }
  if [ -f "$pidf" ] && kill -0 "$(cat "$pidf")" 2>/dev/null; then
    echo "CUPS already running (pid $(cat "$pidf"))"
    exit 0
  fi
  # A new server numbers its jobs from 1 again, and cups-pdf names each file by title and job
  # number: PDFs of an earlier run would hide this run's files of the same name.
  rm -rf "$dir/etc" "$dir/spool" "$dir/cache" "$dir/state" "$dir/log" "$dir/tmp" "$dir/pdf-spool" "$dir/out"
  mkdir -p "$dir/etc/ppd" "$dir/etc/ssl" "$dir/spool/tmp" "$dir/cache" "$dir/state/certs" "$dir/log" "$dir/out" "$dir/pdf-spool"
  # Filters run as lp: they read the spool and write their temporary files there.
  chmod 755 "$dir" "$dir/etc" "$dir/etc/ppd" "$dir/cache" "$dir/state"
  chown root:lp "$dir/spool" "$dir/spool/tmp" && chmod 1770 "$dir/spool/tmp" && chmod 710 "$dir/spool"
  chmod 1777 "$dir/pdf-spool"
  cat >"$dir/etc/cups-files.conf" <<EOF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ServerBin /usr/lib/cups
DataDir /usr/share/cups
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/printcap
User lp
Group lp
SystemGroup root
Sandboxing Relaxed
EOF
  cat >"$dir/etc/cupsd.conf" <<EOF
Listen $sock
LogLevel info
Browsing No
WebInterface No
DefaultAuthType None
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  cat >"$conf" <<EOF
Out $dir/out
AnonDirName $dir/out
Spool $dir/pdf-spool
Label 0
TitlePref 1
UserUMask 0022
Grp root
EOF
  "$cupsd" -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" -f >"$dir/log/cupsd.out" 2>&1 &
  echo $! >"$pidf"
  for _ in $(seq 1 100); do
    lpstat -h "$sock" -r 2>/dev/null | grep -q "is running" && break
    sleep 0.1
  done
  lpstat -h "$sock" -r 2>/dev/null | grep -q "is running" || { cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null; exit 1; }
  lpadmin -h "$sock" -p "$queue" -E -v "cups-pdf:/$instance" -P "$ppd"
  lpadmin -h "$sock" -d "$queue"
  echo "CUPS on $sock, queue $queue writes to $dir/out"
  ;;
stop)
  if [ -f "$pidf" ]; then
    pid=$(cat "$pidf")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$pidf"
  fi
  rm -f "$conf"
  ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
