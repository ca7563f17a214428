#!/usr/bin/env bash
# Long damage sweeps: the readers of damaged files (DBX stores, calendar
# files, cc:Mail archives, PST files, a Notes mail database and a GroupWise
# mailbox as nsfseed and gwseed write them) given every one-byte flip and cut
# of their sample files (every 7th byte of the GroupWise mailbox, whose every
# read logs on), every byte of the cells of the MAPI store's object and
# value trees and of the GroupWise folder rows and indexes by folder and by
# item, and every bit of the cc:Mail part descriptors and of each record's
# count of them, where the unit tests try a fixed set. Each run
# asserts that every message the damage left whole arrives and that nothing
# is lost without a failed item.
#   scripts/damage_sweep.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON >/dev/null
fi
cmake --build "$build" --target velexpress_test velccmail_test platform_mapi_test velnotes_folder_read_test \
  velgroupwise_test
export VELMORA_DAMAGE_SWEEP=all
"$build/bin/velexpress_test" --gtest_filter='*DamageSweep*'
"$build/bin/velccmail_test" --gtest_filter='CcDamageSweepTest.*'
"$build/bin/platform_mapi_test" --gtest_filter='PstStoreTest.AFlippedByteHidesNoMessageOfAFolder:StoreDamageTest.*'
"$build/bin/velnotes_folder_read_test" --gtest_filter='NotesDamageSweepTest.*'
"$build/bin/velgroupwise_test" --gtest_filter='MailDamageSweepTest.*'
