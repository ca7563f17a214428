#!/usr/bin/env python3
"""A batch of 8 jobs under the console (velmain /CMDL), each a folder of .eml
files through the test system's module into an HTML archive of its own, run
with /CONCURRENT 1, 4 and 8. Wall time should fall with concurrency up to the
cores. Each setting runs RUNS times; the best run is printed.

Usage: batch_bench.py BUILD_DIR [--runs N] [--messages PER_JOB] [--work DIR]
"""
import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_mail  # noqa: E402

JOBS = 8


def write_configuration(root):
    path = os.path.join(root, "batch.vld")
    with open(path, "w") as f:
        f.write("[Migrating]\n1 0 0 0\n")
        f.write("[EmailFrom]\nDUMMY\n%s/data/$VAR1\n\n\n\n0\n" % root)
        f.write("[EmailTo]\nHTML\n%s/archive/$VAR1\n\n\n\n0\n" % root)
        for page in ("ABFrom", "ABTo", "CalFrom", "CalTo", "TaskFrom", "TaskTo"):
            f.write("[%s]\nUNSELECTED\n\n\n\n\n0\n" % page)
        for section in ("FolderConvert", "ContactConvert", "CalendarConvert", "TaskConvert",
                        "FolderExclude", "FolderMap", "TranslationTable", "BatchData"):
            f.write("[%s]\n" % section)
        for job in range(1, JOBS + 1):
            f.write("user%d" % job + "\t" * 8 + "\t\n")
        f.write("[SwitchData]\n[ScheduleData]\n-1.00000,-1.00000,-1.00000,-1.00000\n")
    return path


def run_batch(velmain, root, configuration, concurrency):
    for d in ("archive", "work", "config", "temp", "appdata"):
        shutil.rmtree(os.path.join(root, d), ignore_errors=True)
        os.makedirs(os.path.join(root, d))
    for job in range(1, JOBS + 1):
        os.makedirs(os.path.join(root, "archive", "user%d" % job))
    env = dict(os.environ, VELMORA_CONFIG_DIR=os.path.join(root, "config"),
               VELMORA_APPDATA=os.path.join(root, "appdata"), TMPDIR=os.path.join(root, "temp"))
    return bench_mail.run_measured([velmain, "/CMDL", "8", "/F", configuration, "/S",
                                    os.path.join(root, "work"), "/CONCURRENT", str(concurrency),
                                    "/INST", str(os.getpid())], env=env)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--messages", type=int, default=2000)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    velmain = os.path.join(os.path.abspath(args.build), "bin", "velmain")
    print("machine:", bench_mail.machine())
    print("%d jobs of %d messages each" % (JOBS, args.messages))
    print("%10s %10s %9s %10s" % ("concurrent", "wall s", "speed-up", "CPU s"))
    with tempfile.TemporaryDirectory(dir=args.work) as root:
        for job in range(1, JOBS + 1):
            bench_mail.write_folder_and_mbox(os.path.join(root, "data", "user%d" % job, "Inbox"),
                                             os.path.join(root, "unused.mbox"), args.messages)
        configuration = write_configuration(root)
        single = None
        for concurrency in (1, 4, 8):
            runs = [run_batch(velmain, root, configuration, concurrency) for _ in range(args.runs)]
            wall = min(r[0] for r in runs)
            cpu = min(r[1] for r in runs)
            single = single or wall
            print("%10d %10.2f %8.2fx %10.2f" % (concurrency, wall, single / wall, cpu), flush=True)

if __name__ == "__main__":
    main()
