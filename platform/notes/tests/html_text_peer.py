"""Prints the text of an HTML file as Python's html.parser sees it, without
the contents of scripts, styles and the title."""
import sys
from html.parser import HTMLParser


class Text(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.skip = 0
        self.parts = []

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style", "title"):
            self.skip += 1

    def handle_endtag(self, tag):
        if tag in ("script", "style", "title") and self.skip:
            self.skip -= 1

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


parser = Text()
with open(sys.argv[1], encoding="utf-8") as f:
    parser.feed(f.read())
parser.close()
sys.stdout.write("".join(parser.parts))
