#!/usr/bin/env python3
"""Checks an HTML archive: every page declares UTF-8, every link and
anchor of every page resolves to a file (and anchor) inside the archive's
reach, and every image shows a file (an inline "cid:" image left pointing at
nothing is a problem); web and mail links of message bodies are not followed. Prints each problem; exit status 1 when there is one."""
import os
import sys
from html.parser import HTMLParser
from urllib.parse import unquote, urldefrag, urlparse


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links, self.images, self.anchors, self.charset = [], [], set(), False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "a" and a.get("href"):
            self.links.append(a["href"])
        if tag == "img" and a.get("src"):
            self.images.append(a["src"])
        for key in ("name", "id"):
            if a.get(key):
                self.anchors.add(a[key])
        if tag == "meta" and (a.get("charset") or "").lower() == "utf-8":
            self.charset = True


def parse(path):
    page = Page()
    with open(path, encoding="utf-8") as f:
        page.feed(f.read())
    return page


def local_file(page, url):
    """The file a link or image of the page names: a file: URL or a relative path."""
    if url.startswith("file:"):
        url = url[len("file:"):]
    return os.path.realpath(os.path.join(os.path.dirname(page), unquote(url)))


def main(root):
    root = os.path.realpath(root)
    pages, problems = {}, []
    for dirpath, _, files in os.walk(root):
        for name in files:
            if name.lower().endswith(".htm"):
                path = os.path.join(dirpath, name)
                pages[path] = parse(path)
    if not pages:
        problems.append("no pages under " + root)
    for path, page in sorted(pages.items()):
        if not page.charset:
            problems.append(f"{path}: no UTF-8 declaration")
        for href in page.links:
            target, fragment = urldefrag(href)
            # A web or mail link of a message body leads outside the archive.
            if urlparse(target).scheme in ("http", "https", "mailto", "notes"):
                continue
            full = local_file(path, target) if target else path
            if not os.path.exists(full):
                problems.append(f"{path}: link {href!r} names no file")
                continue
            if fragment:
                linked = pages.get(full) or parse(full)
                if fragment not in linked.anchors:
                    problems.append(f"{path}: link {href!r} names no anchor")
        for src in page.images:
            if urlparse(src).scheme == "cid":
                problems.append(f"{path}: image {src!r} shows no file of the archive")
            elif not os.path.exists(local_file(path, src)):
                problems.append(f"{path}: image {src!r} names no file")
    for p in problems:
        print(p)
    print(f"{len(pages)} pages checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
