#!/usr/bin/env python3
"""A contact, a distribution list and a recurring task in a personal folders
file, for the tests that copy them into another file and through the test
system and back, and compare them field by field.

  pst_round_trip.py seed DIR     writes DIR/store.json, a mapiseed store
                                 description: "Contacts" holds a contact with
                                 every field the contacts reader takes (in
                                 Japanese, code page 932; its display name
                                 family name first with a middle name, its
                                 home street of two lines) and a list with
                                 notes, "Tasks" a weekly task whose pattern
                                 is the bare one Outlook gives a task
  pst_round_trip.py compare-stores SEED DUMP
                                 compares the items of a mapidump JSON file
                                 with the seeded ones: every seeded property
                                 must hold its seeded value (8-bit and
                                 Unicode texts alike), but those a writer
                                 writes in a form of its own
  pst_round_trip.py compare-records FIRST SECOND
                                 compares the test system's records under two
                                 directories, item by item (by display name or
                                 title): every field of the first and the text
                                 of its parts must be in the second as it is
Each prints the differences it finds; exit 1 on any.
"""
import glob
import json
import os
import struct
import sys
from datetime import datetime

from mapi_dump_items import dumped_messages

ADDRESS = "{00062004-0000-0000-C000-000000000046}/id:"
TASK = "{00062003-0000-0000-C000-000000000046}/id:"
COMMON = "{00062008-0000-0000-C000-000000000046}/id:"
# Written in a form of their own: the list's members (checked by the
# contacts test against pffexport) and the task's pattern (its fields come
# back in the records).
REWRITTEN = {ADDRESS + "0x8054", TASK + "0x8116"}


def minutes(year, month, day):
    return int((datetime(year, month, day) - datetime(1601, 1, 1)).total_seconds() // 60)


def task_pattern():
    """Weekly on Mondays from 4 March 2024, five times: a RecurrencePattern
    with nothing after it, as a task carries it."""
    start, end = minutes(2024, 3, 4), minutes(2024, 4, 1)
    return struct.pack("<HHHHHIIIIIIIIIII", 0x3004, 0x3004, 0x200B, 1, 0, start % 10080, 1, 0, 0x02, 0x2022, 5, 0,
                       0, 0, start, end).hex().upper()


def one_off(name, address):
    wide = lambda text: text.encode("utf-16le").hex() + "0000"
    return "00000000812B1FA4BEA310199D6E00DD010F540200000080" + wide(name) + wide("SMTP") + wide(address)


def seed(directory):
    contact = {
        "0x001A001E": "IPM.Contact", "0x0037001F": "山田, 太郎 中", "0x3001001F": "山田, 太郎 中",
        "0x3FDE0003": 932, "0x3A06001F": "太郎", "0x3A11001F": "山田", "0x3A44001F": "中", "0x3A4F001F": "たろ",
        "0x3A45001F": "Dr.", "0x3A05001F": "Jr.", "0x3A16001F": "株式会社テスト", "0x3A17001F": "部長",
        "0x3A18001F": "営業部", "0x3A19001F": "3階", "0x3A48001F": "花子", "0x3A4E001F": "鈴木",
        "0x3A30001F": "佐藤", "0x3A08001F": "03-1111-1111", "0x3A1B001F": "03-7777-7777",
        "0x3A09001F": "03-5555-5555", "0x3A2F001F": "03-6666-6666", "0x3A1F001F": "03-9999",
        "0x3A2E001F": "03-8888", "0x3A21001F": "090-1", "0x3A1C001F": "090-2",
        "0x3A24001F": "03-2222-2222", "0x3A25001F": "03-3333-3333", "0x3A23001F": "03-4444-4444",
        # The mailing address is the business one; its named lines are absent.
        "0x3A29001F": "千代田1-1", "0x3A27001F": "千代田区", "0x3A28001F": "東京都", "0x3A2A001F": "100-0001",
        "0x3A26001F": "日本", "0x3A5D001F": "自宅1-2\r\n302号室", "0x3A59001F": "横浜市", "0x3A5C001F": "神奈川県",
        "0x3A5B001F": "220-0001", "0x3A5A001F": "日本", "0x3A51001E": "http://example.jp/",
        "0x3A420040": "1980-05-05T12:00:00Z", "0x3A410040": "2005-06-06T12:00:00Z",
        "0x3A58101F": ["一郎", "次郎"], "0x1000001F": "メモです\r\n二行目",
        ADDRESS + "0x8083/0x001E": "taro@example.jp", ADDRESS + "0x8084/0x001E": "taro@example.jp",
        ADDRESS + "0x8093/0x001E": "t2@example.jp", ADDRESS + "0x8094/0x001E": "t2@example.jp",
        ADDRESS + "0x80A3/0x001E": "t3@example.jp", ADDRESS + "0x8062/0x001F": "im:taro",
    }
    team = {"0x001A001E": "IPM.DistList", "0x0037001F": "Team", "0x1000001F": "Who is on call, and when",
            ADDRESS + "0x8054/0x1102": [one_off("Ann", "ann@example.org")]}
    day = "2024-03-04T00:00:00Z"
    task = {"0x001A001E": "IPM.Task", "0x0037001F": "Weekly report", "0x1000001F": "Send it to Ann",
            COMMON + "0x8516/0x0040": day, COMMON + "0x8517/0x0040": day, TASK + "0x8104/0x0040": day,
            TASK + "0x8105/0x0040": day, TASK + "0x8116/0x0102": task_pattern(), TASK + "0x8126/0x000B": True}
    store = {"display_name": "Personal Folders", "folders": [
        {"name": "Contacts", "class": "IPF.Contact", "messages": [{"props": contact}, {"props": team}]},
        {"name": "Tasks", "class": "IPF.Task", "messages": [{"props": task}]}]}
    with open(os.path.join(directory, "store.json"), "w", encoding="utf-8") as f:
        json.dump(store, f, ensure_ascii=False)


def plain_key(key):
    """A key without the text type, so that 8-bit and Unicode texts match."""
    head, _, kind = key.rpartition("/") if key.startswith("{") else (key[:6], "", key[6:])
    return head if kind.upper().endswith(("001E", "001F")) else key


def compare_stores(seed_path, dump_path):
    with open(seed_path, encoding="utf-8") as f:
        store = json.load(f)
    copies = {subject: {plain_key(k): v for k, v in props.items()}
              for subject, props in dumped_messages(dump_path).items()}
    faults = []
    for folder in store["folders"]:
        for message in folder["messages"]:
            props = {plain_key(k): v for k, v in message["props"].items()}
            subject = props["0x0037"]
            copy = copies.get(subject)
            if copy is None:
                faults.append("%s: no copy" % subject)
                continue
            for key, value in props.items():
                if key.rsplit("/", 1)[0] in REWRITTEN:
                    continue
                if copy.get(key) != value:
                    faults.append("%s: %s is %r, was %r" % (subject, key, copy.get(key), value))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def records(directory):
    found = {}
    for path in glob.glob(os.path.join(directory, "**", "*.json"), recursive=True):
        with open(path, encoding="utf-8") as f:
            record = json.load(f)
        for part in record.get("parts", []):
            with open(os.path.join(os.path.dirname(path), part.pop("file")), encoding="utf-8") as f:
                part["text"] = f.read()
        found[record.get("DisplayName") or record.get("ApptTitle")] = record
    return found


def compare_records(first_dir, second_dir):
    first, second = records(first_dir), records(second_dir)
    faults = ["%s: not in %s" % (key, second_dir) for key in sorted(set(first) - set(second))]
    for key in sorted(set(first) & set(second)):
        for field, value in first[key].items():
            if field != "UNID" and second[key].get(field) != value:
                faults.append("%s: %s is %r, was %r" % (key, field, second[key].get(field), value))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "seed":
        seed(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare-stores":
        sys.exit(compare_stores(sys.argv[2], sys.argv[3]))
    elif len(sys.argv) == 4 and sys.argv[1] == "compare-records":
        sys.exit(compare_records(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(__doc__)
