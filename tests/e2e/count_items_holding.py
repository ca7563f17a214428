#!/usr/bin/env python3
"""How many items of a store's JSON dump (nsfdump, gwdump) hold each word.

  count_items_holding.py DUMP KEY WORD...

An item is an object with the member KEY ("unid" for nsfdump's notes,
"subject" for gwdump's items); it holds a word when the word is in its
texts or, as the bytes of its UTF-8, in one of its hex values (rich text,
attachments). Prints "WORD COUNT" a line.
"""
import json
import sys


def items(node, key):
    if isinstance(node, dict):
        if key in node:
            yield node
            return
        node = list(node.values())
    if isinstance(node, list):
        for child in node:
            yield from items(child, key)


def main(dump, key, words):
    with open(dump, encoding="utf-8") as f:
        found = [json.dumps(i, ensure_ascii=False) for i in items(json.load(f), key)]
    for word in words:
        print(word, sum(1 for text in found if word in text or word.encode().hex() in text.lower()))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
