#!/usr/bin/env python3
"""Reads a personal folders file through the MAPI stand-in (pst_read_bench,
several passes) and with pffexport -d (pff-tools) and prints both: the
stand-in's time per item should be no worse than pffexport's, and its peak
memory flat from pass to pass.

usage: pst_bench.py BUILD_DIR FILE.pst [REPEATS]"""
import json
import subprocess
import sys
import tempfile
import time


def main():
    build, pst = sys.argv[1], sys.argv[2]
    repeats = sys.argv[3] if len(sys.argv) > 3 else "5"
    ours = json.loads(subprocess.run([build + "/bin/pst_read_bench", pst, repeats], check=True,
                                     capture_output=True, text=True).stdout)
    items = ours["passes"][0]["items"]
    with tempfile.TemporaryDirectory() as target:
        start = time.monotonic()
        subprocess.run(["pffexport", "-q", "-d", "-t", target + "/out", pst], check=True, capture_output=True)
        seconds = time.monotonic() - start
    ours["pffexport_us_per_item"] = round(seconds * 1e6 / max(items, 1), 1)
    print(json.dumps(ours, indent=2))


if __name__ == "__main__":
    main()
