"""Automation dates and DOS forms of a table of dates, by Python's datetime.

Reads lines "Y M D h m s" from the file named first; writes to the file
named second, per line, the automation
date (repr of the float), the DOS date and the DOS time, or "refused" for
the DOS forms outside 1980 to 2107.
"""
import datetime
import sys

EPOCH = datetime.datetime(1899, 12, 30)

with open(sys.argv[1]) as table, open(sys.argv[2], "w") as out:
    for line in table:
        y, mo, d, h, mi, s = (int(x) for x in line.split())
        when = datetime.datetime(y, mo, d, h, mi, s)
        day = (when.date() - EPOCH.date()).days
        fraction = (when - datetime.datetime.combine(when.date(), datetime.time())).total_seconds() / 86400
        # Before the epoch the day counts backwards and the time forwards.
        automation = day + fraction if day >= 0 else day - fraction
        if 1980 <= y <= 2107:
            dos = f"{(y - 1980) << 9 | mo << 5 | d} {h << 11 | mi << 5 | s // 2}"
        else:
            dos = "refused"
        out.write(f"{automation!r} {dos}\n")
