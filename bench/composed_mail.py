"""Messages composed by Python's email package, written apart from the
hand-built generators of parse_bench.py and bench_mail.py so that the codec
is not measured only on shapes its own authors chose: 2-4 KB, one text part
in 7bit, quoted-printable or 8bit (UTF-8 or ISO-8859-1), subjects with
encoded words, CR LF or LF line ends, as the email package writes them."""
import email.message
import email.policy
import email.utils
import random

WORDS = ("the meeting budget report draft review schedule office quarter team plan "
         "numbers figures invoice delivery customer account project update notes").split()
ACCENTED = "café naïve über Grüße façade résumé Ærø smörgåsbord señor Zürich".split()
NAMES = ["Anna Berg", "Jürgen Müller", "Zoë Martin", "Li Wei", "Olivia Brown", "François Dupont"]
# (charset, Content-Transfer-Encoding): the email package picks the headers.
BODIES = [("us-ascii", "7bit"), ("utf-8", "quoted-printable"), ("iso-8859-1", "quoted-printable"),
          ("utf-8", "8bit"), ("iso-8859-1", "8bit")]


def paragraph(rng, accented):
    words = [rng.choice(ACCENTED) if accented and rng.random() < 0.15 else rng.choice(WORDS)
             for _ in range(rng.randrange(40, 90))]
    lines, line = [], []
    for word in words:
        line.append(word)
        if sum(len(w) + 1 for w in line) > 66:
            lines.append(" ".join(line))
            line = []
    lines.append(" ".join(line))
    return "\n".join(lines).capitalize() + ".\n"


def composed_message(index):
    rng = random.Random(7919 * index + 17)
    charset, transfer = BODIES[index % len(BODIES)]
    accented = charset != "us-ascii"
    size = rng.randrange(2000, 4000)
    text = ""
    while len(text) < size - 600:
        text += paragraph(rng, accented) + "\n"
    message = email.message.EmailMessage()
    sender = NAMES[index % len(NAMES)]
    message["From"] = email.utils.formataddr((sender, "user%d@example.org" % (index % 97)))
    message["To"] = email.utils.formataddr((rng.choice(NAMES), "list@example.net"))
    subject_words = [rng.choice(WORDS) for _ in range(rng.randrange(3, 8))]
    if index % 3:
        subject_words.insert(1, rng.choice(ACCENTED))
    message["Subject"] = " ".join(subject_words).capitalize()
    message["Date"] = email.utils.format_datetime(
        email.utils.localtime().replace(year=2024, month=1 + index % 12, day=1 + index % 28,
                                        hour=index % 24, minute=index % 60, second=0, microsecond=0))
    message["Message-ID"] = "<composed.%d@example.org>" % index
    message.set_content(text, charset=charset, cte=transfer)
    linesep = "\r\n" if index % 2 else "\n"
    return message.as_bytes(policy=email.policy.default.clone(linesep=linesep))
