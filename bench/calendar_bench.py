#!/usr/bin/env python3
"""Calendar parser benchmark: memory stays flat over a large calendar file.

Usage: calendar_bench.py BUILD_DIR [MEGABYTES [ENTRIES]]

Writes an iCalendar file of ENTRIES (default 100000) events, MEGABYTES
(default 100) in all, with a zone block, folded descriptions, attendees,
repeat rules, exception dates and an inline attachment now and then, into a
temporary directory; runs build/bin/calendar_parse_bench on it and prints its
figures. The resident peak after the first tenth of the file and at its end
should agree: the parser keeps no more than one entry.
"""
import json
import os
import subprocess
import sys
import tempfile

HEADER = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmora//bench//EN\r\n"
          "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
          "TZOFFSETTO:+0100\r\nTZNAME:CET\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
          "DTSTART:19700329T020000\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nEND:DAYLIGHT\r\n"
          "END:VTIMEZONE\r\n")


def event(index, padding):
    day = 1 + index % 28
    lines = [
        "BEGIN:VEVENT",
        "UID:bench-%d@example.com" % index,
        "SUMMARY:Meeting %d about the plan" % index,
        "LOCATION:Room %d" % (index % 50),
        "DTSTART;TZID=Europe/Berlin:2024%02d%02dT%02d3000" % (1 + index % 12, day, 8 + index % 9),
        "DTEND;TZID=Europe/Berlin:2024%02d%02dT%02d3000" % (1 + index % 12, day, 9 + index % 9),
        "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=%d" % (2 + index % 20),
        "EXDATE;TZID=Europe/Berlin:2024%02d%02dT083000" % (1 + index % 12, day),
        "ORGANIZER;CN=Boss %d:mailto:boss%d@example.com" % (index % 7, index % 7),
        "ATTENDEE;CN=Ann;PARTSTAT=ACCEPTED:mailto:ann%d@example.com" % index,
        "ATTENDEE;CN=Bob;ROLE=OPT-PARTICIPANT:mailto:bob%d@example.com" % index,
        "DESCRIPTION:" + "\r\n ".join(padding[i:i + 70] for i in range(0, len(padding), 70)),
        "BEGIN:VALARM", "TRIGGER:-PT15M", "END:VALARM",
    ]
    if index % 100 == 0:
        lines.append("ATTACH;ENCODING=BASE64;VALUE=BINARY;FMTTYPE=text/plain;NAME=n%d.txt:"
                     "aGVsbG8gd29ybGQ=" % index)
    lines.append("END:VEVENT")
    return "\r\n".join(lines) + "\r\n"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    megabytes = float(sys.argv[2]) if len(sys.argv) > 2 else 100
    entries = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
    bench = os.path.join(build, "bin", "calendar_parse_bench")
    base = len(event(1, ""))
    # Each 70 characters of the description take a folded line of 73.
    padding = "x" * max(0, int((megabytes * 1e6 / entries - base - len(HEADER) / entries) * 70 / 73))
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "bench.ics")
        with open(path, "w", newline="") as out:
            out.write(HEADER)
            for index in range(entries):
                out.write(event(index, padding))
            out.write("END:VCALENDAR\r\n")
        work = os.path.join(folder, "work")
        os.mkdir(work)
        result = json.loads(subprocess.run([bench, path, work], check=True, capture_output=True,
                                           text=True).stdout)
    print(json.dumps(result))
    growth = result["peak_kb_end"] - result["peak_kb_first_tenth"]
    print("%.0f MB, %d entries in %.1f s (%.1f MB/s); resident peak %d KB after a tenth, %d KB "
          "at the end: %s" % (result["bytes"] / 1e6, result["entries"], result["seconds"],
                              result["bytes"] / 1e6 / max(result["seconds"], 1e-9),
                              result["peak_kb_first_tenth"], result["peak_kb_end"],
                              "flat" if growth < 2048 else "grows by %d KB" % growth))


if __name__ == "__main__":
    main()
