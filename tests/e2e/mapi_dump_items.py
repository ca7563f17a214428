"""The messages of a mapidump JSON file, wherever in its folders, attachments
and embedded messages they stand, for the test scripts that compare stores."""
import json


def dumped_messages(path):
    """The props of every message that has a Unicode subject, by subject."""
    with open(path, encoding="utf-8") as f:
        dump = json.load(f)
    found = {}

    def walk(node):
        if isinstance(node, dict):
            props = node.get("props")
            if isinstance(props, dict) and isinstance(props.get("0x0037001F"), str):
                found[props["0x0037001F"]] = props
            for value in node.values():
                walk(value)
        elif isinstance(node, list):
            for value in node:
                walk(value)

    walk(dump)
    return found
