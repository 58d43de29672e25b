#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the project needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ binutils cmake ninja-build pkg-config git python3
  # Qt 6: widgets, printing, SQL drivers, embedded browser, image formats, Qt's own Chinese texts
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6opengl6-dev qt6-webengine-dev
  libqt6sql6-sqlite libqt6sql6-mysql libqt6svg6 qt6-image-formats-plugins qt6-translations-l10n
  # database server for the multi-workstation setup and its tests
  mariadb-server mariadb-client
  # network, JSON, patterns, barcodes, GBK data source
  libcurl4-openssl-dev libssl-dev openssl ca-certificates nlohmann-json3-dev libpcre2-dev libzint-dev
  libcpp-httplib-dev unicode-data
  # SQLite and MariaDB's client library: their results are read directly; sqlite3 is a benchmark baseline
  libsqlite3-dev sqlite3 libmariadb-dev
  # tests and benchmarks; clang and its runtime for libFuzzer builds (tools/fuzz.sh)
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # Debian package making and its checks (cpack -G DEB: dpkg-shlibdeps, file; menu entry check)
  dpkg-dev file desktop-file-utils
  # fonts, display server for headless runs, PDF and barcode checks
  fonts-noto-cjk fonts-wqy-microhei xvfb xauth poppler-utils zbar-tools imagemagick
  # a real printer queue for the printing tests: CUPS with its PDF printer (tools/cups-server.sh)
  cups cups-client printer-driver-cups-pdf
)

# One query for all of them: a second start of tools/run.sh should not wait for forty.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null | awk '/ install ok installed$/ {print $1}' || true)
missing=()
for p in "${PACKAGES[@]}"; do
  grep -qx "$p" <<<"$installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
