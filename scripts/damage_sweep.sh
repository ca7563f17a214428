#!/usr/bin/env bash
# Long damage sweeps: the readers of damaged files given every one-byte flip
# (and, for cc:Mail archives, every cut) of their sample files, where the
# unit tests try a fixed set of positions. Each run asserts that every
# message the damage left whole arrives and that nothing is lost without a
# failed item.
#   scripts/damage_sweep.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
cmake --build "$build" --target velccmail_test platform_mapi_test
export VELMORA_DAMAGE_SWEEP=all
"$build/bin/velccmail_test" --gtest_filter='CcDamageSweepTest.*'
"$build/bin/platform_mapi_test" --gtest_filter='PstStoreTest.AFlippedByteHidesNoMessageOfAFolder'
