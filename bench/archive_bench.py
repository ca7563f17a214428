#!/usr/bin/env python3
"""End to end: a folder of .eml files through the test system's module into
the HTML archive (vlrun), against MHonArc turning an mbox of the same
messages into an HTML archive. Each size runs RUNS times (default 5) on both
sides, taking turns to go first; each side's best run (the work without the
machine's slow spells), their ratio, the time per message and the peak
memory of the job process are printed.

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


# MHonArc reads a resource file from the home directory and options from
# M2H_ variables: it runs with neither, so that every machine runs it alike.
MHONARC_OPTIONS = ["-quiet"]


def run_mhonarc(root):
    out, home = os.path.join(root, "mhonarc"), os.path.join(root, "mhonarc-home")
    for d in (out, home):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    env = {k: v for k, v in os.environ.items() if not k.startswith("M2H_")}
    env["HOME"] = home
    return bench_mail.run_measured(["mhonarc"] + MHONARC_OPTIONS + ["-outdir", out, os.path.join(root, "mail.mbox")],
                                   env=env)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sizes", default="1000,10000")
    parser.add_argument("--work", default=None)
    parser.add_argument("--memory-sizes", default="")
    args = parser.parse_args()
    vlrun = os.path.join(os.path.abspath(args.build), "bin", "vlrun")
    if not shutil.which("mhonarc"):
        sys.exit("mhonarc is not installed (scripts/bench.sh installs it)")
    print("machine:", bench_mail.machine(), "; work:", args.work, bench_mail.file_system(args.work))
    print("MHonArc %s -outdir DIR MBOX; ours: vlrun, the test system into the HTML archive with the store of "
          "migrated items" % " ".join(MHONARC_OPTIONS))
    print("wall and CPU seconds (best of %d), ratio = MHonArc / ours, CPU ms per message, peak RSS of the job"
          % args.runs)
    print("%8s %9s %9s %7s %9s %9s %7s %9s %9s %8s  %s" % (
        "messages", "ours wall", "mh wall", "ratio", "ours CPU", "mh CPU", "ratio", "ours ms", "mh ms",
        "peak MB", "load"))
    for count in (int(s) for s in args.sizes.split(",") if s):
        with tempfile.TemporaryDirectory(dir=args.work) as root:
            bench_mail.write_folder_and_mbox(os.path.join(root, "data", "Inbox"),
                                             os.path.join(root, "mail.mbox"), count)
            # Written out before the first run, and each side run once
            # untimed: no side meets the other's writes or a cold cache.
            os.sync()
            run_ours(vlrun, root)
            run_mhonarc(root)
            ours, peer, peaks = [], [], []
            for run in range(args.runs):
                def ours_once():
                    wall, cpu, peak = run_ours(vlrun, root)
                    ours.append((wall, cpu))
                    peaks.append(peak)
                sides = [ours_once, lambda: peer.append(run_mhonarc(root)[:2])]
                for side in (sides if run % 2 == 0 else reversed(sides)):
                    side()
            ow, oc = (min(r[i] for r in ours) for i in (0, 1))
            pw, pc = (min(r[i] for r in peer) for i in (0, 1))
            print("%8d %9.2f %9.2f %6.2fx %9.2f %9.2f %6.2fx %9.3f %9.3f %8.1f  %s" % (
                count, ow, pw, pw / ow, oc, pc, pc / oc, 1000 * oc / count, 1000 * pc / count,
                max(peaks), bench_mail.load()), flush=True)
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
