#!/usr/bin/env bash
# Builds an optimised tree in build-bench and runs the benchmarks under bench/
# side by side with their peers: the codec against Python's email package,
# the HTML archive against MHonArc, and a batch of jobs under the console.
# MHonArc is installed here for the benchmarks only; the tests never use it.
# Extra arguments go to the archive benchmark, e.g. --sizes 1000,10000,100000.
# The end-to-end runs work on /dev/shm, so that a busy disk does not decide.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v mhonarc >/dev/null; then
  sudo=""; [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get install -y mhonarc
fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench
echo "== the codec against Python's email package"
bench/parse_bench.py build-bench
echo "== hostile shapes"
bench/parse_bench.py --shapes build-bench /dev/shm
echo "== the HTML archive against MHonArc"
bench/archive_bench.py build-bench --work /dev/shm "$@"
echo "== a batch of 8 jobs under velmain /CMDL"
bench/batch_bench.py build-bench --work /dev/shm
