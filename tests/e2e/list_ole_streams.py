#!/usr/bin/env python3
"""Lists every stream of a compound file as olefile reads it.

Usage: list_ole_streams.py FILE
One line per stream, sorted: the hex of its path (parts joined by '/') and
the hex of its bytes, separated by a blank. Exits 1 when olefile does not
take the file.
"""
import sys

import olefile

if not olefile.isOleFile(sys.argv[1]):
    sys.exit(1)
ole = olefile.OleFileIO(sys.argv[1])
for path in sorted(ole.listdir(streams=True, storages=False)):
    print("/".join(path).encode("utf-8").hex(), ole.openstream(path).read().hex())
