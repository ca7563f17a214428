"""The text of an HTML page, for the RTF peer tests: body text with entities
decoded and every run of white space (no-break spaces too) made one space.

usage: html_text.py html FILE OUT    the text of an HTML file
       html_text.py unrtf FILE OUT   the text of unrtf's HTML for an RTF file
Exit 2 when unrtf is missing.
"""
import html.parser
import re
import shutil
import subprocess
import sys


class Text(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
        self.skip = 0

    def handle_starttag(self, tag, attrs):
        if tag in ("br", "p", "div"):
            self.parts.append(" ")
        if tag in ("head", "style", "script"):
            self.skip += 1

    def handle_endtag(self, tag):
        if tag in ("head", "style", "script") and self.skip:
            self.skip -= 1

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


mode, path, out = sys.argv[1:4]
if mode == "unrtf":
    if not shutil.which("unrtf"):
        sys.exit(2)
    page = subprocess.run(["unrtf", "--html", "--nopict", path], capture_output=True, check=True).stdout
    page = page.decode("utf-8", "replace")
else:
    with open(path, encoding="utf-8", errors="replace") as f:
        page = f.read()
parser = Text()
parser.feed(page)
text = re.sub(r"[\s\u00a0]+", " ", "".join(parser.parts)).strip()
with open(out, "w", encoding="utf-8") as f:
    f.write(text)
