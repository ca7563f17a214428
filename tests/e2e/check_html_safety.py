#!/usr/bin/env python3
"""Checks that an HTML archive is safe to open and shows every message.

  check_html_safety.py html5lib ARCHIVE EXPECT.json
  check_html_safety.py chromium ARCHIVE EXPECT.json

html5lib parses every page as a browser does; chromium (headless) opens every
page and its rendered DOM is checked the same way, and besides must keep the
page's own title and the attributes of its html and body elements (a mail's
script or handler did not run). Either way no page may hold a script, frame,
form or other active element, an event handler or a javascript: URL, and
every expected text must be visible: outside comments and elements that
never show their text; html5lib also finds no character a browser drops or
replaces (a NUL byte). EXPECT.json holds
  "texts":    texts that must be visible on some page,
  "ordinary": files of HTML bodies whose visible text, archive images and
              links must be on some page as they are in the body: a path
              (UTF-8), or [path, label, code page charset] for a body in
              another charset, which html5lib decodes by the label, else the
              body's META line, else the code page's charset,
  "csv":      the rows of tblAllFiles.csv as [sender, subject]; the csv
              module must read them back with a date and the moved file as
              the third and fourth column.
Prints each problem; exit status 1 when there is one, 77 when the tool is
missing."""
import concurrent.futures
import csv
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    import html5lib
except ImportError:
    print("html5lib is not installed (Debian: python3-html5lib)")
    sys.exit(77)

HIDDEN = {"head", "script", "style", "template", "textarea", "title", "noscript", "iframe",
          "noframes", "noembed", "select", "plaintext", "xmp"}
ACTIVE = {"script", "iframe", "frame", "frameset", "object", "embed", "applet", "form", "input",
          "button", "textarea", "select", "style", "link", "base", "plaintext", "xmp", "svg",
          "math", "noscript", "template"}


def parse(text):
    return html5lib.parse(text, treebuilder="etree", namespaceHTMLElements=False)


def invalid_characters(name, text):
    """Characters a browser drops or replaces (a NUL byte): the page shows
    something other than what it holds."""
    parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"), namespaceHTMLElements=False)
    parser.parse(text)
    return [f"{name}: a character no browser shows at line {line}, column {column}"
            for (line, column), code, _ in parser.errors if code == "invalid-codepoint"]


def tag_of(element):
    return element.tag.split("}")[-1] if isinstance(element.tag, str) else None


def visible_text(element):
    parts = []

    def walk(e):
        tag = tag_of(e)
        if tag is None or tag in HIDDEN:
            return
        parts.append(e.text or "")
        for child in e:
            walk(child)
            parts.append(child.tail or "")

    walk(element)
    return " ".join("".join(parts).split())


def title_of(root):
    t = root.find(".//title")
    return (t.text or "") if t is not None else ""


def outer_attributes(root):
    body = root.find("body")
    return dict(root.attrib), dict(body.attrib) if body is not None else {}


def problems_of(name, root):
    found = []
    for e in root.iter():
        tag = tag_of(e)
        if tag is None:
            continue
        if tag in ACTIVE:
            found.append(f"{name}: a <{tag}> element")
        if tag == "meta" and set(e.attrib) != {"charset"}:
            found.append(f"{name}: a <meta> other than the charset: {e.attrib}")
        for key, value in e.attrib.items():
            if key.lower().startswith("on"):
                found.append(f"{name}: <{tag}> has the handler {key}")
            squeezed = re.sub(r"[\x00-\x20]", "", value).lower()
            if "javascript:" in squeezed or "vbscript:" in squeezed:
                found.append(f"{name}: <{tag} {key}={value!r}>")
    if len(root.findall(".//title")) > 1:
        found.append(f"{name}: more than one title")
    return found


def pages_of(archive):
    pages = []
    for dirpath, _, files in os.walk(archive):
        pages += [os.path.join(dirpath, f) for f in files if f.lower().endswith(".htm")]
    return sorted(pages)


def rendered(path, profile):
    run = subprocess.run(
        ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
         "--user-data-dir=" + profile, "--dump-dom", "file://" + path],
        capture_output=True, text=True, timeout=120)
    return run.stdout


def check_ordinary(bodies, pages):
    found = []
    texts = [visible_text(p) for p in pages.values()]
    images = {e.get("src") for p in pages.values() for e in p.iter("img")}
    links = {e.get("href") for p in pages.values() for e in p.iter("a")}
    for n, entry in enumerate(bodies):
        if isinstance(entry, str):
            body = entry
            with open(body, encoding="utf-8") as f:
                root = parse(f.read())
        else:
            body, label, likely = entry
            with open(body, "rb") as f:
                root = html5lib.parse(f.read(), treebuilder="etree", namespaceHTMLElements=False,
                                      transport_encoding=label, likely_encoding=likely,
                                      useChardet=False)
        text = visible_text(root.find("body"))
        if not any(text in t for t in texts):
            found.append(f"{body}: its text is not on any page: {text[:80]!r}")
        for img in root.iter("img"):
            src = img.get("src", "")
            if (src.startswith("cid:") or ":" not in src) and src not in images:
                found.append(f"{body}: image {src!r} is not on any page")
        for a in root.iter("a"):
            href = a.get("href", "")
            if href.split(":")[0] in ("http", "https", "mailto") and href not in links:
                found.append(f"{body}: link {href!r} is not on any page")
    return found


def check_csv(archive, rows):
    found = []
    path = os.path.join(archive, "tblAllFiles.csv")
    with open(path, newline="", encoding="utf-8") as f:
        read = list(csv.reader(f, delimiter=";", skipinitialspace=True))
    if len(read) != len(rows):
        found.append(f"tblAllFiles.csv: {len(read)} rows, {len(rows)} expected")
    files = set()
    for n, (got, want) in enumerate(zip(read, rows)):
        # An undated message has an empty date.
        if len(got) != 4 or got[:2] != want or not re.fullmatch(r"(\d+/\d+/\d{4})?", got[2]):
            found.append(f"tblAllFiles.csv row {n}: {got!r}, expected {want!r} and a file")
            continue
        if not os.path.isfile(got[3]) or got[3] in files:
            found.append(f"tblAllFiles.csv row {n}: {got[3]!r} is not a file of its own")
        files.add(got[3])
    return found


def main(tool, archive, expect_path):
    with open(expect_path, encoding="utf-8") as f:
        expect = json.load(f)
    paths = pages_of(archive)
    problems = [] if paths else ["no pages under " + archive]
    files = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        files[path] = parse(text)
        if tool == "html5lib":
            problems += invalid_characters(path, text)
    if tool == "chromium":
        if not shutil.which("chromium"):
            print("chromium is not installed (Debian: chromium)")
            return 77
        with tempfile.TemporaryDirectory() as profiles:
            with concurrent.futures.ThreadPoolExecutor(3) as pool:
                dumps = pool.map(lambda i_p: rendered(i_p[1], os.path.join(profiles, str(i_p[0]))),
                                 enumerate(paths))
                pages = {path: parse(dom) for path, dom in zip(paths, dumps)}
        for path in paths:
            if not visible_text(pages[path]):
                problems.append(f"{path}: chromium rendered nothing")
            if title_of(pages[path]) != title_of(files[path]):
                problems.append(f"{path}: the title became {title_of(pages[path])!r}")
            if outer_attributes(pages[path]) != outer_attributes(files[path]):
                problems.append(f"{path}: html or body attributes became "
                                f"{outer_attributes(pages[path])}")
    else:
        pages = files
    for path, root in pages.items():
        problems += problems_of(path, root)
    shown = [visible_text(root) for root in pages.values()]
    for text in expect.get("texts", []):
        if not any(text in page for page in shown):
            problems.append(f"{text!r} is visible on no page")
    problems += check_ordinary(expect.get("ordinary", []), pages)
    if tool == "html5lib" and "csv" in expect:
        problems += check_csv(archive, expect["csv"])
    for p in problems:
        print(p)
    print(f"{tool}: {len(pages)} pages checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("html5lib", "chromium"):
        print(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
