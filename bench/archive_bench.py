#!/usr/bin/env python3
"""End to end: a folder of .eml files through the test system's module into
the HTML archive (vlrun), against MHonArc turning an mbox of the same
messages into an HTML archive. Each size runs RUNS times on both sides; the
medians, their ratio, the time per message and the peak memory of the job
process are printed.

--memory-sizes runs the job alone (once per size, no MHonArc) for its peak
memory and time per message at folder sizes where MHonArc would take hours.

Usage: archive_bench.py BUILD_DIR [--runs N] [--sizes 1000,10000,100000] [--work DIR]
                        [--memory-sizes 10000,100000,300000]
"""
import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_mail  # noqa: E402

JOB = """source.system = 39
source.tag = DUMMY
source.database = {data}
target.system = 12
target.tag = HTML
target.database = {archive}
workdir = {work}
duplicates = {work}/migrated.db
datatype = 0
"""


def run_ours(vlrun, root):
    archive, work = os.path.join(root, "archive"), os.path.join(root, "work")
    for d in (archive, work):
        shutil.rmtree(d, ignore_errors=True)
    os.makedirs(archive)
    job = os.path.join(root, "job.txt")
    with open(job, "w") as f:
        f.write(JOB.format(data=os.path.join(root, "data"), archive=archive, work=work))
    return bench_mail.run_measured([vlrun, job])


def run_mhonarc(root):
    out = os.path.join(root, "mhonarc")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    return bench_mail.run_measured(["mhonarc", "-quiet", "-outdir", out, os.path.join(root, "mail.mbox")])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--sizes", default="1000,10000")
    parser.add_argument("--work", default=None)
    parser.add_argument("--memory-sizes", default="")
    args = parser.parse_args()
    vlrun = os.path.join(os.path.abspath(args.build), "bin", "vlrun")
    if not shutil.which("mhonarc"):
        sys.exit("mhonarc is not installed (scripts/bench.sh installs it)")
    print("machine:", bench_mail.machine())
    print("wall and CPU seconds (medians), ratio = MHonArc / ours, CPU ms per message, peak RSS of the job")
    print("%8s %9s %9s %7s %9s %9s %7s %9s %9s %8s" % (
        "messages", "ours wall", "mh wall", "ratio", "ours CPU", "mh CPU", "ratio", "ours ms", "mh ms",
        "peak MB"))
    for count in (int(s) for s in args.sizes.split(",") if s):
        with tempfile.TemporaryDirectory(dir=args.work) as root:
            bench_mail.write_folder_and_mbox(os.path.join(root, "data", "Inbox"),
                                             os.path.join(root, "mail.mbox"), count)
            ours, peer, peaks = [], [], []
            for _ in range(args.runs):
                wall, cpu, peak = run_ours(vlrun, root)
                ours.append((wall, cpu))
                peaks.append(peak)
                peer.append(run_mhonarc(root)[:2])
            ow, oc = (bench_mail.median([r[i] for r in ours]) for i in (0, 1))
            pw, pc = (bench_mail.median([r[i] for r in peer]) for i in (0, 1))
            print("%8d %9.2f %9.2f %6.2fx %9.2f %9.2f %6.2fx %9.3f %9.3f %8.1f" % (
                count, ow, pw, pw / ow, oc, pc, pc / oc, 1000 * oc / count, 1000 * pc / count,
                max(peaks)), flush=True)
    if args.memory_sizes:
        print("the job alone, one run a size")
        print("%8s %9s %9s %9s %8s" % ("messages", "ours wall", "ours CPU", "ours ms", "peak MB"))
    for count in (int(s) for s in args.memory_sizes.split(",") if s):
        with tempfile.TemporaryDirectory(dir=args.work) as root:
            bench_mail.write_folder_and_mbox(os.path.join(root, "data", "Inbox"), None, count)
            wall, cpu, peak = run_ours(vlrun, root)
            print("%8d %9.2f %9.2f %9.3f %8.1f" % (count, wall, cpu, 1000 * cpu / count, peak), flush=True)

if __name__ == "__main__":
    main()
