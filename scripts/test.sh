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
status=0
ctest --test-dir build-test --output-on-failure -j"$(nproc)" "$@" | tee build-test/ctest.log || status=$?

# The slowest tests and the whole run's time, so a change that slows CI shows.
echo
echo "Slowest tests:"
sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.+.* ([0-9.]+) sec$/\2 \1/p' build-test/ctest.log |
  sort -rn | awk 'NR <= 15 { printf "  %8.2f s  %s\n", $1, $2 }'
echo "Wall time of scripts/test.sh: $((SECONDS / 60)) min $((SECONDS % 60)) s on $(nproc) cores"
# ctest's own count, restated as the last line.
sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\2 \1/p' build-test/ctest.log |
  awk '{ printf "tests: %d passed, %d failed\n", $1 - $2, $2 }'
exit $status
