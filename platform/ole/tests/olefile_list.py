"""Lists a compound file as olefile reads it, for the peer tests.

usage: olefile_list.py FILE OUT
OUT gets: "version V", "sector S", "class {CLSID}", then per stream
"stream PATH SIZE" (path parts joined with '/'), sorted. Exit 2 when olefile
is missing, 1 when the file does not read.
"""
import sys

try:
    import olefile
except ImportError:
    sys.exit(2)

path, out = sys.argv[1], sys.argv[2]
if not olefile.isOleFile(path):
    sys.exit(1)
ole = olefile.OleFileIO(path)
lines = [f"version {ole.dll_version}", f"sector {ole.sector_size}", f"class {ole.root.clsid}"]
for entry in sorted(ole.listdir(streams=True, storages=False)):
    name = "/".join(entry)
    lines.append(f"stream {name} {ole.get_size(name)}")
with open(out, "w", encoding="utf-8") as f:
    f.write("\n".join(lines) + "\n")
