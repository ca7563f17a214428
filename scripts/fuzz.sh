#!/usr/bin/env bash
# Long fuzz runs: builds every fuzz target with clang's libFuzzer and
# AddressSanitizer into build-fuzz/ and runs each for SECONDS (default 60),
# starting from its seed corpus. New inputs go to build-fuzz/corpus/<target>/,
# crashes to build-fuzz/crashes/<target>/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
command -v clang++-14 >/dev/null || { echo "fuzz.sh needs clang-14 (apt-get install clang-14)" >&2; exit 1; }
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_FUZZ=ON >/dev/null
# The targets use clang's shared AddressSanitizer runtime (libvelcore.so needs
# it), which must be loaded before every other library.
asan_runtime=$(clang++-14 -print-file-name=libclang_rt.asan-x86_64.so)
while read -r target corpus; do
  [[ -z "$target" ]] && continue
  if [[ $# -gt 0 && ! " $* " =~ " $target " ]]; then continue; fi
  cmake --build build-fuzz --target "$target"
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/crashes/$target"
  LD_PRELOAD="$asan_runtime" "build-fuzz/bin/$target" -max_total_time="$seconds" \
    -artifact_prefix="build-fuzz/crashes/$target/" "build-fuzz/corpus/$target" "$corpus"
done < build-fuzz/fuzz_targets.txt
