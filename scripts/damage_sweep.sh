#!/usr/bin/env bash
# Long damage sweeps: the store-file and calendar sweep tests with every byte
# of their fixtures flipped and cut (the unit tests sweep a fixed set of
# positions). Builds the test programs into build-test/ as scripts/test.sh
# does.
#   scripts/damage_sweep.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON >/dev/null
cmake --build build-test --target store_files_test velexpress_test
VELMORA_DAMAGE_SWEEP=all build-test/bin/store_files_test --gtest_filter='*DamageSweep*'
VELMORA_DAMAGE_SWEEP=all build-test/bin/velexpress_test --gtest_filter='*DamageSweep*'
