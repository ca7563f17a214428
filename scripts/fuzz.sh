#!/usr/bin/env bash
# Long fuzz runs: builds every fuzz target with clang's libFuzzer and
# AddressSanitizer into build-fuzz/ and runs each for SECONDS (default 60),
# starting from its seed corpus. New inputs go to build-fuzz/corpus/<target>/,
# crashes to build-fuzz/crashes/<target>/. Inputs grow up to MAX_LEN bytes
# (default 1 MB), so that deep nesting and lines longer than the reader's
# buffers are reachable.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
max_len=${MAX_LEN:-1048576}
command -v clang++-14 >/dev/null || scripts/install-deps.sh
command -v clang++-14 >/dev/null || { echo "fuzz.sh needs clang-14 and libclang-rt-14-dev" >&2; exit 1; }

# Further seeds of a target: the public messages of tests/data (when
# present) and the unusual messages of the codec's peer test for the reader.
extra_seeds() {
  case "$1" in
    rfc822_fuzz)
      for dir in tests/data/python-email tests/data/mime-tools codec/tests/peer/messages; do
        [[ -d "$dir" ]] && echo "$dir"
      done
      ;;
  esac
  return 0
}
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
  mapfile -t seeds < <(extra_seeds "$target")
  LD_PRELOAD="$asan_runtime" "build-fuzz/bin/$target" -max_total_time="$seconds" -max_len="$max_len" \
    -artifact_prefix="build-fuzz/crashes/$target/" "build-fuzz/corpus/$target" "$corpus" "${seeds[@]}"
done < build-fuzz/fuzz_targets.txt
