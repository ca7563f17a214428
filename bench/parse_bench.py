#!/usr/bin/env python3
"""Parser benchmark: the codec against Python's email package doing the same
work on the same messages, and the codec alone on hostile shapes.

Usage: parse_bench.py BUILD_DIR [--runs N] [--megabytes M] [--tiny T] [--count C]
                       [--inputs small,tiny,large,latin1,html,composed] [--tmpfs DIR] [--disk DIR]
       parse_bench.py --shapes BUILD_DIR [WORK_PARENT]

Six inputs: M (default 20) MB of small messages (the public corpora of
tests/data repeated, and a few generated messages with base64 and
quoted-printable parts), T (default 31,000) tiny messages of one line of
text, four large generated messages of about 13 MB, and C (default 7,000)
messages of each of three kinds: an 8-bit ISO-8859-1 text, a
multipart/alternative with an HTML part, and messages that Python's email
package composed (composed_mail.py: written apart from these generators).
Each is read from and written to a tmpfs (default /dev/shm) and a disk file
system (default: the temporary directory); an empty DIR leaves that one out.
On each, both sides run in one process over every message: the codec
(build/bin/codec_parse_bench) parses it into a record and part files,
converted and decoded, and removes them after the message; Python parses it
with its default (compat32) policy, decodes every part and writes each to
its own file, removed after the message. The inputs are synced, then run
in rounds, each round once over every input: a first round untimed, then
RUNS rounds (default 9), the sides taking turns to go first. Each side's
best run, the ratios (Python's time over the codec's), the ratio of the
medians, the voluntary context switches and the load are printed as a
Markdown table.

--shapes times one message of each hostile shape at a quarter of its size
and at its full size: a single-line base64 text part of 100 MB, a
quoted-printable KOI8-R part of 10 MB of soft-broken lines, and a multipart
nested 1,000 deep. Time linear in the size keeps MB/s about the same at both
sizes, and flat memory keeps the peak about the same.
"""
import argparse
import base64
import email
import json
import os
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_mail  # noqa: E402
import composed_mail  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPORA = [os.path.join(ROOT, "tests", "data", c) for c in ("python-email", "mime-tools")]

def generated_message(index, attachment_bytes):
    rng = random.Random(index)
    payload = rng.randbytes(attachment_bytes)
    encoded = base64.encodebytes(payload).decode()
    text = "".join("Line %d of the message text, with caf=C3=A9 and a soft=\n break.\n" % i
                   for i in range(200))
    return ("From: Sender %d <sender%d@example.com>\nTo: a@example.com, b@example.com\n"
            "Subject: =?utf-8?q?Generated_message_%d?=\nDate: Tue, 11 Sep 2001 00:05:05 -0400\n"
            "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"bench%d\"\n\n"
            "--bench%d\nContent-Type: text/plain; charset=utf-8\n"
            "Content-Transfer-Encoding: quoted-printable\n\n%s"
            "--bench%d\nContent-Type: application/octet-stream; name=\"data%d.bin\"\n"
            "Content-Transfer-Encoding: base64\nContent-Disposition: attachment\n\n%s"
            "--bench%d--\n" % (index, index, index, index, index, text, index, index, encoded,
                               index)).encode()

def build_small(folder, megabytes):
    seeds = []
    for corpus in CORPORA:
        if os.path.isdir(corpus):
            for name in sorted(os.listdir(corpus)):
                if name.endswith((".txt", ".msg")) and "SOURCE" not in name:
                    with open(os.path.join(corpus, name), "rb") as f:
                        seeds.append(f.read())
    seeds += [generated_message(i, 20_000) for i in range(4)]
    total, count = 0, 0
    while total < megabytes * 1_000_000:
        data = seeds[count % len(seeds)]
        with open(os.path.join(folder, "m%06d.eml" % count), "wb") as f:
            f.write(data)
        total += len(data)
        count += 1
    return total, count


def build_tiny(folder, count):
    """count messages of a few hundred bytes: headers and one line of text."""
    total = 0
    for index in range(count):
        data = ("From: Sender %d <s%d@example.com>\nTo: r@example.com\nSubject: Note %d\n"
                "Date: Tue, 11 Sep 2001 00:05:05 -0400\nMessage-ID: <%d@example.com>\n\n"
                "Short note number %d.\n" % (index, index, index, index, index)).encode()
        with open(os.path.join(folder, "t%06d.eml" % index), "wb") as f:
            f.write(data)
        total += len(data)
    return total, count


LATIN1_TEXT = ("Caf\xe9 cr\xe8me, na\xefve fa\xe7ade and Gr\xfc\xdfe from Z\xfcrich: line %d of the "
               "message text.\n")


def build_latin1(folder, count):
    """count messages of about 2 KB whose one text part is 8-bit ISO-8859-1."""
    total = 0
    for index in range(count):
        text = "".join(LATIN1_TEXT % i for i in range(20))
        data = ("From: Sender %d <s%d@example.com>\nTo: r@example.com\nSubject: Latin-1 %d\n"
                "Date: Tue, 11 Sep 2001 00:05:05 -0400\nMessage-ID: <%d@example.com>\nMIME-Version: 1.0\n"
                "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: 8bit\n\n%s"
                % (index, index, index, index, text)).encode("latin-1")
        with open(os.path.join(folder, "l%06d.eml" % index), "wb") as f:
            f.write(data)
        total += len(data)
    return total, count


def build_html(folder, count):
    """count messages of about 3 KB: multipart/alternative, a quoted-printable
    text part and its HTML part."""
    total = 0
    for index in range(count):
        text = "".join("Line %d of the text, caf=C3=A9.\n" % i for i in range(20))
        html = "".join("<p>Line %d of the <b>text</b>, caf=C3=A9.</p>\n" % i for i in range(20))
        data = ("From: Sender %d <s%d@example.com>\nTo: r@example.com\nSubject: HTML %d\n"
                "Date: Tue, 11 Sep 2001 00:05:05 -0400\nMessage-ID: <%d@example.com>\nMIME-Version: 1.0\n"
                "Content-Type: multipart/alternative; boundary=\"alt%d\"\n\n"
                "--alt%d\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n%s"
                "--alt%d\nContent-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
                "<html><body>\n%s</body></html>\n--alt%d--\n"
                % (index, index, index, index, index, index, text, index, html, index)).encode()
        with open(os.path.join(folder, "h%06d.eml" % index), "wb") as f:
            f.write(data)
        total += len(data)
    return total, count


def build_composed(folder, count):
    """count messages composed by Python's email package (composed_mail.py)."""
    total = 0
    for index in range(count):
        data = composed_mail.composed_message(index)
        with open(os.path.join(folder, "c%06d.eml" % index), "wb") as f:
            f.write(data)
        total += len(data)
    return total, count


def build_large(folder):
    total = 0
    for index in range(4):
        data = generated_message(100 + index, 10_000_000)
        with open(os.path.join(folder, "big%d.eml" % index), "wb") as f:
            f.write(data)
        total += len(data)
    return total, 4


def python_parse(folder, work):
    """Wall and CPU seconds and voluntary context switches of Python parsing
    every message, decoding every part into a file of its own and removing
    the files after the message."""
    switches = resource.getrusage(resource.RUSAGE_SELF).ru_nvcsw
    start, cpu = time.perf_counter(), time.process_time()
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            message = email.message_from_binary_file(f)
        written = []
        for index, part in enumerate(message.walk()):
            if part.is_multipart():
                continue
            path = os.path.join(work, "part%03d" % index)
            with open(path, "wb") as out:
                out.write(part.get_payload(decode=True) or b"")
            written.append(path)
        for path in written:
            os.remove(path)
    return (time.perf_counter() - start, time.process_time() - cpu,
            resource.getrusage(resource.RUSAGE_SELF).ru_nvcsw - switches)


def single_line_base64_text(megabytes):
    """A text part whose decoded text is one line of megabytes * 3/4 MB."""
    line = ("\u0430\u0431\u0432 word " * 1000).encode("koi8-r")
    text = line * (megabytes * 750_000 // len(line))
    return (b"From: a@example.com\nSubject: one long line\nContent-Type: text/plain; charset=koi8-r\n"
            b"Content-Transfer-Encoding: base64\n\n" + base64.encodebytes(text))

def soft_broken_koi8r(megabytes):
    """Quoted-printable KOI8-R lines, every one ending in a soft break."""
    line = b"=C1=C2=D7 =C7=C4=C5 text of the line=\n"
    return (b"From: a@example.com\nSubject: soft breaks\nContent-Type: text/plain; charset=koi8-r\n"
            b"Content-Transfer-Encoding: quoted-printable\n\n" + line * (megabytes * 1_000_000 // len(line)) +
            b"end\n")

def deep_multipart(depth):
    opening, closing = [], []
    for level in range(depth):
        boundary = "=_level_%d_=" % level
        opening.append('Content-Type: multipart/mixed; boundary="%s"\n\n--%s\n' % (boundary, boundary))
        closing.append("--%s--\n" % boundary)
    return ("From: a@example.com\nSubject: deep\n" + "".join(opening) +
            "Content-Type: text/plain\n\ninnermost text\n" + "".join(reversed(closing))).encode()

SHAPES = [
    ("single-line base64 text", lambda scale: single_line_base64_text(100 // scale)),
    ("soft-broken KOI8-R", lambda scale: soft_broken_koi8r(10 // scale)),
    ("nested multipart", lambda scale: deep_multipart(1000 // scale)),
]

def shapes(build, work_parent):
    tool = os.path.join(build, "bin", "codec_parse_bench")
    for name, make in SHAPES:
        for scale in (4, 1):
            with tempfile.TemporaryDirectory(dir=work_parent) as folder, \
                    tempfile.TemporaryDirectory(dir=work_parent) as work:
                data = make(scale)
                with open(os.path.join(folder, "shape.eml"), "wb") as f:
                    f.write(data)
                codec = json.loads(subprocess.run([tool, folder, work], check=True,
                                                  capture_output=True).stdout)
            mb = len(data) / 1e6
            # The codec prints milliseconds; a small shape can take less.
            seconds = max(codec["seconds"], 0.001)
            print("%-24s %8.1f MB: %7.1f MB/s wall, %6.3f s; peak memory %.1f MB" % (
                name + (" (1/4)" if scale == 4 else ""), mb, mb / seconds, codec["seconds"],
                codec["peak_rss_kb"] / 1024))

def run_codec(tool, folder, work):
    result = json.loads(subprocess.run([tool, folder, work], check=True, capture_output=True).stdout)
    return result["seconds"], result["cpu_seconds"], result["voluntary_switches"], result["peak_rss_kb"]


def compare(tool, inputs, builders, parent, runs):
    """Runs both sides over every input in rounds, each round once over all of
    them, and prints a row an input. A round takes a few seconds an input, so
    the runs of one input spread over the whole comparison: a slow spell of
    the machine (a neighbour's load on a shared host, the kernel's own
    reclaim) falls on one round, not on every run of one input. Each side's
    best run is its figure, the cost of the work without the machine's
    interruptions; the ratio of the medians is printed beside it to show how
    much the spells took."""
    with tempfile.TemporaryDirectory(dir=parent) as root:
        work = os.path.join(root, "work")
        os.mkdir(work)
        prepared = {}  # name: (folder, bytes, messages)
        for name in inputs:
            folder = os.path.join(root, name)
            os.mkdir(folder)
            prepared[name] = (folder,) + builders[name](folder)
        # The input just written is still being written out to the disk,
        # which would fall on whichever side runs first: both start from a
        # clean page cache that holds the input, after a first round untimed.
        os.sync()
        codec = {name: [] for name in inputs}
        python = {name: [] for name in inputs}
        for run in range(runs + 1):
            for name in inputs:
                folder = prepared[name][0]
                # Alternate which side goes first, so that neither always
                # follows the other's writes still in flight.
                if run % 2 == 0:
                    c = run_codec(tool, folder, work)
                    p = python_parse(folder, work)
                else:
                    p = python_parse(folder, work)
                    c = run_codec(tool, folder, work)
                if run:
                    codec[name].append(c)
                    python[name].append(p)
    end_load = " ".join("%.1f" % l for l in os.getloadavg())
    for name in inputs:
        _, total, count = prepared[name]
        c, p = codec[name], python[name]
        cw, cc = (min(r[i] for r in c) for i in (0, 1))
        pw, pc = (min(r[i] for r in p) for i in (0, 1))
        medians = statistics.median(r[0] for r in p) / statistics.median(r[0] for r in c)
        print("| %s | %s %s | %.1f MB | %d | %.2f s | %.2f s | %.2fx | %.2fx | %.2f s | %.2f s | %.2fx | %.1f MB "
              "| %d / %d | %s |" % (
                  INPUTS[name], parent, bench_mail.file_system(parent), total / 1e6, count, cw, pw, pw / cw,
                  medians, cc, pc, pc / cc, max(r[3] for r in c) / 1024,
                  statistics.median(r[2] for r in c), statistics.median(r[2] for r in p), end_load), flush=True)

def main():
    if sys.argv[1] == "--shapes":
        shapes(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--megabytes", type=int, default=20)
    parser.add_argument("--tiny", type=int, default=31000)
    parser.add_argument("--count", type=int, default=7000,
                        help="messages of each of the Latin-1, HTML and composed inputs")
    parser.add_argument("--inputs", default=",".join(INPUTS))
    parser.add_argument("--tmpfs", default="/dev/shm")
    parser.add_argument("--disk", default=tempfile.gettempdir())
    args = parser.parse_args()
    tool = os.path.join(args.build, "bin", "codec_parse_bench")
    print("peer: Python %s (%s), email package, compat32 policy; load average at the start %s" % (
        sys.version.split()[0], sys.executable, " ".join("%.1f" % l for l in os.getloadavg())))
    builders = {
        "small": lambda folder: build_small(folder, args.megabytes),
        "tiny": lambda folder: build_tiny(folder, args.tiny),
        "large": build_large,
        "latin1": lambda folder: build_latin1(folder, args.count),
        "html": lambda folder: build_html(folder, args.count),
        "composed": lambda folder: build_composed(folder, args.count),
    }
    print("best of %d runs in rounds over the inputs, ratio = Python / codec, with the ratio of the medians of "
          "wall times beside it; voluntary context switches, median of the runs" % args.runs)
    print()
    print("| input | file system | size | messages | codec wall | Python wall | ratio | medians' ratio | codec CPU "
          "| Python CPU | ratio | codec peak | switches codec / Python | load at the end |")
    print("| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |")
    for parent in (args.tmpfs, args.disk):
        if not parent:
            continue
        compare(tool, args.inputs.split(","), builders, parent, args.runs)


# The inputs by name, with the words the tables give them.
INPUTS = {"small": "small", "tiny": "tiny", "large": "large", "latin1": "8-bit Latin-1",
          "html": "HTML", "composed": "composed by Python"}


if __name__ == "__main__":
    main()
