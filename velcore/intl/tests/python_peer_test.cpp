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
//   H <header>                -> decode_header's text
//   D <date>                  -> seconds since 1970 of parsedate_to_datetime
//   Z <zone> <year>           -> standard offset and daylight shift (minutes)
//   T <zone> <year>           -> each shift of the year: "seconds:is-dst" a
//                                minute before and a minute after it
constexpr const char* kScript = R"PY(
import base64, datetime, email.header, email.quoprimime, email.utils, sys, zoneinfo
h = lambda s: s.encode('utf-8').hex()
u = lambda x: bytes.fromhex(x).decode('utf-8')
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
        print(h(decoded(u(f[1]))))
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
        z, year = zoneinfo.ZoneInfo(f[1]), int(f[2])
        start = int(datetime.datetime(year, 1, 1, tzinfo=datetime.timezone.utc).timestamp())
        state = lambda t: bool(datetime.datetime.fromtimestamp(t, z).dst())
        out = []
        for t in range(start, start + 366 * 86400, 21600):
            if state(t) != state(t + 21600):
                lo, hi = t, t + 21600
                while hi - lo > 1:
                    mid = (lo + hi) // 2
                    lo, hi = (mid, hi) if state(mid) == state(t) else (lo, mid)
                out += ['%d:%d' % (hi - 60, state(hi - 60)), '%d:%d' % (hi + 60, state(hi + 60))]
        print(' '.join(out))
)PY";

std::string Hex(const std::string& Text) {
    static const char* Digits = "0123456789abcdef";
    std::string Out;
    for (const unsigned char C : Text) {
        Out += Digits[C >> 4];
        Out += Digits[C & 15];
    }
    return Out;
}

std::string Unhex(const std::string& Text) {
    std::string Out;
    for (size_t I = 0; I + 1 < Text.size(); I += 2)
        Out += static_cast<char>(std::stoi(Text.substr(I, 2), nullptr, 16));
    return Out;
}

std::vector<std::string> AskPython(const std::vector<std::string>& Requests) {
    std::string Input;
    for (const std::string& Request : Requests) Input += Request + "\n";
    bool Ok = false;
    const std::string Output = RunPeer(PYTHON3_EXECUTABLE, {"-c", kScript}, Input, Ok);
    EXPECT_TRUE(Ok) << "python3 failed";
    std::vector<std::string> Lines;
    std::istringstream Stream(Output);
    for (std::string Line; std::getline(Stream, Line);) Lines.push_back(Line);
    EXPECT_EQ(Lines.size(), Requests.size());
    Lines.resize(Requests.size());
    return Lines;
}

class PythonPeer : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(PYTHON3_EXECUTABLE))
            GTEST_SKIP() << "python3 was not found when the build was configured";
    }
};

std::string DecodeOurs(const std::string& Header, int* CodePage = nullptr) {
    std::vector<char> Buffer(Header.begin(), Header.end());
    Buffer.resize(Header.size() + 1);
    const int Page = com_Decode_iso(Buffer.data(), 0, Buffer.size());
    if (CodePage) *CodePage = Page;
    return Buffer.data();
}

TEST_F(PythonPeer, EncodedWordsDecodeAsPythonDoes) {
    struct Sample {
        const char* Charset;
        const char* Text;
    };
    const Sample Samples[] = {
        {"utf-8", "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac \xe2\x9c\x93"},
        {"iso-8859-1", "Gr\xc3\xbc\xc3\x9f" "e, caf\xc3\xa9 \xc3\xa0 la cr\xc3\xa8me_=?"},
        {"windows-1252", "\xe2\x80\x9cQuoted\xe2\x80\x9d \xe2\x80\x94 \xe2\x82\xac" "5"},
        {"shift_jis", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88"},
        {"iso-2022-jp", "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe4\xb8\x96\xe7\x95\x8c"},
    };
    std::vector<std::string> Requests;
    for (const Sample& S : Samples)
        for (const char* Form : {"B", "Q"})
            Requests.push_back(std::string("W\t") + S.Charset + "\t" + Form + "\t" + Hex(S.Text));
    const std::vector<std::string> Answers = AskPython(Requests);
    for (size_t I = 0; I < Answers.size(); ++I) {
        const size_t Tab = Answers[I].find('\t');
        ASSERT_NE(Tab, std::string::npos) << Requests[I];
        const std::string Word = Unhex(Answers[I].substr(0, Tab));
        SCOPED_TRACE(Word);
        int CodePage = 0;
        EXPECT_EQ(DecodeOurs(Word, &CodePage), Unhex(Answers[I].substr(Tab + 1)));
        char Charset[32];
        std::strcpy(Charset, Samples[I / 2].Charset);
        EXPECT_EQ(CodePage, com_iso_codepage(0, Charset, sizeof Charset));
    }
}

TEST_F(PythonPeer, HeaderTextsDecodeAsPythonDoes) {
    const std::vector<std::string> Headers = {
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
    };
    std::vector<std::string> Requests;
    for (const std::string& Header : Headers) Requests.push_back("H\t" + Hex(Header));
    const std::vector<std::string> Answers = AskPython(Requests);
    for (size_t I = 0; I < Headers.size(); ++I)
        EXPECT_EQ(DecodeOurs(Headers[I]), Unhex(Answers[I])) << Headers[I];
}

TEST_F(PythonPeer, EncodedHeadersReadBackByPython) {
    struct Case {
        const char* Text;
        int CodePage;
    };
    const Case Cases[] = {
        {"J\xc3\xb6rg M\xc3\xbcller <jm@example.com>", 28591},
        {"\"Doe, J\xc3\xa9r\xc3\xb4me\" <jd@example.com>", 1252},
        {"\xe2\x82\xac 100 for caf\xc3\xa9s", 1252},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe4\xbb\xb6\xe5\x90\x8d \xe3\x81\xa7\xe3\x81\x99", 50220},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe4\xbb\xb6\xe5\x90\x8d", 932},
        {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 plain words \xd0\xbc\xd0\xb8\xd1\x80 "
         "\xd0\xb8 \xd0\xb5\xd1\x89\xd1\x91 \xd0\xbe\xd1\x87\xd0\xb5\xd0\xbd\xd1\x8c \xd0\xb4\xd0\xbb\xd0\xb8\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb9 "
         "\xd1\x82\xd0\xb5\xd0\xba\xd1\x81\xd1\x82 \xd0\xb7\xd0\xb0\xd0\xb3\xd0\xbe\xd0\xbb\xd0\xbe\xd0\xb2\xd0\xba\xd0\xb0", 0},
    };
    std::vector<std::string> Requests;
    for (const Case& C : Cases) {
        char Text[1024];
        char Charset[32];
        std::snprintf(Text, sizeof Text, "%s", C.Text);
        com_Encode_iso(Text, C.CodePage, Charset, sizeof Text, sizeof Charset);
        Requests.push_back("H\t" + Hex(Text));
    }
    const std::vector<std::string> Answers = AskPython(Requests);
    for (size_t I = 0; I < Answers.size(); ++I) {
        std::string Expected = Cases[I].Text;
        // A quoted name is written as encoded words without its quotes.
        if (Expected.front() == '"') Expected.erase(Expected.find('"', 1), 1).erase(0, 1);
        EXPECT_EQ(Unhex(Answers[I]), Expected) << Unhex(Requests[I].substr(2));
    }
}

// Date headers of the Python email test messages and obsolete forms.
std::vector<std::string> CorpusDates() {
    std::vector<std::string> Dates;
    const std::filesystem::path Dir =
        std::filesystem::path(VELMORA_SOURCE_DIR) / "../shared/testdata/python-email";
    if (!std::filesystem::is_directory(Dir)) return Dates;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir)) {
        if (Entry.path().filename().string().rfind("msg_", 0) != 0) continue;
        std::ifstream In(Entry.path());
        for (std::string Line; std::getline(In, Line) && !Line.empty() && Line != "\r";)
            if (Line.rfind("Date:", 0) == 0) Dates.push_back(Line.substr(5));
    }
    return Dates;
}

TEST_F(PythonPeer, DatesParseToPythonsInstant) {
    std::vector<std::string> Dates = CorpusDates();
    if (Dates.empty()) GTEST_SKIP() << "../shared/testdata/python-email is absent";
    const char* Obsolete[] = {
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
    Dates.insert(Dates.end(), std::begin(Obsolete), std::end(Obsolete));
    std::vector<std::string> Requests;
    for (const std::string& Date : Dates) Requests.push_back("D\t" + Hex(Date));
    const std::vector<std::string> Answers = AskPython(Requests);
    for (size_t I = 0; I < Dates.size(); ++I) {
        SCOPED_TRACE(Dates[I]);
        auto Record = std::make_unique<mdat>();
        const int Parsed = com_Parse_Mime_Date(Dates[I].c_str(), Record.get());
        if (Answers[I] == "None") {
            EXPECT_EQ(Parsed, 0);
            continue;
        }
        ASSERT_EQ(Parsed, 1);
        const uint64_t Ticks = (static_cast<uint64_t>(Record->MsgDate.dwHighDateTime) << 32) |
                               Record->MsgDate.dwLowDateTime;
        EXPECT_EQ(static_cast<int64_t>(Ticks / 10'000'000) - 11644473600LL, std::stoll(Answers[I]));
    }
}

FILETIME FileTimeOfEpoch(long long Seconds) {
    const uint64_t Ticks = static_cast<uint64_t>(Seconds + 11644473600LL) * 10'000'000;
    return FILETIME{static_cast<uint32_t>(Ticks), static_cast<uint32_t>(Ticks >> 32)};
}

// Calls Check(seconds, is-dst) for every sample of a "T" answer.
template <typename F>
void ForEachShiftSample(const std::string& Answer, F Check) {
    std::istringstream Stream(Answer);
    std::string Sample;
    int Count = 0;
    while (Stream >> Sample) {
        const size_t Colon = Sample.find(':');
        Check(std::stoll(Sample.substr(0, Colon)), Sample.substr(Colon + 1) == "1");
        ++Count;
    }
    EXPECT_EQ(Count, 4) << "two shifts a year";
}

TEST_F(PythonPeer, DaylightEdgesAgreeWithZoneinfo) {
    struct Zone {
        const char* Windows;
        const char* Iana;
    };
    const Zone Zones[] = {{"Eastern Standard Time", "America/New_York"},
                          {"W. Europe Standard Time", "Europe/Berlin"},
                          {"AUS Eastern Standard Time", "Australia/Sydney"}};
    std::vector<std::string> Requests;
    for (const Zone& Z : Zones)
        for (const char* Year : {"2021", "2024"})
            Requests.push_back(std::string("T\t") + Z.Iana + "\t" + Year);
    const std::vector<std::string> Answers = AskPython(Requests);
    for (size_t I = 0; I < Answers.size(); ++I) {
        const Zone& Z = Zones[I / 2];
        SCOPED_TRACE(Z.Windows);
        ForEachShiftSample(Answers[I], [&](long long Seconds, bool Dst) {
            const FILETIME Date = FileTimeOfEpoch(Seconds);
            int Shift = 0, Known = 0;
            EXPECT_EQ(com_TZDateIsDST(&Date, Z.Windows, &Shift, &Known) != 0, Dst) << Seconds;
            EXPECT_EQ(Known, 1);
            EXPECT_EQ(Shift, 60);
        });
    }
}

TEST_F(PythonPeer, ProcessZoneDaylightAgreesWithZoneinfo) {
    std::vector<std::string> Requests;
    for (const char* Zone : kTestZones) Requests.push_back(std::string("T\t") + Zone + "\t2024");
    const std::vector<std::string> Answers = AskPython(Requests);
    for (size_t I = 0; I < std::size(kTestZones); ++I) {
        ScopedProcessZone Zone(kTestZones[I]);
        SCOPED_TRACE(kTestZones[I]);
        std::istringstream Stream(Answers[I]);
        std::string Sample;
        while (Stream >> Sample) {
            const size_t Colon = Sample.find(':');
            const FILETIME Date = FileTimeOfEpoch(std::stoll(Sample.substr(0, Colon)));
            EXPECT_EQ(com_DateIsDST(&Date, nullptr) != 0, Sample.substr(Colon + 1) == "1");
        }
        // Kolkata has no daylight time at all.
        if (I == 1) {
            EXPECT_TRUE(Answers[I].empty());
        }
    }
}

TEST_F(PythonPeer, WindowsZoneBiasesAgreeWithZoneinfo) {
    // Windows ids with the IANA zone CLDR gives them.
    const std::pair<const char*, const char*> Zones[] = {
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
    std::vector<std::string> Requests;
    for (const auto& [Windows, Iana] : Zones) Requests.push_back(std::string("Z\t") + Iana + "\t2019");
    const std::vector<std::string> Answers = AskPython(Requests);
    FILETIME Mid2019;
    com_Create_FileTime(1, 15, 2019, 12, 0, 0, &Mid2019);
    for (size_t I = 0; I < Answers.size(); ++I) {
        SCOPED_TRACE(Zones[I].first);
        int Standard = 0, Shift = 0;
        std::istringstream(Answers[I]) >> Standard >> Shift;
        int Bias = 1, DaylightBias = 1, StandardBias = 1;
        ASSERT_EQ(com_GetTZInfo(Zones[I].first, &Bias, &DaylightBias, &StandardBias, &Mid2019), 1);
        EXPECT_EQ(Bias, -Standard);
        EXPECT_EQ(DaylightBias, -Shift);
        EXPECT_EQ(StandardBias, 0);
    }
}

}  // namespace
