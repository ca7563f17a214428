#!/usr/bin/env python3
"""Parser benchmark: the codec against Python's email package on the same
messages, and the codec alone on hostile shapes.

Usage: parse_bench.py BUILD_DIR [MEGABYTES [WORK_PARENT]]
       parse_bench.py --shapes BUILD_DIR [WORK_PARENT]

--shapes times one message of each hostile shape at a quarter of its size
and at its full size: a single-line base64 text part of 100 MB, a
quoted-printable KOI8-R part of 10 MB of soft-broken lines, and a multipart
nested 1,000 deep. Time linear in the size keeps MB/s about the same at both
sizes, and flat memory keeps the peak about the same.

Builds MEGABYTES (default 20) of mixed messages: the public corpora of
../shared/testdata repeated, and a few generated messages with large base64
and quoted-printable parts. Times build/bin/codec_parse_bench on them
(records and part files, released after each message) and Python parsing
every message and decoding every part, and prints MB/s and messages/s of
both, with the codec's peak memory beside the largest message. The part
files go to a work directory under WORK_PARENT (default: the temporary
directory); on a file system that discards freed blocks at once, removing them
costs more than parsing, so a tmpfs such as /dev/shm shows the parser alone.
"""
import base64
import email
import email.policy
import json
import os
import random
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPORA = [os.path.join(ROOT, "..", "shared", "testdata", c) for c in ("python-email", "mime-tools")]

def generated_message(index, attachment_bytes):
    rng = random.Random(index)
    payload = bytes(rng.getrandbits(8) for _ in range(attachment_bytes))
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

def build_input(folder, megabytes):
    seeds = []
    for corpus in CORPORA:
        if os.path.isdir(corpus):
            for name in sorted(os.listdir(corpus)):
                if name.endswith((".txt", ".msg")) and name.startswith(("msg_", "")) and "SOURCE" not in name:
                    with open(os.path.join(corpus, name), "rb") as f:
                        seeds.append(f.read())
    seeds += [generated_message(i, 200_000) for i in range(4)]
    target = megabytes * 1_000_000
    # One large message shows whether memory stays flat with message size.
    big = generated_message(99, 8_000_000)
    total, count = len(big), 1
    with open(os.path.join(folder, "big.eml"), "wb") as f:
        f.write(big)
    while total < target:
        data = seeds[count % len(seeds)]
        with open(os.path.join(folder, "m%06d.eml" % count), "wb") as f:
            f.write(data)
        total += len(data)
        count += 1
    return total, count, len(big)

def python_parse(folder):
    """Wall-clock and CPU seconds of Python parsing and decoding every message."""
    start, cpu = time.perf_counter(), time.process_time()
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            message = email.message_from_binary_file(f, policy=email.policy.default)
        for part in message.walk():
            if not part.is_multipart():
                part.get_payload(decode=True)
    return time.perf_counter() - start, time.process_time() - cpu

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
            print("%-24s %8.1f MB: %7.1f MB/s wall, %6.2f s; peak memory %.1f MB" % (
                name + (" (1/4)" if scale == 4 else ""), mb, mb / codec["seconds"], codec["seconds"],
                codec["peak_rss_kb"] / 1024))

def main():
    if sys.argv[1] == "--shapes":
        shapes(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
        return
    build = sys.argv[1]
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    work_parent = sys.argv[3] if len(sys.argv) > 3 else None
    tool = os.path.join(build, "bin", "codec_parse_bench")
    with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory(dir=work_parent) as work:
        total, count, biggest = build_input(folder, megabytes)
        codec = json.loads(subprocess.run([tool, folder, work], check=True,
                                          capture_output=True).stdout)
        python_wall, python_cpu = python_parse(folder)
    mb = total / 1e6
    print("input: %.1f MB in %d messages (largest %.1f MB)" % (mb, count, biggest / 1e6))
    print("codec:  %7.1f MB/s %7.0f messages/s wall, %7.1f MB/s CPU; peak memory %.1f MB" % (
        mb / codec["seconds"], count / codec["seconds"], mb / codec["cpu_seconds"],
        codec["peak_rss_kb"] / 1024))
    print("python: %7.1f MB/s %7.0f messages/s wall, %7.1f MB/s CPU" % (
        mb / python_wall, count / python_wall, mb / python_cpu))

if __name__ == "__main__":
    main()
