"""Checks the named-property lookup streams of a .msg file, for the peer tests.

usage: msg_name_buckets.py FILE OUT
Every entry of the entry stream must sit in the lookup stream its name hashes
to, and the lookup streams must hold nothing else. OUT gets "entries N" when
they agree, else one line per difference. Exit 2 when olefile is missing, 1
when the file does not read.
"""
import binascii
import struct
import sys

try:
    import olefile
except ImportError:
    sys.exit(2)

NAMEID = "__nameid_version1.0"


def rtf_crc(data):
    # zlib's CRC-32 starts from all ones and inverts at the end; this one
    # does neither.
    return binascii.crc32(data, 0xFFFFFFFF) ^ 0xFFFFFFFF


path, out = sys.argv[1], sys.argv[2]
if not olefile.isOleFile(path):
    sys.exit(1)
ole = olefile.OleFileIO(path)
entries = ole.openstream(NAMEID + "/__substg1.0_00030102").read()
strings = ole.openstream(NAMEID + "/__substg1.0_00040102").read()

expected = {}
for at in range(0, len(entries) - 7, 8):
    key, info = struct.unpack("<II", entries[at:at + 8])
    if info & 1:
        (length,) = struct.unpack("<I", strings[key:key + 4])
        key = rtf_crc(strings[key + 4:key + 4 + length])
    stream = 0x1000 + (key ^ (info & 0xFFFF)) % 0x1F
    expected.setdefault(stream, []).append((key, info))

found = {}
for entry in ole.listdir(streams=True, storages=False):
    if len(entry) != 2 or entry[0] != NAMEID:
        continue
    name = entry[1]
    if not (name.startswith("__substg1.0_1") and name.endswith("0102")):
        continue
    data = ole.openstream("/".join(entry)).read()
    found[int(name[12:16], 16)] = [struct.unpack("<II", data[k:k + 8]) for k in range(0, len(data) - 7, 8)]

lines = []
for stream in sorted(set(expected) | set(found)):
    want, have = sorted(expected.get(stream, [])), sorted(found.get(stream, []))
    if want != have:
        lines.append(f"stream {stream:04X}: expected {want} found {have}")
if not lines:
    lines.append(f"entries {len(entries) // 8}")
with open(out, "w", encoding="utf-8") as f:
    f.write("\n".join(lines) + "\n")
