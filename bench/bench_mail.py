"""Generated mail for the benchmarks, and the helpers they share: timing
of programs run side by side, and the peak memory of a program."""
import base64
import os
import random
import subprocess
import tempfile
import time

ATTACHMENT_NAMES = ["report.pdf", "photo.jpg", "notes.txt", "budget.xls", "minutes.doc"]


def message(index):
    """One message of a few kilobytes: quoted-printable text and, in nine of
    ten messages, an attachment whose name many messages share."""
    rng = random.Random(index)
    text = "".join("Line %d of message %d, caf=C3=A9 and a soft=\n break.\n" % (i, index)
                   for i in range(rng.randrange(10, 40)))
    head = ("From: Sender %d <sender%d@example.com>\nTo: a@example.com, b@example.com\n"
            "Subject: =?utf-8?q?Message_%d?=\nDate: Tue, 11 Sep 2001 %02d:%02d:05 -0400\n"
            "Message-ID: <bench%d@example.com>\nMIME-Version: 1.0\n"
            % (index % 50, index % 50, index, index // 60 % 24, index % 60, index))
    if index % 10 == 9:
        return (head + "Content-Type: text/plain; charset=utf-8\n"
                "Content-Transfer-Encoding: quoted-printable\n\n" + text).encode()
    payload = base64.encodebytes(rng.randbytes(rng.randrange(500, 3000)))
    return (head + "Content-Type: multipart/mixed; boundary=\"b%d\"\n\n"
            "--b%d\nContent-Type: text/plain; charset=utf-8\n"
            "Content-Transfer-Encoding: quoted-printable\n\n%s"
            "--b%d\nContent-Type: application/octet-stream; name=\"%s\"\n"
            "Content-Transfer-Encoding: base64\nContent-Disposition: attachment\n\n%s"
            "--b%d--\n" % (index, index, text, index, ATTACHMENT_NAMES[index % len(ATTACHMENT_NAMES)],
                           payload.decode(), index)).encode()


def write_folder_and_mbox(folder, mbox_path, count):
    """COUNT messages as .eml files in FOLDER and, the same, as one mbox
    (none when mbox_path is None)."""
    os.makedirs(folder, exist_ok=True)
    mbox = open(mbox_path, "wb") if mbox_path else None
    for index in range(count):
        data = message(index)
        with open(os.path.join(folder, "m%06d.eml" % index), "wb") as f:
            f.write(data)
        if mbox:
            mbox.write(b"From sender@example.com Tue Sep 11 00:05:05 2001\n")
            mbox.write(data.replace(b"\nFrom ", b"\n>From "))
            mbox.write(b"\n")
    if mbox:
        mbox.close()


# GNU time reports the peak of the program alone: it forks the program from a
# process of a few hundred kilobytes. A child Python starts itself shares
# Python's memory until it execs (vfork), and the kernel keeps Python's peak
# as the child's ru_maxrss, so a benchmark that has just listed or removed a
# large folder would measure itself.
GNU_TIME = "/usr/bin/time"


def run_measured(argv, **kwargs):
    """Wall seconds, CPU seconds (user and system, the program and its
    children) and peak resident memory (MB) of the program itself in one run
    of argv. On a loaded machine the CPU seconds compare better than the wall
    seconds."""
    if not os.access(GNU_TIME, os.X_OK):
        raise RuntimeError("GNU time is not installed at %s (apt-get install time)" % GNU_TIME)
    with tempfile.NamedTemporaryFile("r", prefix="peak-") as peak:
        start = time.perf_counter()
        process = subprocess.Popen([GNU_TIME, "-f", "%M", "-o", peak.name] + argv,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kwargs)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
        stderr = process.stderr.read().decode(errors="replace")
        process.stderr.close()
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            raise RuntimeError("%s exited %d: %s" % (argv[0], code, stderr[-2000:]))
        # The last line; GNU time puts a line before it when the program failed.
        peak_kb = int(peak.read().split()[-1])
    return seconds, usage.ru_utime + usage.ru_stime, peak_kb / 1024


def load():
    return " ".join("%.1f" % l for l in os.getloadavg())


def file_system(path):
    """The file system type of path and its mount options, from findmnt."""
    # The last mount of a place stacked with several is the one in use.
    lines = subprocess.run(["findmnt", "-n", "-o", "FSTYPE,OPTIONS", "--target", path or tempfile.gettempdir()],
                           capture_output=True, text=True).stdout.splitlines()
    found = lines[-1].split() if lines else []
    return "%s (%s)" % (found[0], found[1]) if len(found) == 2 else ""


def machine():
    """A line about this machine and its load, for the results."""
    model = ""
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return "%s, %d cores, load average %s" % (model, os.cpu_count(),
                                               " ".join("%.1f" % l for l in os.getloadavg()))
