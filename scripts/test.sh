#!/usr/bin/env bash
# Installs what is needed, builds with the sanitizers and runs every test
# (labels unit, e2e and peer). Extra arguments go to ctest, e.g. -L unit.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/install-npm-peers.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON >/dev/null
cmake --build build-test
# ical.js reads the calendar parser's test calendars beside libical and
# python3-icalendar.
if [[ ! -d build-test/peer-node/node_modules/ical.js ]]; then
  npm install --silent --prefix build-test/peer-node ical.js@2.2.1
fi
ctest --test-dir build-test --output-on-failure -j"$(nproc)" "$@"
