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
#
# What decides the ratios is pinned here and printed above the tables, so a
# run on another machine of the same kind can be compared with this one:
# - the peer interpreter: the system's Python (PYTHON to choose another; a
#   build without the distribution's optimisations parses mail far slower);
# - the locale (C.UTF-8) and zone (UTC) of both sides, and MHonArc without a
#   user's resource file or M2H_ variables (HOME is an empty directory);
# - the build: Release, its compiler and flags printed;
# - the load: the codec spends most of its time in the kernel and its peers
#   in their own code, so a busy machine (each system call dearer) takes
#   more from the codec's side. The script waits up to BENCH_LOAD_WAIT
#   seconds (default 900) for the 1-minute load average to fall below
#   BENCH_MAX_LOAD (default 2) and prints the load beside each row;
# - the machine's system-call and file costs (bench/file_cost_bench on each
#   file system), which the codec's figures follow;
# - caches: every input is written and synced, and each side runs once
#   untimed before the timed runs, which alternate between the sides;
# - the machine's slow spells (a shared host's other guests, the kernel's
#   reclaim), which come and go over tens of seconds and can slow either
#   side by half: each side's figure is its best run, and the codec's runs
#   go in rounds over all its inputs, so that the runs of one input spread
#   over minutes.
# BENCH_MEMORY_SIZES (default 10000,100000,300000) are the folder sizes at
# which the job alone runs for its peak memory.
# The whole output goes to bench/results.txt, and the measured section of
# bench/RESULTS.md is replaced by it: the tables there come from this script.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""; [[ $(id -u) -eq 0 ]] || sudo=sudo
command -v mhonarc >/dev/null || $sudo apt-get install -y mhonarc
# GNU time measures the peak memory of each program run (bench/bench_mail.py).
[[ -x /usr/bin/time ]] || $sudo apt-get install -y time
PYTHON=${PYTHON:-/usr/bin/python3}
export LC_ALL=C.UTF-8 TZ=UTC
disk=${TMPDIR:-/tmp}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j4 --target codec_parse_bench file_cost_bench vlrun veldummy velhtml velmain vlproc \
  option_catalogue pst_read_bench >/dev/null

measure() {
max_load=${BENCH_MAX_LOAD:-2}
waited=0
while ! awk -v max="$max_load" '{ exit !($1 < max) }' /proc/loadavg; do
  if (( waited >= ${BENCH_LOAD_WAIT:-900} )); then
    echo "WARNING: the load average stayed above $max_load; the figures below were taken under load"
    break
  fi
  sleep 10; waited=$((waited + 10))
done

cache() { sed -n "s/^$1:[A-Z]*=//p" build-bench/CMakeCache.txt; }
compiler=$(cache CMAKE_CXX_COMPILER)
# The two files this run writes are left out of the check for changes.
echo "run: $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . \
  ':!bench/results.txt' ':!bench/RESULTS.md' || echo ' (with changes)')"
echo "machine: $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1), $(nproc) cores," \
  "$(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo), kernel $(uname -r)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) (waited ${waited} s for it to fall below $max_load)"
echo "build: $(cache CMAKE_BUILD_TYPE), $("$compiler" --version | head -1), flags '$(cache CMAKE_CXX_FLAGS) $(cache CMAKE_CXX_FLAGS_RELEASE)'"
echo "peers: $("$PYTHON" --version) ($PYTHON), $(mhonarc -v 2>&1 | sed -n 's/^ *\(MHonArc v[^ ]*\).*/\1/p' | head -1)" \
  "(-quiet -outdir; no resource file), LC_ALL=$LC_ALL TZ=$TZ"
for place in /dev/shm "$disk"; do
  echo "file system $place: $(findmnt -n -o FSTYPE,OPTIONS --target "$place" | tail -1);" \
    "costs: $(build-bench/bin/file_cost_bench "$place")"
done
echo
echo "== the codec against Python's email package"
"$PYTHON" bench/parse_bench.py build-bench --disk "$disk"
echo "== hostile shapes"
"$PYTHON" bench/parse_bench.py --shapes build-bench /dev/shm
echo "== the HTML archive against MHonArc"
"$PYTHON" bench/archive_bench.py build-bench --work /dev/shm "$@"
echo "== the HTML archive against MHonArc on the disk"
"$PYTHON" bench/archive_bench.py build-bench --work "$disk"
memory_sizes=${BENCH_MEMORY_SIZES:-10000,100000,300000}
echo "== the job alone: peak memory against folder size ($memory_sizes messages)"
"$PYTHON" bench/archive_bench.py build-bench --sizes "" --memory-sizes "$memory_sizes" --work /dev/shm
echo "== a batch of 8 jobs under velmain /CMDL"
"$PYTHON" bench/batch_bench.py build-bench --work /dev/shm
echo "== PST files through the MAPI stand-in against pffexport"
for pst in tests/data/pst/attachAndInline.pst tests/data/pst/dist-list.pst; do
  "$PYTHON" bench/pst_bench.py build-bench "$pst"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
}

results=bench/results.txt
measure "$@" 2>&1 | tee "$results"
"$PYTHON" bench/update_results.py "$results" bench/RESULTS.md
