#!/usr/bin/env python3
"""Reads a personal folders file through the MAPI stand-in (pst_read_bench)
and with pffexport -d (pff-tools), and prints both side by side.

The comparison is whole process against whole process: one pass of
pst_read_bench (start-up, opening the file, every item read) against one run
of pffexport over the same file, each timed from outside, RUNS times
(default 5), the best run of each; ratio = pffexport / ours. pffexport also writes every
item out, which pst_read_bench does not, so the ratio flatters us by that
much. A second run of pst_read_bench over REPEATS passes (default 5) in one
session shows its in-process time per item and that its peak memory stays
flat from pass to pass.

usage: pst_bench.py BUILD_DIR FILE.pst [REPEATS] [RUNS]"""
import json
import os
import subprocess
import sys
import tempfile
import time


def timed(command):
    start = time.monotonic()
    result = subprocess.run(command, check=True, capture_output=True, text=True)
    return time.monotonic() - start, result.stdout


def main():
    build, pst = sys.argv[1], sys.argv[2]
    repeats = sys.argv[3] if len(sys.argv) > 3 else "5"
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    tool = os.path.join(build, "bin", "pst_read_bench")
    ours, peer, items = [], [], 0
    for _ in range(runs):
        seconds, out = timed([tool, pst, "1"])
        ours.append(seconds)
        items = json.loads(out)["passes"][0]["items"]
        with tempfile.TemporaryDirectory() as target:
            peer.append(timed(["pffexport", "-q", "-d", "-t", os.path.join(target, "out"), pst])[0])
    passes = json.loads(subprocess.run([tool, pst, repeats], check=True, capture_output=True,
                                       text=True).stdout)
    ow, pw = min(ours), min(peer)
    print(json.dumps({
        "file": os.path.basename(pst),
        "items": items,
        "whole_process_seconds": {"ours": round(ow, 4), "pffexport": round(pw, 4)},
        "ratio_pffexport_over_ours": round(pw / ow, 2),
        "in_process_passes": passes,
    }, indent=2))


if __name__ == "__main__":
    main()
