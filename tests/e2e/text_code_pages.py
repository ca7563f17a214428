#!/usr/bin/env python3
"""One text a code page, in every body kind a message may carry, for the tests
that move messages between MAPI stores and .eml files and compare each text
read back with its source.

  text_code_pages.py seed DIR [MSG...]
                                 writes DIR/store.json (a mapiseed store
                                 description: a folder "Inbox" with one
                                 message a case, and "E-embedded" holding a
                                 message "Привет, мир", and the message of
                                 each .msg file MSG beside its msgreader
                                 JSON), DIR/eml/Inbox/ (one .eml file a case
                                 but RTF and .msg) and DIR/cases.json
                                 and DIR/eml-text/Inbox/ with DIR/eml-cases.json
                                 (messages only .eml files carry: text
                                 whose label, Subject and bytes disagree,
                                 a byte that is not UTF-8, and UTF-16)
  text_code_pages.py check-html DIR CASES [KINDS]
                                 the same for the pages of an HTML archive
                                 under DIR, parsed as a browser does (by
                                 html5lib, which decodes each page by its
                                 META line): each message must show its
                                 subject, and its body its text; exit 77
                                 when html5lib is not installed
  text_code_pages.py compare-stores SOURCE COPY
                                 compares two mapidump JSON files of stores
                                 holding the cases: each case's copy must
                                 keep its plain body and its Internet code
                                 page (but an RTF-only one, whose text comes
                                 as UTF-8 HTML), where the source names one
  text_code_pages.py check-store DUMP CASES
                                 the plain bodies of a mapidump JSON file of a
                                 store the cases were written into: each must
                                 equal its case's text (HTML cases: the HTML
                                 body must show it)
  text_code_pages.py check DIR CASES [KINDS]
                                 reads every .eml file under DIR with Python's
                                 email package and checks each case of CASES
                                 (of the body kinds KINDS, comma-separated, all
                                 when not given); prints each fault, exit 1 on
                                 any

A case's subject begins with its key "T<code page>-<kind>" (an .eml-only
case's with "U-<name>", and the whole subject is its "subject"); a .msg file's
case is keyed by its whole subject, of kind "msg": its body, as its JSON gives
it, must show in the HTML body or the plain one. Kinds: "rtf"
(compressed RTF only), "html" (HTML only), "plain" (plain text only) and
"both" (HTML and plain text). An HTML body must show the text; a plain body
must equal its source, line ends and all (CR LF read as LF).
"""
import base64
import email
import json
import os
import re
import sys
from email import policy
from email.message import EmailMessage
from html.parser import HTMLParser

from mapi_dump_items import dumped_messages

# Code page, Python codec, charset name for MIME, RTF font charset, text.
PAGES = [
    (1252, "cp1252", "windows-1252", 0, "café naïve déjà vu"),
    (1250, "cp1250", "windows-1250", 238, "Zażółć gęślą jaźń"),
    (1251, "cp1251", "windows-1251", 204, "Привет, мир"),
    (932, "cp932", "shift_jis", 128, "日本語のテキスト"),
    (936, "gbk", "gb2312", 134, "中文文本测试"),
    (949, "cp949", "ks_c_5601-1987", 129, "한국어 텍스트"),
    (65001, "utf-8", "utf-8", 0, "café Привет 日本語 한국어"),
    (50220, "iso2022_jp", "iso-2022-jp", 128, "日本語のメール"),
    # A message that names no code page at all (its .eml file is UTF-8).
    (0, "utf-8", "utf-8", 0, "café naïve £5 “quoted”"),
]
KINDS = ["rtf", "html", "plain", "both"]
# The subject of the message inside message "E-embedded".
EMBEDDED = "Привет, мир"
# The Windows code page whose bytes an RTF body of the page carries.
RTF_PAGE = {50220: 932}


# A line longer than a wrapped body's 79 columns: a body in a code page above
# 50000 is read unwrapped, so it must keep the line whole.
LONG_LINE = " ".join(["a line longer than one screen"] * 4)


def plain_text(page, text):
    return text + " line one.\r\nsecond line\r\n" + (LONG_LINE + "\r\n" if page > 50000 else "")


def html_bytes(page, codec, text):
    return ("<html><body><p>" + text + "</p></body></html>\r\n").encode(codec)


def rtf_escaped(page, codec, text):
    """The text as RTF: 8-bit escapes in the page's Windows code page, Unicode
    escapes for UTF-8."""
    if page == 65001:
        return "".join(c if ord(c) < 128 else "\\u%d?" % (ord(c) if ord(c) < 32768 else ord(c) - 65536) for c in text)
    out = []
    for c in text:
        if ord(c) < 128:
            out.append(c)
        else:
            out.extend("\\'%02x" % b for b in c.encode("cp932" if page in RTF_PAGE else codec))
    return "".join(out)


def compressed_rtf(page, codec, fcharset, text):
    """An RTF body in the uncompressed form a PR_RTF_COMPRESSED value may take."""
    cpg = RTF_PAGE.get(page, page if page != 65001 else 1252)
    rtf = ("{\\rtf1\\ansi\\ansicpg%d\\deff0{\\fonttbl{\\f0\\fnil\\fcharset%d Font;}}\\f0 %s\\par\r\n}"
           % (cpg, fcharset, rtf_escaped(page, codec, text))).encode("ascii")
    header = (len(rtf) + 12).to_bytes(4, "little") + len(rtf).to_bytes(4, "little") + b"MELA" + bytes(4)
    return header + rtf


def windows_page(page):
    return RTF_PAGE.get(page, page)


def seed(directory, msg_files):
    messages, cases = [], {}
    for path in msg_files:
        with open(os.path.splitext(path)[0] + ".json", encoding="utf-8") as f:
            described = json.load(f)
        messages.append({"msg_file": os.path.abspath(path)})
        cases[described["subject"]] = {"text": described["body"].strip(), "kind": "msg", "plain": None}
    os.makedirs(os.path.join(directory, "eml", "Inbox"), exist_ok=True)
    for page, codec, charset, fcharset, text in PAGES:
        for kind in KINDS if page else ["plain"]:
            key = "T%d-%s" % (page, kind)
            subject = key + " " + text
            props = {"0x0037001F": subject, "0x001A001E": "IPM.Note", "0x0C1A001F": "Ann Example",
                     "0x0C1F001E": "ann@example.com"}
            if page:
                props.update({"0x3FDE0003": page, "0x3FFD0003": windows_page(page)})
            plain = plain_text(page, text) if kind in ("plain", "both") else None
            if kind == "rtf":
                props["0x10090102"] = compressed_rtf(page, codec, fcharset, text).hex().upper()
            if kind in ("html", "both"):
                props["0x10130102"] = html_bytes(page, codec, text).hex().upper()
            if plain is not None:
                props["0x1000001F"] = plain
            messages.append({"props": props,
                             "recipients": [{"0x3001001F": "Bob Example", "0x3003001E": "bob@example.com",
                                             "0x3002001E": "SMTP", "0x0C150003": 1}]})
            cases[key] = {"text": text, "kind": kind, "plain": plain}
            if kind != "rtf":
                write_eml(os.path.join(directory, "eml", "Inbox", key + ".eml"), subject, charset, kind, text, plain)
    # A message holding a message: a store copy names the attachment after it.
    messages.append({"props": {"0x0037001F": "E-embedded", "0x001A001E": "IPM.Note", "0x1000001F": "outer"},
                     "attachments": [{"props": {"0x37050003": 5, "0x3001001F": EMBEDDED},
                                      "embedded": {"props": {"0x0037001F": EMBEDDED, "0x001A001E": "IPM.Note",
                                                             "0x1000001F": "inner"}}}]})
    store = {"display_name": "Personal Folders", "folders": [{"name": "Inbox", "messages": messages}]}
    with open(os.path.join(directory, "store.json"), "w", encoding="utf-8") as f:
        json.dump(store, f, ensure_ascii=False)
    with open(os.path.join(directory, "cases.json"), "w", encoding="utf-8") as f:
        json.dump(cases, f, ensure_ascii=False)
    seed_eml_texts(directory)


def encoded_word(charset, text):
    return "=?%s?B?%s?=" % (charset, base64.b64encode(text.encode(charset)).decode("ascii"))


# Messages only .eml files carry, each written byte for byte: key, Subject
# header value, the subject it reads as, Content-Type, transfer encoding,
# body bytes, kind, the text every target must show and (plain) the body
# it must equal.
RUSSIAN = "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440"
MIXED = "Gr\u00fc\u00dfe " + RUSSIAN + " \u65e5\u672c\u8a9e \U0001F600"
MEETING = "\u4f1a\u8b70\u5ba4\u306e\u4e88\u7d04"
CHINESE = "\u9555 \u5586 \u5803 \u2014 GBK \u6c49\u5b57"
KOREAN = "\ub620\ubc29\uac01\ud558 \ud58f"


def eml_text_cases():
    plain = plain_text(0, MIXED)
    html = "<html><head><meta charset=\"utf-16\"></head><body><p>" + MIXED + "</p></body></html>\r\n"
    cases = [
        # A windows-1252 dash in the signature of a mail labelled UTF-8.
        ("U-utf8-stray", encoded_word("utf-8", "U-utf8-stray " + RUSSIAN), "U-utf8-stray " + RUSSIAN,
         "text/plain; charset=utf-8", "8bit", (RUSSIAN + "\r\n").encode() + b"Ivan \x96 Sales\r\n", "plain",
         RUSSIAN, RUSSIAN + "\r\nIvan \ufffd Sales\r\n"),
        # Unlabelled windows-1252 under a Subject that is an (ASCII) encoded word in UTF-8.
        ("U-1252-utf8-subject", encoded_word("utf-8", "U-1252-utf8-subject plain"), "U-1252-utf8-subject plain",
         "text/plain", "8bit", plain_text(0, "caf\u00e9 \u201cquoted\u201d \u2013 \u20ac5").encode("cp1252"),
         "plain", "caf\u00e9 \u201cquoted\u201d \u2013 \u20ac5",
         plain_text(0, "caf\u00e9 \u201cquoted\u201d \u2013 \u20ac5")),
        # Unlabelled valid UTF-8 under Subjects in windows-1251 and Shift_JIS.
        ("U-utf8-1251-subject", encoded_word("windows-1251", "U-utf8-1251-subject " + RUSSIAN),
         "U-utf8-1251-subject " + RUSSIAN, "text/plain", "8bit", plain_text(0, RUSSIAN + ", caf\u00e9").encode(),
         "plain", RUSSIAN + ", caf\u00e9", plain_text(0, RUSSIAN + ", caf\u00e9")),
        ("U-utf8-sjis-subject", encoded_word("shift_jis", "U-utf8-sjis-subject \u65e5\u672c\u8a9e"),
         "U-utf8-sjis-subject \u65e5\u672c\u8a9e", "text/plain", "8bit",
         plain_text(0, "\u65e5\u672c\u8a9e\u306e\u30e1\u30fc\u30eb caf\u00e9").encode(), "plain",
         "\u65e5\u672c\u8a9e\u306e\u30e1\u30fc\u30eb caf\u00e9",
         plain_text(0, "\u65e5\u672c\u8a9e\u306e\u30e1\u30fc\u30eb caf\u00e9")),
        # A Subject folded into ISO-2022-JP words, each with its own escape
        # sequences; GBK under its own label and gb2312's, UHC under euc-kr's.
        ("U-jis-folded", "U-jis-folded " + encoded_word("iso-2022-jp", MEETING) + "\r\n " +
         encoded_word("iso-2022-jp", "\u306b\u3064\u3044\u3066"), "U-jis-folded " + MEETING + "\u306b\u3064\u3044\u3066",
         "text/plain; charset=iso-2022-jp", "7bit", plain_text(0, MEETING).encode("iso-2022-jp"), "plain", MEETING,
         plain_text(0, MEETING)),
        ("U-gbk", "U-gbk " + encoded_word("gbk", CHINESE), "U-gbk " + CHINESE, "text/plain; charset=gbk", "8bit",
         plain_text(0, CHINESE).encode("gbk"), "plain", CHINESE, plain_text(0, CHINESE)),
        ("U-gb2312-gbk", "U-gb2312-gbk plain", "U-gb2312-gbk plain", "text/plain; charset=gb2312", "8bit",
         plain_text(0, CHINESE).encode("gbk"), "plain", CHINESE, plain_text(0, CHINESE)),
        ("U-euckr-uhc", "U-euckr-uhc =?euc-kr?B?%s?=" % base64.b64encode(KOREAN.encode("cp949")).decode("ascii"),
         "U-euckr-uhc " + KOREAN,
         "text/plain; charset=euc-kr", "8bit", plain_text(0, KOREAN).encode("cp949"), "plain", KOREAN,
         plain_text(0, KOREAN)),
        # Unlabelled HTML of valid UTF-8 without a META tag.
        ("U-html-utf8", "U-html-utf8 plain", "U-html-utf8 plain", "text/html", "8bit",
         ("<html><body><p>" + MIXED + "</p></body></html>\r\n").encode(), "html", MIXED, None),
        # UTF-16 of every label and byte order, plain and HTML.
        ("U-utf16-mark", "U-utf16-mark plain", "U-utf16-mark plain", "text/plain; charset=utf-16", "base64",
         plain.encode("utf-16"), "plain", MIXED, plain),
        ("U-utf16-no-mark", "U-utf16-no-mark plain", "U-utf16-no-mark plain", "text/plain; charset=utf-16",
         "base64", plain.encode("utf-16-le"), "plain", MIXED, plain),
        ("U-utf16le", "U-utf16le plain", "U-utf16le plain", "text/plain; charset=utf-16le", "base64",
         plain.encode("utf-16-le"), "plain", MIXED, plain),
        ("U-utf16be", "U-utf16be plain", "U-utf16be plain", "text/plain; charset=utf-16be", "base64",
         plain.encode("utf-16-be"), "plain", MIXED, plain),
        ("U-utf16-html", "U-utf16-html plain", "U-utf16-html plain", "text/html; charset=UTF-16", "base64",
         html.encode("utf-16"), "html", MIXED, None),
    ]
    return cases


def seed_eml_texts(directory):
    folder = os.path.join(directory, "eml-text", "Inbox")
    os.makedirs(folder, exist_ok=True)
    cases = {}
    for key, header, subject, content_type, cte, body, kind, text, plain in eml_text_cases():
        if cte == "base64":
            body = base64.encodebytes(body).replace(b"\n", b"\r\n")
        head = ("From: Ann Example <ann@example.com>\r\nTo: Bob Example <bob@example.com>\r\n"
                "Subject: %s\r\nDate: Mon, 6 Jan 2020 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                "Content-Type: %s\r\nContent-Transfer-Encoding: %s\r\n\r\n" % (header, content_type, cte))
        with open(os.path.join(folder, key + ".eml"), "wb") as f:
            f.write(head.encode("ascii") + body)
        cases[key] = {"text": text, "kind": kind, "plain": plain, "subject": subject}
    with open(os.path.join(directory, "eml-cases.json"), "w", encoding="utf-8") as f:
        json.dump(cases, f, ensure_ascii=False)


def write_eml(path, subject, charset, kind, text, plain):
    message = EmailMessage()
    message["From"] = "Ann Example <ann@example.com>"
    message["To"] = "Bob Example <bob@example.com>"
    message["Subject"] = subject
    message["Date"] = "Mon, 6 Jan 2020 10:00:00 +0000"
    # The 7-bit charset goes as it is; the others in base64, as mailers send them.
    cte = "7bit" if charset == "iso-2022-jp" else "base64"
    html = "<html><body><p>" + text + "</p></body></html>\n"
    if kind == "html":
        message.set_content(html, subtype="html", charset=charset, cte=cte)
    else:
        message.set_content(plain.replace("\r\n", "\n"), charset=charset, cte=cte)
        if kind == "both":
            message.add_alternative(html, subtype="html", charset=charset, cte=cte)
    with open(path, "wb") as f:
        f.write(message.as_bytes(policy=policy.SMTP))


class TextOf(HTMLParser):
    def __init__(self):
        super().__init__()
        self.parts = []

    def handle_data(self, data):
        self.parts.append(data)


def shown(html):
    parser = TextOf()
    parser.feed(html)
    return re.sub(r"\s+", " ", "".join(parser.parts)).strip()


def bodies(message):
    found = {}
    for part in message.walk():
        if part.is_multipart() or part.get_content_disposition() == "attachment":
            continue
        kind = part.get_content_type()
        if kind in ("text/plain", "text/html") and kind not in found:
            try:
                found[kind] = part.get_content()
            except (LookupError, UnicodeError) as error:
                found[kind] = "<%s: %s>" % (type(error).__name__, error)
    return found


def check(directory, cases, kinds):
    with open(cases, encoding="utf-8") as f:
        expected = json.load(f)
    wanted = {k: c for k, c in expected.items() if not kinds or c["kind"] in kinds}
    seen, faults = set(), []
    for root, _, files in os.walk(directory):
        for name in sorted(files):
            if not name.endswith(".eml"):
                continue
            with open(os.path.join(root, name), "rb") as f:
                message = email.message_from_binary_file(f, policy=policy.default)
            subject = str(message["subject"] or "").strip()
            key = subject if subject in wanted else subject.split(" ", 1)[0]
            case = wanted.get(key)
            if case is None:
                continue
            seen.add(key)
            found = bodies(message)
            if case["kind"] == "msg":
                if not any(case["text"] in shown(text) for text in found.values()):
                    faults.append("%s: bodies %r" % (key, found))
                continue
            if subject != case.get("subject", key + " " + case["text"]):
                faults.append("%s: subject %r" % (key, subject))
            if case["kind"] != "plain":
                html = found.get("text/html")
                if html is None:
                    faults.append("%s: no HTML body" % key)
                elif case["text"] not in shown(html):
                    faults.append("%s: HTML shows %r (labelled %s)" % (key, shown(html)[:80], charset_of(message)))
            if case["plain"] is not None and (case["kind"] == "plain" or found.get("text/plain", "").strip()):
                got = found.get("text/plain")
                if got is None or got.replace("\r\n", "\n") != case["plain"].replace("\r\n", "\n"):
                    faults.append("%s: plain body %r, written %r" % (key, got, case["plain"]))
    faults.extend("%s: no message" % key for key in sorted(set(wanted) - seen))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def archive_messages(directory):
    """Each message an archive page shows, as (subject, body text), its
    whitespace run together."""
    import html5lib
    found = []
    for root, _, files in os.walk(directory):
        for name in sorted(files):
            if not name.endswith(".htm"):
                continue
            with open(os.path.join(root, name), "rb") as f:
                page = html5lib.parse(f.read(), treebuilder="etree", namespaceHTMLElements=False)
            text = re.sub(r"\s+", " ", " ".join(page.find("body").itertext()))
            for shown_message in text.split("Subject: ")[1:]:
                head, _, body = shown_message.partition("-" * 20)
                found.append((head.split(" Date: ")[0].strip(), body.strip("- ")))
    return found


def check_html(directory, cases, kinds):
    try:
        import html5lib  # noqa: F401
    except ImportError:
        print("html5lib is not installed (Debian: python3-html5lib)")
        return 77
    with open(cases, encoding="utf-8") as f:
        expected = json.load(f)
    wanted = {k: c for k, c in expected.items() if c["kind"] != "msg" and (not kinds or c["kind"] in kinds)}
    seen, faults = set(), []
    for subject, body in archive_messages(directory):
        key = subject.split(" ", 1)[0]
        case = wanted.get(key)
        if case is None:
            continue
        seen.add(key)
        if subject != case.get("subject", key + " " + case["text"]):
            faults.append("%s: subject %r" % (key, subject))
        # A message with both bodies shows its HTML one.
        shown_text = re.sub(r"\s+", " ", case["plain"]).strip() if case["kind"] == "plain" else case["text"]
        if shown_text not in body:
            faults.append("%s: body shows %r" % (key, body[:120]))
    faults.extend("%s: no message" % key for key in sorted(set(wanted) - seen))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def dumped_cases(path):
    """The props of each case message of a mapidump JSON file, by key."""
    return {subject.split(" ", 1)[0]: props for subject, props in dumped_messages(path).items()
            if re.match(r"T\d+-", subject)}


def compare_stores(source_path, copy_path):
    source, copy = dumped_cases(source_path), dumped_cases(copy_path)
    faults = ["%s: no copy" % key for key in sorted(set(source) - set(copy))]
    for key in sorted(set(source) & set(copy)):
        was, now = source[key], copy[key]
        page = was.get("0x3FDE0003")
        if page is not None and not key.endswith("-rtf") and now.get("0x3FDE0003") != page:
            faults.append("%s: code page %s, was %s" % (key, now.get("0x3FDE0003"), page))
        body = was.get("0x1000001F")
        if key.endswith("-plain") and now.get("0x1000001F", "").replace("\r\n", "\n") != body.replace("\r\n", "\n"):
            faults.append("%s: plain body %r, was %r" % (key, now.get("0x1000001F"), body))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def check_store(dump_path, cases):
    with open(cases, encoding="utf-8") as f:
        expected = json.load(f)
    stored = dumped_messages(dump_path)
    faults = []
    for key, case in sorted(expected.items()):
        props = stored.get(case.get("subject", key + " " + case["text"]))
        if props is None:
            faults.append("%s: no message" % key)
        elif case["kind"] == "plain":
            body = props.get("0x1000001F", "")
            if body.replace("\r\n", "\n") != case["plain"].replace("\r\n", "\n"):
                faults.append("%s: plain body %r, written %r" % (key, body, case["plain"]))
        else:
            html = html_of(props)
            if case["text"] not in shown(html):
                faults.append("%s: HTML body shows %r" % (key, shown(html)[:80]))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def ansi_bytes(text):
    """The bytes of an 8-bit property that mapidump shows as windows-1252 (the
    bytes that code page leaves out as the C1 controls of their values)."""
    out = bytearray()
    for c in text:
        try:
            out += c.encode("cp1252")
        except UnicodeEncodeError:
            out.append(ord(c))
    return bytes(out)


def html_of(props):
    """The HTML body of a dumped message as its Internet code page reads it."""
    for tag, value in props.items():
        if tag.startswith("0x1013"):
            data = bytes.fromhex(value) if tag.endswith("0102") else ansi_bytes(value)
            page = props.get("0x3FDE0003", 1252)
            codec = "utf-8" if page == 65001 else "cp%d" % page
            return data.decode(codec, errors="replace")
    return ""


def charset_of(message):
    for part in message.walk():
        if part.get_content_type() == "text/html":
            return part.get_content_charset()
    return None


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "seed":
        seed(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 4 and sys.argv[1] == "check-store":
        sys.exit(check_store(sys.argv[2], sys.argv[3]))
    elif len(sys.argv) == 4 and sys.argv[1] == "compare-stores":
        sys.exit(compare_stores(sys.argv[2], sys.argv[3]))
    elif len(sys.argv) in (4, 5) and sys.argv[1] == "check-html":
        sys.exit(check_html(sys.argv[2], sys.argv[3], sys.argv[4].split(",") if len(sys.argv) == 5 else []))
    elif len(sys.argv) in (4, 5) and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2], sys.argv[3], sys.argv[4].split(",") if len(sys.argv) == 5 else []))
    else:
        sys.exit(__doc__)
