"""Computes Notes time words independently with datetime.

Reads from the file named by the first argument lines "year month day hour minute zone_minutes dst" and prints, for
each, "hundredths second_word": the UTC hundredths since midnight and the
Julian day with the zone bits (24-27 hours, 28-29 quarter hours, 30 negative
offset, 31 daylight saving).
"""
import sys
from datetime import datetime, timedelta, timezone

JULIAN_DAY_OF_ORDINAL_0 = 1721425

with open(sys.argv[1], encoding="ascii") as rows:
    lines = rows.read().splitlines()

for line in lines:
    if not line.strip():
        continue
    year, month, day, hour, minute, zone, dst = map(int, line.split())
    offset = timedelta(minutes=zone + (60 if dst else 0))
    local = datetime(year, month, day, hour, minute, tzinfo=timezone(offset))
    utc = local.astimezone(timezone.utc)
    hundredths = (utc.hour * 3600 + utc.minute * 60 + utc.second) * 100
    magnitude = abs(zone)
    bits = (magnitude // 60) << 24 | ((magnitude % 60) // 15) << 28
    if zone < 0:
        bits |= 1 << 30
    if dst:
        bits |= 1 << 31
    print(hundredths, (utc.date().toordinal() + JULIAN_DAY_OF_ORDINAL_0) | bits)
