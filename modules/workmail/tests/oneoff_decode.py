#!/usr/bin/env python3
"""Decodes MAPI one-off entry ids (base64 arguments) from their public layout.

A one-off entry id is: 4 flag bytes, the 16-byte one-off provider UID
81 2B 1F A4 BE A3 10 19 9D 6E 00 DD 01 0F 54 02, 2 version bytes (0), 2 flag
bytes (0x8000 set: the strings are UTF-16LE), then the display name, the
address type and the address, each a zero-terminated string.
Prints "name|type|address" per id; exits 1 on an id that does not match.
"""
import base64, struct, sys

UID = bytes.fromhex("812B1FA4BEA310199D6E00DD010F5402")

def strings(data, count):
    out, pos = [], 0
    for _ in range(count):
        end = pos
        while end + 1 < len(data) and data[end:end + 2] != b"\0\0":
            end += 2
        if end + 1 >= len(data):
            raise ValueError("unterminated string")
        out.append(data[pos:end].decode("utf-16-le"))
        pos = end + 2
    if pos != len(data):
        raise ValueError("bytes after the address")
    return out

status = 0
for text in sys.argv[1:]:
    raw = base64.b64decode(text, validate=True)
    flags, = struct.unpack_from("<I", raw, 0)
    version, entry_flags = struct.unpack_from("<HH", raw, 20)
    if flags != 0 or raw[4:20] != UID or version != 0 or not entry_flags & 0x8000:
        print("not a Unicode one-off entry id:", text)
        status = 1
        continue
    print("|".join(strings(raw[24:], 3)))
sys.exit(status)
