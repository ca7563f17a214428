#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ ccache pkg-config
  # the MAPI stand-in keeps each mailbox or PST in one SQLite file
  libsqlite3-dev
  # seed and dump tools read and write their stores as JSON
  libcjson-dev
  # unit tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # code page converters and time-zone rules of velcore's text and date services
  libicu-dev
  # zone data for the process zone (TZ) and Python's zoneinfo in the peer tests
  tzdata
  # SHA-256 of part files in vl-parse, the codec's dump tool
  libssl-dev
  # independent checkers used by the peer tests (Python's email package)
  python3
  # libical expands the recurrence rules velcore writes (peer test)
  libical-dev
  # python3-icalendar reads the codec's calendar output (peer test)
  python3-icalendar
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
