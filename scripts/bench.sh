#!/usr/bin/env bash
# Builds an optimised tree in build-bench and runs the benchmarks under bench/
# side by side with their peers: the codec against Python's email package,
# the HTML archive against MHonArc, and a batch of jobs under the console.
# MHonArc is installed here for the benchmarks only; the tests never use it.
# Extra arguments go to the archive benchmark, e.g. --sizes 1000,10000,100000.
# The end-to-end runs work on /dev/shm, so that a busy disk does not decide,
# and once more on the disk (the temporary directory); the job alone runs at
# larger folder sizes for its peak memory. The PST comparison needs pffexport
# (pff-tools).
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""; [[ $(id -u) -eq 0 ]] || sudo=sudo
command -v mhonarc >/dev/null || $sudo apt-get install -y mhonarc
# GNU time measures the peak memory of each program run (bench/bench_mail.py).
[[ -x /usr/bin/time ]] || $sudo apt-get install -y time
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target codec_parse_bench vlrun veldummy velhtml velmain vlproc \
  option_catalogue pst_read_bench
echo "== the codec against Python's email package"
bench/parse_bench.py build-bench
echo "== hostile shapes"
bench/parse_bench.py --shapes build-bench /dev/shm
echo "== the HTML archive against MHonArc"
bench/archive_bench.py build-bench --work /dev/shm "$@"
echo "== the HTML archive against MHonArc on the disk"
bench/archive_bench.py build-bench --runs 1 --work "${TMPDIR:-/tmp}"
echo "== the job alone: peak memory against folder size"
bench/archive_bench.py build-bench --sizes "" --memory-sizes 10000,100000,300000 --work /dev/shm
echo "== a batch of 8 jobs under velmain /CMDL"
bench/batch_bench.py build-bench --work /dev/shm
echo "== PST files through the MAPI stand-in against pffexport"
for pst in tests/data/pst/attachAndInline.pst tests/data/pst/dist-list.pst; do
  bench/pst_bench.py build-bench "$pst"
done
