#!/usr/bin/env python3
"""S/MIME messages made and checked with the openssl command.

  smime_check.py make DIR   a test key and self-signed certificate (made now,
                            never kept) and four messages, one a file:
                            clear-signed.eml, opaque-signed.eml, encrypted.eml
                            and signed-encrypted.eml, each with the subject
                            "S/MIME <kind>"
  smime_check.py make-8bit DIR
                            the key and certificate, and clear-signed
                            messages whose signed text is 8-bit in a code
                            page other than UTF-8: clear-signed-shift_jis.eml
                            and clear-signed-windows-1251.eml, with subjects
                            "S/MIME clear-signed-<charset>"
  smime_check.py make-list DIR
                            list-signed.eml, subject "S/MIME list-signed": the
                            shape a list server makes of a clear-signed
                            message, mixed[signed[mixed[text, data.bin,
                            Überblick.txt], p7s], footer], signed with DIR's
                            key (made when DIR has none)
  smime_check.py check DIR FILE...
                            openssl verifies or decrypts each message (told by
                            its subject) and the content must be the one
                            signed or encrypted; exit 1 with a line per fault
"""
import email
import email.policy
import os
import subprocess
import sys

KINDS = ("clear-signed", "opaque-signed", "encrypted", "signed-encrypted",
         "clear-signed-shift_jis", "clear-signed-windows-1251", "list-signed")
# Eight-bit text and a long line: a writer that re-encodes or re-wraps the
# signed part breaks the digest.
CONTENT = ("Content-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n"
           "Gr\u00fc\u00dfe aus K\u00f6ln.\r\n" + "x" * 90 + "\r\n").encode()
# The same in a code page of its own: bytes that are no UTF-8.
EIGHT_BIT = {
    charset: ("Content-Type: text/plain; charset=%s\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" % charset).encode()
    + text.encode(charset)
    for charset, text in (("shift_jis", "\u65e5\u672c\u8a9e\u306e\u7f72\u540d\u4ed8\u304d\u30e1\u30fc\u30eb\r\n"),
                          ("windows-1251", "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440 \u2014 \u0442\u0435\u043a\u0441\u0442\r\n"))
}

# The signed entity of the list message: a text, a binary file and a file
# whose name is 8-bit, as one multipart/mixed.
LIST_CONTENT = ("Content-Type: multipart/mixed; boundary=\"inner-b\"\r\n\r\n"
                "--inner-b\r\nContent-Type: text/plain; charset=utf-8\r\n"
                "Content-Transfer-Encoding: 8bit\r\n\r\nSigned text, gr\u00fc\u00dfe.\r\n"
                "--inner-b\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
                "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\nAAECA/8AAQID/w==\r\n"
                "--inner-b\r\nContent-Type: text/plain; charset=utf-8\r\n"
                "Content-Disposition: attachment; filename*=utf-8''%C3%9Cberblick.txt\r\n"
                "Content-Transfer-Encoding: 8bit\r\n\r\n\u00dcberblick: 3 Zeilen\r\n"
                "--inner-b--\r\n").encode()
LIST_FOOTER = "To leave this list, write to leave@lists.example."


def content_for(kind):
    if kind == "list-signed":
        return LIST_CONTENT
    charset = kind.removeprefix("clear-signed-")
    return EIGHT_BIT.get(charset, CONTENT)


def openssl(*args, data=None):
    run = subprocess.run(("openssl",) + args, input=data, capture_output=True)
    if run.returncode != 0:
        raise RuntimeError(" ".join(args[:2]) + ": " + run.stderr.decode(errors="replace").strip())
    return run.stdout


HEAD = ("-from", "signer@example.com", "-to", "reader@example.com")


def make_key(d):
    key, cert = (os.path.join(d, n) for n in ("key.pem", "cert.pem"))
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
            "-subj", "/CN=Velmora test signer/emailAddress=signer@example.com", "-days", "2")
    return key, cert


def sign_args(d, key, cert, content_bytes):
    content = os.path.join(d, "content.txt")
    with open(content, "wb") as f:
        f.write(content_bytes)
    return ("smime", "-sign", "-md", "sha256", "-binary", "-in", content, "-signer", cert, "-inkey", key)


def make_8bit(d):
    key, cert = make_key(d)
    for charset, content in EIGHT_BIT.items():
        kind = "clear-signed-" + charset
        with open(os.path.join(d, kind + ".eml"), "wb") as f:
            f.write(openssl(*sign_args(d, key, cert, content), *HEAD, "-subject", "S/MIME " + kind))


def make_list(d):
    key, cert = (os.path.join(d, n) for n in ("key.pem", "cert.pem"))
    if not (os.path.exists(key) and os.path.exists(cert)):
        key, cert = make_key(d)
    entity = openssl(*sign_args(d, key, cert, LIST_CONTENT), "-crlfeol")
    entity = b"".join(line for line in entity.splitlines(keepends=True) if not line.startswith(b"MIME-Version:"))
    message = ("From: signer@example.com\r\nTo: list@lists.example\r\nSubject: S/MIME list-signed\r\n"
               "Date: Mon, 6 Jan 2020 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/mixed; boundary=\"outer-b\"\r\n\r\n--outer-b\r\n").encode()
    message += entity + ("\r\n--outer-b\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + LIST_FOOTER +
                         "\r\n--outer-b--\r\n").encode()
    with open(os.path.join(d, "list-signed.eml"), "wb") as f:
        f.write(message)


def make(d):
    key, cert = make_key(d)
    sign = sign_args(d, key, cert, CONTENT)
    content = os.path.join(d, "content.txt")
    messages = {
        "clear-signed": openssl(*sign, *HEAD, "-subject", "S/MIME clear-signed"),
        "opaque-signed": openssl(*sign, "-nodetach", *HEAD, "-subject", "S/MIME opaque-signed"),
        "encrypted": openssl("smime", "-encrypt", "-aes256", "-binary", "-in", content, *HEAD,
                             "-subject", "S/MIME encrypted", cert),
    }
    inner = openssl(*sign)
    messages["signed-encrypted"] = openssl("smime", "-encrypt", "-aes256", *HEAD, "-subject",
                                           "S/MIME signed-encrypted", cert, data=inner)
    for kind, text in messages.items():
        with open(os.path.join(d, kind + ".eml"), "wb") as f:
            f.write(text)


def verify(d, data):
    return openssl("smime", "-verify", "-binary", "-noverify", "-certfile", os.path.join(d, "cert.pem"),
                   data=data)


def decrypt(d, data):
    return openssl("smime", "-decrypt", "-binary", "-inkey", os.path.join(d, "key.pem"),
                   "-recip", os.path.join(d, "cert.pem"), data=data)


def signed_part(data):
    """The bytes of the first multipart/signed entity below the top of the
    message, as the message holds them; its footer must be there too."""
    top = email.message_from_bytes(data, policy=email.policy.default)
    if top.get_content_type() != "multipart/mixed":
        raise RuntimeError("the message is " + top.get_content_type() + ", not multipart/mixed")
    if not any(LIST_FOOTER in p.get_content() for p in top.walk() if p.get_content_type() == "text/plain"):
        raise RuntimeError("the list footer is missing")
    delimiter = b"\n--" + top.get_boundary().encode()
    for piece in data.split(delimiter)[1:]:
        entity = piece.split(b"\n", 1)[1] if b"\n" in piece else b""
        head = entity.split(b"\r\n\r\n", 1)[0].split(b"\n\n", 1)[0].lower()
        if b"multipart/signed" in head:
            # The line end before the next delimiter belongs to the delimiter.
            return entity[:-2] if entity.endswith(b"\r\n") else entity.removesuffix(b"\n")
    raise RuntimeError("no multipart/signed part below the top")


def content_of(d, kind, data):
    if kind == "list-signed":
        return verify(d, signed_part(data))
    if kind.startswith("clear-signed") or kind == "opaque-signed":
        return verify(d, data)
    if kind == "encrypted":
        return decrypt(d, data)
    return verify(d, decrypt(d, data))


def check(d, files):
    faults = []
    for path in files:
        with open(path, "rb") as f:
            data = f.read()
        subject = str(email.message_from_bytes(data, policy=email.policy.default)["subject"] or "")
        kind = subject.strip().removeprefix("S/MIME ")
        if kind not in KINDS:
            faults.append(f"{path}: no S/MIME test subject ({subject!r})")
            continue
        try:
            got = content_of(d, kind, data)
        except RuntimeError as e:
            faults.append(f"{path} ({kind}): {e}")
            continue
        # openssl gives the signed content with the line ends it had.
        if got.replace(b"\r\n", b"\n") != content_for(kind).replace(b"\r\n", b"\n"):
            faults.append(f"{path} ({kind}): the content differs: {got[:200]!r}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
        sys.exit(0)
    if len(sys.argv) == 3 and sys.argv[1] == "make-8bit":
        make_8bit(sys.argv[2])
        sys.exit(0)
    if len(sys.argv) == 3 and sys.argv[1] == "make-list":
        make_list(sys.argv[2])
        sys.exit(0)
    if len(sys.argv) >= 4 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2], sys.argv[3:]))
    sys.exit(__doc__)
