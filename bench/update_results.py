#!/usr/bin/env python3
"""Puts the output of a scripts/bench.sh run (RESULTS_TXT) into RESULTS_MD,
in place of what stands between its two markers: Markdown tables stay
tables, "== title" lines become headings, and every other line is kept
as it was printed, in a block of its own.

Usage: update_results.py RESULTS_TXT RESULTS_MD"""
import sys

BEGIN = "<!-- scripts/bench.sh writes what follows, up to the end marker -->"
END = "<!-- end of what scripts/bench.sh writes -->"


def as_markdown(lines):
    out, block = [], []

    def flush():
        if block:
            out.extend(["```text"] + block + ["```", ""])
            block.clear()

    for line in lines:
        if line.startswith("|"):
            flush()
            out.append(line)
        elif line.startswith("== "):
            flush()
            out.extend(["", "### " + line[3:], ""])
        elif line.strip():
            if out and out[-1].startswith("|"):
                out.append("")
            block.append(line)
    flush()
    return out


def main():
    with open(sys.argv[1]) as f:
        lines = f.read().splitlines()
    with open(sys.argv[2]) as f:
        text = f.read()
    start, end = text.index(BEGIN) + len(BEGIN), text.index(END)
    text = text[:start] + "\n" + "\n".join(as_markdown(lines)) + "\n" + text[end:]
    with open(sys.argv[2], "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
