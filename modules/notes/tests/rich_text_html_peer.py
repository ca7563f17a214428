"""Reads a rendered HTML file as browsers and Python's html.parser do.

Prints, one per line: the text html.parser finds (line ends between tags
left out), the number of script elements and of on* event attributes
html5lib's tree holds, then each link target of the tree."""
import sys
from html.parser import HTMLParser

import html5lib


class TextOnly(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []

    def handle_data(self, data):
        self.parts.append(data)


def main(path):
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("latin-1")
    parser = TextOnly()
    parser.feed(text)
    parser.close()
    print("".join(parser.parts).replace("\n", ""))
    tree = html5lib.parse(text, namespaceHTMLElements=False)
    elements = list(tree.iter())
    print(sum(1 for e in elements if e.tag == "script"))
    print(sum(1 for e in elements for a in e.attrib if a.lower().startswith("on")))
    for e in elements:
        if e.tag == "a":
            print(e.get("href"))


if __name__ == "__main__":
    main(sys.argv[1])
