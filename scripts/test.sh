#!/usr/bin/env bash
# Installs what is needed, builds with the sanitizers and runs every test
# (labels unit, e2e and peer). Extra arguments go to ctest, e.g. -L unit.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/install-npm-peers.sh || echo "npm peers not installed: their peer tests skip"
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON >/dev/null
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j"$(nproc)" "$@"
