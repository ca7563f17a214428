// Python's email and zoneinfo modules as the independent reading of our
// encoded words, dates and zone rules.
#include "peer_process.h"
#include "process_zone.h"
#include "velcore_intl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One request per input line, one answer per output line, texts in hex:
//   W <charset> <B|Q> <text>  -> the encoded word Python builds, its decoding
//   H <header>                -> the header's text as the email package's
//                                default policy reads it (a TAB as a blank)
//   D <date>                  -> seconds since 1970 of parsedate_to_datetime
//   Z <zone> <year>           -> standard offset and daylight shift (minutes)
//   T <zone> <year>           -> each shift of the year: "seconds:is-dst" a
//                                minute before and a minute after it
//   R <zone> <year>           -> the shifts into and out of daylight time as
//                                Windows writes them: month, week (5 the
//                                last), weekday (0 Sunday), hour and minute
//                                of the local time before; "none" without
constexpr const char* kScript = R"PY(
import base64, datetime, email, email.header, email.policy, email.quoprimime, email.utils, sys, zoneinfo
h = lambda s: s.encode('utf-8').hex()
u = lambda x: bytes.fromhex(x).decode('utf-8')
# The instants (seconds since 1970) at which the zone's clock shifts in year.
def shifts(z, year):
    start = int(datetime.datetime(year, 1, 1, tzinfo=datetime.timezone.utc).timestamp())
    state = lambda t: bool(datetime.datetime.fromtimestamp(t, z).dst())
    out = []
    for t in range(start, start + 366 * 86400, 21600):
        if state(t) != state(t + 21600):
            lo, hi = t, t + 21600
            while hi - lo > 1:
                mid = (lo + hi) // 2
                lo, hi = (mid, hi) if state(mid) == state(t) else (lo, mid)
            out.append(hi)
    return out
def decoded(header):
    return ''.join(p if isinstance(p, str) else p.decode(cs or 'ascii')
                   for p, cs in email.header.decode_header(header))
for line in sys.stdin.read().splitlines():
    f = line.split('\t')
    if f[0] == 'W':
        cs, form, text = f[1], f[2], u(f[3])
        raw = text.encode(cs)
        word = ('=?%s?B?%s?=' % (cs, base64.b64encode(raw).decode()) if form == 'B'
                else email.quoprimime.header_encode(raw, cs))
        print(h(word) + '\t' + h(decoded(word)))
    elif f[0] == 'H':
        message = email.message_from_string('Subject: %s\n\n' % u(f[1]).replace('\r\n', '\n'),
                                            policy=email.policy.default)
        print(h(str(message['Subject']).replace('\t', ' ')))
    elif f[0] == 'D':
        try:
            d = email.utils.parsedate_to_datetime(u(f[1]))
            if d.tzinfo is None:
                d = d.replace(tzinfo=datetime.timezone.utc)
            print(int(d.timestamp()))
        except (ValueError, TypeError):
            print('None')
    elif f[0] == 'Z':
        z, year = zoneinfo.ZoneInfo(f[1]), int(f[2])
        jan = datetime.datetime(year, 1, 15, tzinfo=z)
        std = jan.utcoffset() - jan.dst()
        shift = max((datetime.datetime(year, 1, 1, 12, tzinfo=z) + datetime.timedelta(days=d)).dst()
                    for d in range(365))
        print('%d %d' % (std.total_seconds() // 60, shift.total_seconds() // 60))
    elif f[0] == 'T':
        z = zoneinfo.ZoneInfo(f[1])
        state = lambda t: bool(datetime.datetime.fromtimestamp(t, z).dst())
        out = []
        for hi in shifts(z, int(f[2])):
            out += ['%d:%d' % (hi - 60, state(hi - 60)), '%d:%d' % (hi + 60, state(hi + 60))]
        print(' '.join(out))
    elif f[0] == 'R':
        z = zoneinfo.ZoneInfo(f[1])
        rules = {}
        for hi in shifts(z, int(f[2])):
            before = datetime.datetime.fromtimestamp(hi - 1, z) + datetime.timedelta(seconds=1)
            last = (before.replace(day=28) + datetime.timedelta(days=4)).replace(day=1) - datetime.timedelta(days=1)
            week = 5 if before.day + 7 > last.day else (before.day - 1) // 7 + 1
            into = bool(datetime.datetime.fromtimestamp(hi, z).dst())
            rules['D' if into else 'S'] = '%d %d %d %d %d' % (
                before.month, week, before.isoweekday() % 7, before.hour, before.minute)
        print('%s %s' % (rules['D'], rules['S']) if rules else 'none')
)PY";

// Writes each byte as two lowercase hex digits, high nibble first, so any text, tabs and line
// breaks included, fits in one tab-separated field of a request line. For example, 'A' (0x41)
// becomes "41".
std::string Hex(const std::string& text) {
    static const char* Digits = "0123456789abcdef";
    std::string out;
    // Iterating as unsigned char keeps c >> 4 and c & 15 in 0-15 for bytes of 0x80 and above.
    for (const unsigned char c : text) {
        out += Digits[c >> 4];
        out += Digits[c & 15];
    }
    return out;
}

// Reverses Hex by reading two digits at a time. A trailing odd digit is dropped, and a pair that
// is not hex makes std::stoi throw.
std::string Unhex(const std::string& text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// Sends every request to one python3 run of kScript, one request per line, and returns the answers
// in request order. A run that fails, or answers too few or too many lines, is recorded as a test
// failure but still yields exactly requests.size() lines.
std::vector<std::string> AskPython(const std::vector<std::string>& requests) {
    std::string input;
    // Texts travel in hex, so the newline added here is the only line break the script sees in a
    // request.
    for (const std::string& request : requests) input += request + "\n";
    bool ok = false;
    // The script is passed with -c, so nothing is written for it except RunPeer's own temporary
    // files.
    const std::string output = RunPeer(PYTHON3_EXECUTABLE, {"-c", kScript}, input, ok);
    EXPECT_TRUE(ok) << "python3 failed";
    std::vector<std::string> lines;
    std::istringstream Stream(output);
    for (std::string line; std::getline(Stream, line);) lines.push_back(line);
    EXPECT_EQ(lines.size(), requests.size());
    // Padding or trimming to the request count lets callers index answers by request position
    // without running past the end after a mismatch. Missing answers become empty strings.
    lines.resize(requests.size());
    return lines;
}

class PythonPeer : public testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so no test starts the configured interpreter
    // when that path does not exist.
    void SetUp() override {
        if (!std::filesystem::exists(PYTHON3_EXECUTABLE))
            FAIL() << "python3 was not found when the build was configured (scripts/install-deps.sh installs it)";
    }
};

// Decodes header in place through com_Decode_iso and returns the text up to the first NUL. When
// codePage is given, it receives the call's return value.
std::string DecodeOurs(const std::string& header, int* codePage = nullptr) {
    std::vector<char> Buffer(header.begin(), header.end());
    // The vector built from the string holds no terminator; the extra zero element added here
    // supplies one.
    Buffer.resize(header.size() + 1);
    const int page = com_Decode_iso(Buffer.data(), 0, Buffer.size());
    if (codePage) *codePage = page;
    return Buffer.data();
}

TEST_F(PythonPeer, EncodedWordsDecodeAsPythonDoes) {
    struct Sample {
        const char* charset;
        const char* text;
    };
    const Sample samples[] = {
        {"utf-8", "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac \xe2\x9c\x93"},
        {"iso-8859-1", "Gr\xc3\xbc\xc3\x9f" "e, caf\xc3\xa9 \xc3\xa0 la cr\xc3\xa8me_=?"},
        {"windows-1252", "\xe2\x80\x9cQuoted\xe2\x80\x9d \xe2\x80\x94 \xe2\x82\xac" "5"},
        {"shift_jis", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88"},
        {"iso-2022-jp", "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe4\xb8\x96\xe7\x95\x8c"},
    };
    std::vector<std::string> requests;
    // Each sample yields two requests, B then Q, so answer i belongs to sample i / 2; five samples
    // make ten requests.
    for (const Sample& s : samples)
        for (const char* form : {"B", "Q"})
            requests.push_back(std::string("W\t") + s.charset + "\t" + form + "\t" + Hex(s.text));
    const std::vector<std::string> answers = AskPython(requests);
    for (size_t i = 0; i < answers.size(); ++i) {
        // The answer is the word Python built, then after a tab Python's own decoding of it, both
        // in hex. A missing tab stops the test.
        const size_t tab = answers[i].find('\t');
        ASSERT_NE(tab, std::string::npos) << requests[i];
        const std::string word = Unhex(answers[i].substr(0, tab));
        SCOPED_TRACE(word);
        int codePage = 0;
        EXPECT_EQ(DecodeOurs(word, &codePage), Unhex(answers[i].substr(tab + 1)));
        char charset[32];
        // A writable copy of the label is made because com_iso_codepage takes a char buffer and
        // its size.
        std::strcpy(charset, samples[i / 2].charset);
        EXPECT_EQ(codePage, com_iso_codepage(0, charset, sizeof charset));
    }
}

// Each header goes to Python as a Subject line. The script turns CRLF folds into LF and prints
// TABs as blanks, so both readings must agree on folds, spaces between adjacent encoded words and
// a character split across two words.
TEST_F(PythonPeer, HeaderTextsDecodeAsPythonDoes) {
    const std::vector<std::string> headers = {
        "Re: =?iso-8859-1?Q?caf=E9?= and =?utf-8?B?w6k=?= done",
        "=?utf-8?Q?a?=   =?utf-8?Q?b?=",
        "=?utf-8?B?4oI=?= =?utf-8?B?rA==?=",  // one character split across two words
        "=?iso-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>",
        "=?utf-8?Q?first?=\r\n =?utf-8?Q?second?=",
        "=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=\r\n"
        " =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=",
        "=?utf-8?q?under_score_=3D_sign?=",
        "=?windows-1252?Q?=93hi=94?= plain =?shift_jis?B?k/qWe4zq?=",
        "  =?utf-8?q?lead?= tail",
        "plain first line\r\n =?utf-8?b?w6k=?=",
        "=?UTF-8?B?w6k?=",  // base64 without its padding
        // A fold between text and an encoded word is a blank.
        "Rechnung\r\n =?utf-8?Q?f=C3=BCr?=",
        "Hans\r\n\t=?utf-8?Q?M=C3=BCller?=",
        "=?utf-8?Q?f=C3=BCr?=\r\n Rechnung",
        "Re: Angebot\r\n =?iso-8859-1?Q?f=FCr?= Sie\r\n =?utf-8?Q?M=C3=BCller?=",
    };
    std::vector<std::string> requests;
    // "H" requests carry the whole header in hex, so the CRLF folds inside it survive the one-line
    // request.
    for (const std::string& header : headers) requests.push_back("H\t" + Hex(header));
    const std::vector<std::string> answers = AskPython(requests);
    for (size_t i = 0; i < headers.size(); ++i)
        EXPECT_EQ(DecodeOurs(headers[i]), Unhex(answers[i])) << headers[i];
}

// Encodes each text with com_Encode_iso under the listed code page and has Python read the result
// back as a Subject, which must give the original UTF-8 text.
TEST_F(PythonPeer, EncodedHeadersReadBackByPython) {
    struct Case {
        const char* text;
        int codePage;
    };
    const Case cases[] = {
        {"J\xc3\xb6rg M\xc3\xbcller <jm@example.com>", 28591},
        {"\"Doe, J\xc3\xa9r\xc3\xb4me\" <jd@example.com>", 1252},
        {"\xe2\x82\xac 100 for caf\xc3\xa9s", 1252},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe4\xbb\xb6\xe5\x90\x8d \xe3\x81\xa7\xe3\x81\x99", 50220},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe4\xbb\xb6\xe5\x90\x8d", 932},
        {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 plain words \xd0\xbc\xd0\xb8\xd1\x80 "
         "\xd0\xb8 \xd0\xb5\xd1\x89\xd1\x91 \xd0\xbe\xd1\x87\xd0\xb5\xd0\xbd\xd1\x8c \xd0\xb4\xd0\xbb\xd0\xb8\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb9 "
         "\xd1\x82\xd0\xb5\xd0\xba\xd1\x81\xd1\x82 \xd0\xb7\xd0\xb0\xd0\xb3\xd0\xbe\xd0\xbb\xd0\xbe\xd0\xb2\xd0\xba\xd0\xb0", 0},
    };
    std::vector<std::string> requests;
    for (const Case& c : cases) {
        char text[1024];
        char charset[32];
        // The text is copied into a 1024-byte buffer because com_Encode_iso rewrites it in place.
        // The charset it reports lands in charset and is not checked here.
        std::snprintf(text, sizeof text, "%s", c.text);
        com_Encode_iso(text, c.codePage, charset, sizeof text, sizeof charset);
        requests.push_back("H\t" + Hex(text));
    }
    const std::vector<std::string> answers = AskPython(requests);
    for (size_t i = 0; i < answers.size(); ++i) {
        std::string expected = cases[i].text;
        // A quoted name is written as encoded words without its quotes.
        if (expected.front() == '"') expected.erase(expected.find('"', 1), 1).erase(0, 1);
        // The failure message shows the encoded header that was sent, taken from the request after
        // its "H\t" prefix.
        EXPECT_EQ(Unhex(answers[i]), expected) << Unhex(requests[i].substr(2));
    }
}

// Date headers of the Python email test messages and obsolete forms.
std::vector<std::string> CorpusDates() {
    // Gathers Date values from files whose names start with msg_ under tests/data/python-email. An
    // absent directory gives an empty list rather than an error.
    std::vector<std::string> dates;
    const std::filesystem::path dir =
        std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/data/python-email";
    if (!std::filesystem::is_directory(dir)) return dates;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind("msg_", 0) != 0) continue;
        std::ifstream In(entry.path());
        // Reading stops at the first empty line, or at a lone CR in CRLF files, so only a
        // message's header lines are searched.
        for (std::string line; std::getline(In, line) && !line.empty() && line != "\r";)
            if (line.rfind("Date:", 0) == 0) dates.push_back(line.substr(5));
    }
    return dates;
}

// Every charset label of the WHATWG Encoding Standard, as the webencodings
// package (html5lib's) holds them: for each label Python writes a text in
// the encoding the label names, of the characters the encoding holds, and
// we must read those bytes back as that text. Python's codecs for Shift_JIS
// and Big5 are the vendors' tables the standard takes (cp932, Big5-HKSCS);
// U+00A3 and U+2022 are left out, which Python's JIS and Big5 tables place
// where the standard has U+FFE1 and U+2027. ISO-8859-1 and ISO-8859-9
// labels keep their own standards here (browsers read them as windows-1252
// and windows-1254): their texts leave out 0x80-0x9F, where the two differ.
constexpr const char* kLabelScript = R"PY(
import codecs, sys, webencodings
SAMPLE = ('Az09 \u00a1\u00a7\u00a9\u00ab\u00b0\u00b1\u00b5\u00bf\u00c0\u00c4\u00c5\u00c6\u00c7\u00c9\u00d1'
          '\u00d6\u00d8\u00dc\u00df\u00e0\u00e4\u00e5\u00e7\u00e9\u00ee\u00f1\u00f6\u00f8\u00fc\u00ff '
          '\u0102\u0103\u0104\u0105\u010c\u010d\u0110\u0111\u0118\u0119\u011b\u011f\u0130\u0131\u0141\u0142'
          '\u0144\u0150\u0151\u0152\u0153\u0159\u015a\u015b\u015f\u0160\u0161\u0170\u0171\u0178\u017d\u017e'
          '\u0218\u0219\u021a\u021b\u20ac\u201a\u201e\u2026\u2020\u2030\u2018\u2019\u201c\u201d\u2013'
          '\u2014\u2122 \u0391\u03b2\u03ac \u0410\u0431\u0401\u0451\u0404\u0454\u0406\u0457\u040e\u045e'
          '\u0490\u0491 \u05d0\u05d1 \u0627\u0628 \u0e01\u0e02 \u65e5\u672c\u8a9e\u306e\u30c6\u30ad '
          '\u4e2d\u6587\u6587\u672c \ud55c\uad6d\uc5b4 \u5011\u9ebc')
VENDOR = {'shift_jis': 'cp932', 'big5': 'big5hkscs'}
for line in sys.stdin.read().splitlines():
    label, latin = line.split('\t')
    name = webencodings.lookup(label).name
    codec = codecs.lookup(VENDOR[name]) if name in VENDOR else webencodings.lookup(label).codec_info
    def holds(c):
        try:
            b = codec.encode(c)[0]
        except UnicodeError:
            return False
        return codec.decode(b)[0] == c and not (latin == '1' and any(0x80 <= x < 0xA0 for x in b))
    text = ''.join(c for c in SAMPLE if holds(c))
    print(codec.encode(text)[0].hex() + '\t' + text.encode('utf-8').hex())
)PY";

// Lists every webencodings label and, for each kept label, has Python write the sample characters
// that encoding holds. The bytes are converted with com_BytesToUtf8 under our code page for that
// label and must equal Python's UTF-8 of the same text.
TEST_F(PythonPeer, EveryWebCharsetLabelReadsAsBrowsersRead) {
    // The Debian package of html5lib brings webencodings to the system's interpreter.
    const std::string python = "/usr/bin/python3";
    bool ok = false;
    // The first run only lists the labels, sorted and one per line; failure means the module could
    // not be imported.
    const std::string labelText =
        RunPeer(python, {"-c", "import webencodings\nfor l in sorted(webencodings.LABELS): print(l)"}, "", ok);
    ASSERT_TRUE(ok) << python << " has no webencodings (scripts/install-deps.sh installs python3-html5lib)";
    std::vector<std::string> labels, requests;
    std::istringstream lines(labelText);
    for (std::string label; std::getline(lines, label);) {
        // No mail carries the encoding of script-made binary strings, and
        // browsers read nothing of ISO-2022-KR (which ICU reads here).
        if (label == "x-user-defined" || label == "iso-2022-kr" || label == "csiso2022kr") continue;
        char name[64];
        std::snprintf(name, sizeof name, "%s", label.c_str());
        // Each label must resolve to a non-zero code page; the same lookup is repeated later for
        // the conversion.
        const int codePage = com_iso_codepage(0, name, sizeof name);
        EXPECT_NE(codePage, 0) << label;
        // latin is sent as 1 for CP_ISO_8859_1 and 28599, and then the script leaves out every
        // character whose encoded bytes fall in 0x80-0x9F.
        const bool latin = codePage == CP_ISO_8859_1 || codePage == 28599;
        labels.push_back(label);
        requests.push_back(label + "\t" + (latin ? "1" : "0"));
    }
    // Requiring more than 200 labels keeps a short or empty listing from passing with few checks.
    ASSERT_GT(labels.size(), 200u);
    std::string input;
    for (const std::string& request : requests) input += request + "\n";
    // The second run receives one "label<TAB>flag" line per kept label and answers with one
    // "bytes<TAB>utf8" line each, in the same order.
    const std::string output = RunPeer(python, {"-c", kLabelScript}, input, ok);
    ASSERT_TRUE(ok);
    std::istringstream answers(output);
    for (const std::string& label : labels) {
        std::string answer;
        // Answers come back in request order, so the next line belongs to this label. Running out
        // of lines stops the test with the label named.
        ASSERT_TRUE(std::getline(answers, answer)) << label;
        const size_t tab = answer.find('\t');
        ASSERT_NE(tab, std::string::npos);
        const std::string bytes = Unhex(answer.substr(0, tab));
        const std::string text = Unhex(answer.substr(tab + 1));
        char name[64];
        std::snprintf(name, sizeof name, "%s", label.c_str());
        // Leaves room for three UTF-8 bytes per input byte, plus four.
        std::string utf8(bytes.size() * 3 + 4, '\0');
        const long length =
            com_BytesToUtf8(bytes.data(), bytes.size(), com_iso_codepage(0, name, sizeof name), utf8.data(), utf8.size(), nullptr);
        // A negative length compares as "(unknown)", so a failed conversion shows up as a mismatch
        // that names the label.
        EXPECT_EQ(length >= 0 ? utf8.substr(0, static_cast<size_t>(length)) : "(unknown)", text) << label;
    }
}

// Appends obsolete and invalid forms to the corpus dates. com_Parse_Mime_Date must accept exactly
// the dates Python accepts, and must give the same instant for each.
TEST_F(PythonPeer, DatesParseToPythonsInstant) {
    std::vector<std::string> dates = CorpusDates();
    // An empty corpus fails, rather than letting the hand-written dates pass alone.
    if (dates.empty()) FAIL() << "tests/data/python-email is absent";
    const char* obsolete[] = {
        "Tue, 1 Jul 2003 10:52:37 +0200",   "1 Jul 2003 10:52:37 EDT",
        "Thu, 01 Jan 70 00:00:00 GMT",      "Sat, 1 Jan 00 00:00 PST",
        "Mon, 20 Nov 1995 19:12:08 -0500 (EST)",
        "Monday, 20-Nov-95 19:12:08 CDT",   "20-Nov-95 19:12:08 UT",
        "Wed,20 Mar 2024 10:00:00 Z",       "20 Mar 2024 10.11.12 +0530",
        "Mar 20 2024 10:00:00 -0330",       "20 March 2024 23:59:59 -0000",
        "Fri, 21 Nov 1997 09:55:06 -0600",  "21 Nov 1997 09:55:06+0600",
        "Thu, 13 Feb 1969 23:32:54 -0330",  "Sun, 30 Jun 2024 12:00:00 J",
        "Sun, 30 Jun 2024 12:00:00 XYZ",    "30 Jun 2024 12:00:00 MDT",
        "garbage",                          "",
        "31 Feb 2024 10:00:00 GMT",         "Tue, 1 Jul 2003 25:52:37 +0200",
    };
    dates.insert(dates.end(), std::begin(obsolete), std::end(obsolete));
    std::vector<std::string> requests;
    for (const std::string& date : dates) requests.push_back("D\t" + Hex(date));
    const std::vector<std::string> answers = AskPython(requests);
    for (size_t i = 0; i < dates.size(); ++i) {
        SCOPED_TRACE(dates[i]);
        // A fresh record for each date, so no field carries over from an earlier parse.
        auto record = std::make_unique<mdat>();
        const int parsed = com_Parse_Mime_Date(dates[i].c_str(), record.get());
        // The script prints None when parsedate_to_datetime raises ValueError or TypeError, and
        // our parser must then return 0.
        if (answers[i] == "None") {
            EXPECT_EQ(parsed, 0);
            continue;
        }
        ASSERT_EQ(parsed, 1);
        // MsgDate counts 100-nanosecond ticks as a FILETIME. Dividing by 10,000,000 gives seconds,
        // and subtracting 11644473600 moves them onto the 1970 count that Python answers in.
        const uint64_t ticks = (static_cast<uint64_t>(record->MsgDate.dwHighDateTime) << 32) |
                               record->MsgDate.dwLowDateTime;
        EXPECT_EQ(static_cast<int64_t>(ticks / 10'000'000) - 11644473600LL, std::stoll(answers[i]));
    }
}

// The inverse conversion: 0 seconds gives (0 + 11644473600) * 10,000,000 = 116444736000000000
// ticks, stored as its low then high 32 bits.
FILETIME FileTimeOfEpoch(long long Seconds) {
    const uint64_t ticks = static_cast<uint64_t>(Seconds + 11644473600LL) * 10'000'000;
    return FILETIME{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

// Calls check(seconds, is-dst) for every sample of a "T" answer.
template <typename F>
void ForEachShiftSample(const std::string& answer, F check) {
    // Each blank-separated token is "seconds:flag"; for example, "100:1" calls check(100, true).
    std::istringstream Stream(answer);
    std::string Sample;
    int count = 0;
    while (Stream >> Sample) {
        const size_t colon = Sample.find(':');
        check(std::stoll(Sample.substr(0, colon)), Sample.substr(colon + 1) == "1");
        ++count;
    }
    // Four samples means two shifts in the year, each seen one minute before and one minute after.
    // A zone without daylight time would fail this count.
    EXPECT_EQ(count, 4) << "two shifts a year";
}

// Each zone is asked for 2021 and 2024, so answer i belongs to zone i / 2. Every edge sample must
// get Python's daylight flag from com_TZDateIsDST under the Windows id.
TEST_F(PythonPeer, DaylightEdgesAgreeWithZoneinfo) {
    struct ZoneCase {
        const char* windows;
        const char* iana;
    };
    const ZoneCase zones[] = {{"Eastern Standard Time", "America/New_York"},
                          {"W. Europe Standard Time", "Europe/Berlin"},
                          {"AUS Eastern Standard Time", "Australia/Sydney"}};
    std::vector<std::string> requests;
    for (const ZoneCase& z : zones)
        for (const char* year : {"2021", "2024"})
            requests.push_back(std::string("T\t") + z.iana + "\t" + year);
    const std::vector<std::string> answers = AskPython(requests);
    for (size_t i = 0; i < answers.size(); ++i) {
        const ZoneCase& z = zones[i / 2];
        SCOPED_TRACE(z.windows);
        ForEachShiftSample(answers[i], [&](long long Seconds, bool dst) {
            const FILETIME date = FileTimeOfEpoch(Seconds);
            int shift = 0, known = 0;
            EXPECT_EQ(com_TZDateIsDST(&date, z.windows, &shift, &known) != 0, dst) << Seconds;
            EXPECT_EQ(known, 1);
            // All three zones shift by an hour, and 60 is expected for every sample, whether it
            // falls before or after a shift.
            EXPECT_EQ(shift, 60);
        });
    }
}

// Sets TZ to each entry of kTestZones in turn and checks com_DateIsDST, called with a null zone,
// against Python's flag at each edge sample.
TEST_F(PythonPeer, ProcessZoneDaylightAgreesWithZoneinfo) {
    std::vector<std::string> requests;
    for (const char* zone : kTestZones) requests.push_back(std::string("T\t") + zone + "\t2024");
    const std::vector<std::string> answers = AskPython(requests);
    for (size_t i = 0; i < std::size(kTestZones); ++i) {
        // TZ is set before any sample is read and restored when the loop body ends.
        ScopedProcessZone zone(kTestZones[i]);
        SCOPED_TRACE(kTestZones[i]);
        std::istringstream Stream(answers[i]);
        std::string Sample;
        while (Stream >> Sample) {
            const size_t colon = Sample.find(':');
            const FILETIME date = FileTimeOfEpoch(std::stoll(Sample.substr(0, colon)));
            EXPECT_EQ(com_DateIsDST(&date, nullptr) != 0, Sample.substr(colon + 1) == "1");
        }
        // Kolkata has no daylight time at all.
        if (i == 1) {
            // Index 1 of kTestZones is Asia/Kolkata. Its answer has no samples, so the loop above
            // checked nothing; the empty answer is asserted instead.
            EXPECT_TRUE(answers[i].empty());
        }
    }
}

// Compares com_GetTZInfo biases for each Windows id with the standard offset and the largest
// daylight shift Python reports for its IANA zone in 2019. Bias is the negated offset: New York's
// -300 minutes gives a bias of 300, and its 60-minute shift gives a daylightBias of -60.
TEST_F(PythonPeer, WindowsZoneBiasesAgreeWithZoneinfo) {
    // Windows ids with the IANA zone CLDR gives them.
    const std::pair<const char*, const char*> zones[] = {
        {"Pacific Standard Time", "America/Los_Angeles"},
        {"Eastern Standard Time", "America/New_York"},
        {"Newfoundland Standard Time", "America/St_Johns"},
        {"US Mountain Standard Time", "America/Phoenix"},
        {"E. South America Standard Time", "America/Sao_Paulo"},
        {"GMT Standard Time", "Europe/London"},
        {"W. Europe Standard Time", "Europe/Berlin"},
        {"Egypt Standard Time", "Africa/Cairo"},
        {"India Standard Time", "Asia/Kolkata"},
        {"Nepal Standard Time", "Asia/Kathmandu"},
        {"Tokyo Standard Time", "Asia/Tokyo"},
        {"Cen. Australia Standard Time", "Australia/Adelaide"},
        {"Lord Howe Standard Time", "Australia/Lord_Howe"},
        {"New Zealand Standard Time", "Pacific/Auckland"},
    };
    std::vector<std::string> requests;
    for (const auto& [windows, iana] : zones) requests.push_back(std::string("Z\t") + iana + "\t2019");
    const std::vector<std::string> answers = AskPython(requests);
    FILETIME mid2019;
    // Month, day and year come in that order, so this is 15 January 2019 at 12:00.
    com_Create_FileTime(1, 15, 2019, 12, 0, 0, &mid2019);
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(zones[i].first);
        int standard = 0, shift = 0;
        // The Z answer is "standard shift" in minutes, read in that order.
        std::istringstream(answers[i]) >> standard >> shift;
        // Starting at 1 rather than 0 shows whether the call writes each value, since 0 is among
        // the expected results.
        int bias = 1, daylightBias = 1, standardBias = 1;
        ASSERT_EQ(com_GetTZInfo(zones[i].first, &bias, &daylightBias, &standardBias, &mid2019), 1);
        EXPECT_EQ(bias, -standard);
        EXPECT_EQ(daylightBias, -shift);
        EXPECT_EQ(standardBias, 0);
    }
}

}  // namespace

namespace {

// Checks the rule dates that com_GetProcessZoneInfo reports under each TZ against the R answer for
// 2025: month, week with 5 as the last, weekday counted from Sunday as 0, hour and minute,
// daylight rule first.
TEST_F(PythonPeer, ProcessZoneRulesAgreeWithZoneinfo) {
    const char* const zones[] = {"America/New_York", "Europe/Berlin", "Australia/Sydney", "Asia/Kolkata"};
    std::vector<std::string> requests;
    for (const char* zone : zones) requests.push_back(std::string("R\t") + zone + "\t2025");
    const std::vector<std::string> answers = AskPython(requests);
    for (size_t i = 0; i < std::size(zones); ++i) {
        ScopedProcessZone zone(zones[i]);
        SCOPED_TRACE(zones[i]);
        const FILETIME mid2025 = FileTimeOfEpoch(1751371200);
        WindowsZoneInfo info;
        ASSERT_EQ(com_GetProcessZoneInfo(&info, &mid2025), 1);
        const auto text = [](const WindowsZoneRule& r) {
            return std::to_string(r.Month) + " " + std::to_string(r.Week) + " " + std::to_string(r.DayOfWeek) + " " +
                   std::to_string(r.Hour) + " " + std::to_string(r.Minute);
        };
        // A zero DaylightDate.Month stands for no daylight rule and prints "none", as the script
        // does for a zone with no shifts such as Asia/Kolkata.
        const std::string ours =
            info.DaylightDate.Month ? text(info.DaylightDate) + " " + text(info.StandardDate) : "none";
        EXPECT_EQ(ours, answers[i]);
    }
}

}  // namespace
