// Parse, write, parse again over the public message corpora: every part the
// writer carries keeps its type, name and bytes, and Python's email package
// finds the same attachments and no defects in what the writer wrote.
#include "codec_fixture.h"
#include "codec_options.h"
#include "mime_writer.h"
#include "smime_parts.h"
#include "oracle_dump.h"
#include "rfc822_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <strings.h>

namespace {

namespace fs = std::filesystem;

// One part of a record: its type, name and bytes.
struct PartView {
    int Type;
    std::string Name, Bytes;
};

// A text as its lines, without CR: the writer sends text with CR LF line
// ends, and Python hands decoded text back with LF.
std::string Lines(const std::string& Text) {
    std::string Out;
    for (const char C : Text)
        if (C != '\r') Out += C;
    return Out;
}

// A body as the writer sends it: a line that begins with the message
// separator gets a '>' before it.
std::string QuoteSeparators(const std::string& Text) {
    const char* Separator = MessageSeparator();
    std::string Out;
    for (size_t Start = 0; Start < Text.size();) {
        size_t End = Text.find('\n', Start);
        End = End == std::string::npos ? Text.size() : End + 1;
        if (strncasecmp(Text.c_str() + Start, Separator, strlen(Separator)) == 0) Out += '>';
        Out.append(Text, Start, End - Start);
        Start = End;
    }
    return Out;
}

// What the codec's reader gives back of a text body it reads again: it keeps
// the line end before a boundary line as body text, as the stores' readers
// do, so trailing line ends may differ.
std::string ReadBackText(const std::string& Text) {
    std::string Out = Lines(Text);
    while (!Out.empty() && Out.back() == '\n') Out.pop_back();
    return Out;
}
std::vector<fs::path> CorpusFiles() {
    const fs::path Root = fs::path(VELMORA_SOURCE_DIR) / "tests" / "data";
    std::vector<fs::path> Files;
    for (const char* Corpus : {"python-email", "mime-tools"}) {
        if (!fs::exists(Root / Corpus)) continue;
        for (const auto& Entry : fs::directory_iterator(Root / Corpus)) {
            const std::string Name = Entry.path().filename();
            const std::string Extension = Entry.path().extension();
            if ((Extension == ".txt" || Extension == ".msg") && Name != "SOURCE.txt" && Name != "LICENSE-PSF.txt")
                Files.push_back(Entry.path());
        }
    }
    std::sort(Files.begin(), Files.end());
    return Files;
}

class MimeRoundTripTest : public CodecFixture {
protected:
    // The parts the writer carries: the first HTML body, else the text
    // bodies; attachments and inline parts with bytes; nested messages' parts.
    std::vector<PartView> CarriedParts(const mdat* Record) {
        std::vector<PartView> Parts;
        bool HasHtml = false;
        for (int I = 0; I < Record->nparts; ++I) HasHtml = HasHtml || Record->PartList[I]->PartType == PART_HTML;
        bool HtmlTaken = false;
        for (int I = 0; I < Record->nparts; ++I) {
            const mdat_part& Part = *Record->PartList[I];
            const std::string Bytes = ReadFile(PartPath(Record, I));
            if (Part.PartType == PART_MESSAGE && Part.SubMsg) {
                const std::vector<PartView> Nested = CarriedParts(Part.SubMsg);
                Parts.insert(Parts.end(), Nested.begin(), Nested.end());
            } else if (Part.PartType == PART_HTML && !HtmlTaken) {
                HtmlTaken = true;
                Parts.push_back({PART_HTML, "", QuoteSeparators(Bytes)});
            } else if (Part.PartType == PART_TEXT && !HasHtml && !Bytes.empty()) {
                Parts.push_back({PART_TEXT, Part.PartName, QuoteSeparators(Bytes)});
            } else if (Part.PartType == PART_FILE && Part.Len > 0 && strcasecmp(Part.PartName, "RAWRFC.dat") != 0) {
                Parts.push_back({PART_FILE, Part.PartName, Bytes});
            }
        }
        return Parts;
    }

    int Parse(const std::string& Path, mdat* Record) {
        FILE* In = fopen(Path.c_str(), "rb");
        const int Result = Parse_RFC822_Msg(In, Record, Dir().c_str(), "", 1);
        fclose(In);
        return Result;
    }

    // The second reading holds every attachment with its name and bytes, and
    // every text body with its lines (as a body or, named, as a file: a named
    // text part the writer sends in base64 is read back as a file). An HTML
    // body is only looked for: every reading puts a META charset line before
    // it, so its bytes grow each time.
    static void ExpectReadBack(const std::vector<PartView>& Written, const std::vector<PartView>& Read) {
        for (const PartView& Part : Written) {
            const bool Found = std::any_of(Read.begin(), Read.end(), [&](const PartView& Other) {
                if (Part.Type == PART_HTML) return Other.Type == PART_HTML;
                if (Other.Name != Part.Name) return false;
                if (Part.Type == PART_FILE) return Other.Type == PART_FILE && Other.Bytes == Part.Bytes;
                return Other.Type != PART_HTML && ReadBackText(Other.Bytes) == ReadBackText(Part.Bytes);
            });
            EXPECT_TRUE(Found) << "read back without part " << Part.Type << " \"" << Part.Name << "\"";
        }
    }

    // Python finds every part with its type, name and decoded bytes.
    static void ExpectInOracle(const std::vector<PartView>& Written, const OracleMessage& Message) {
        for (const PartView& Part : Written) {
            const std::string Hash = Sha256Hex(Part.Type == PART_FILE ? Part.Bytes : Lines(Part.Bytes));
            const bool Found = std::any_of(Message.Parts.begin(), Message.Parts.end(), [&](const OraclePart& Other) {
                if (Part.Type == PART_HTML) return Other.ContentType == "text/html" && Other.Sha256 == Hash;
                if (Part.Type == PART_TEXT) return Other.ContentType == "text/plain" && Other.Sha256 == Hash;
                // A text beside the body goes as a text part without a name.
                const bool Beside = Part.Name == "Message Text" && Other.ContentType == "text/plain";
                return (Other.Filename == Part.Name || Beside) && Other.Sha256 == Hash;
            });
            EXPECT_TRUE(Found) << "Python misses part " << Part.Type << " \"" << Part.Name << "\"";
        }
        for (const OraclePart& Part : Message.Parts)
            EXPECT_TRUE(Part.Defects.empty()) << Part.Path << ": " << Part.Defects[0];
    }
};

TEST_F(MimeRoundTripTest, CorporaKeepEveryPart) {
    const std::vector<fs::path> Files = CorpusFiles();
    if (Files.empty()) FAIL() << "tests/data is absent";
    std::string Why;
    const bool HaveOracle = !OracleScript(Why).empty();

    // Python reads every written message in one run, after the loop. A
    // signed message goes out as the entity it came in (its parts as Python
    // reads the original, which the reader may split otherwise).
    std::vector<std::string> Written;
    std::vector<std::vector<PartView>> Carried;
    std::vector<std::string> Names;
    std::vector<std::pair<size_t, std::string>> SignedOriginals;
    for (const fs::path& File : Files) {
        SCOPED_TRACE(File.filename().string());
        mdat* First = NewRecord();
        if (Parse(File, First) != PARSE_OK) continue;
        const std::string Path = Dir() + "written" + std::to_string(Written.size()) + ".eml";
        FILE* Out = fopen(Path.c_str(), "wb");
        WriteMimeMsg(First, Out, "Next_Item:_(A3CB49KFSA19)/00", Dir().c_str(), nullptr, 0);
        fclose(Out);
        const std::vector<PartView> Parts = CarriedParts(First);

        mdat* Second = NewRecord();
        ASSERT_EQ(Parse(Path, Second), PARSE_OK);
        ExpectReadBack(Parts, CarriedParts(Second));
        if (SignedEntityPart(*First) >= 0) SignedOriginals.emplace_back(Written.size(), File.string());
        Written.push_back(Path);
        Carried.push_back(Parts);
        Names.push_back(File.filename().string());
    }

    if (!HaveOracle) return;
    bool Ok = false;
    const std::vector<OracleMessage> Read = RunOracle(Written, Ok);
    ASSERT_TRUE(Ok && Read.size() == Written.size());
    std::vector<std::string> Originals;
    for (const auto& Signed : SignedOriginals) Originals.push_back(Signed.second);
    const std::vector<OracleMessage> ReadOriginals = RunOracle(Originals, Ok);
    ASSERT_TRUE(Ok && ReadOriginals.size() == Originals.size());
    const auto Leaves = [](const OracleMessage& Message) {
        std::vector<std::string> Out;
        for (const OraclePart& Part : Message.Parts) Out.push_back(Part.ContentType + " " + Part.Sha256);
        return Out;
    };
    for (size_t I = 0, Signed = 0; I < Written.size(); ++I) {
        SCOPED_TRACE(Names[I]);
        if (Signed < SignedOriginals.size() && SignedOriginals[Signed].first == I) {
            EXPECT_EQ(Leaves(Read[I]), Leaves(ReadOriginals[Signed++]));
            continue;
        }
        ExpectInOracle(Carried[I], Read[I]);
    }
}

// Japanese subjects and names folded into several encoded words (a character
// split over two of them among them), and Chinese and Korean bodies under
// the labels mail gives them: read, written, and read back by Python with the
// same text.
TEST_F(MimeRoundTripTest, FoldedWordsAndMailCharsetLabelsKeepTheirText) {
    std::string Why;
    if (OracleScript(Why).empty()) FAIL() << Why;
    const std::string Meeting = "\xe4\xbc\x9a\xe8\xad\xb0\xe5\xae\xa4\xe3\x81\xae\xe4\xba\x88\xe7\xb4\x84"
                                "\xe3\x81\xab\xe3\x81\xa4\xe3\x81\x84\xe3\x81\xa6";
    const std::string Yamada = "\xe5\xb1\xb1\xe7\x94\xb0 \xe5\xa4\xaa\xe9\x83\x8e\xef\xbc\x88\xe5\x96\xb6"
                               "\xe6\xa5\xad\xe9\x83\xa8\xef\xbc\x89";
    const std::string Gbk = "\xe9\x95\x95 \xe5\x96\x86 \xe5\xa0\x83 \xe2\x80\x94 GBK \xe6\xb1\x89\xe5\xad\x97";
    const std::string Uhc = "\xeb\x98\xa0\xeb\xb0\xa9\xea\xb0\x81\xed\x95\x98 \xed\x96\x8f";
    const struct {
        const char* name;
        std::string headers, body;
        std::string subject, sender, text;
    } cases[] = {
        {"ISO-2022-JP",
         "Subject: =?iso-2022-jp?B?GyRCMnE1RDw8JE5NPUxzGyhC?=\r\n =?iso-2022-jp?B?GyRCJEskRCQkJEYbKEI=?=\r\n"
         "From: =?ISO-2022-JP?B?GyRCOzNFRBsoQiAbJEJCQE86GyhC?=\r\n =?ISO-2022-JP?B?GyRCIUoxRDZISXQhSxsoQg==?= "
         "<yamada@example.jp>\r\nContent-Type: text/plain; charset=iso-2022-jp\r\n",
         "\x1b$B2q5D<<$NM=Ls\x1b(B\r\n", Meeting, Yamada,
         "\xe4\xbc\x9a\xe8\xad\xb0\xe5\xae\xa4\xe3\x81\xae\xe4\xba\x88\xe7\xb4\x84"},
        {"Shift_JIS and UTF-8 split",
         "Subject: =?shift_jis?B?k/qWe4w=?=\r\n =?shift_jis?B?6oLMjI+WvA==?=\r\n"
         "From: =?utf-8?B?R3LDvMOfZSDigJMg8J8=?= =?utf-8?B?mIAgb2s=?= <g@example.com>\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n",
         "ok\r\n", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe4\xbb\xb6\xe5\x90\x8d",
         "Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x93 \xf0\x9f\x98\x80 ok", "ok"},
        {"gbk", "Subject: =?gbk?B?6Q==?= =?gbk?B?RiCGtCCI0iC6utfW?=\r\nFrom: a@example.cn\r\n"
         "Content-Type: text/plain; charset=gbk\r\n",
         "\xe9" "F \x86\xb4 \x88\xd2 \xa1\xaa GBK \xba\xba\xd7\xd6\r\n",
         "\xe9\x95\x95 \xe5\x96\x86 \xe5\xa0\x83 \xe6\xb1\x89\xe5\xad\x97", "", Gbk},
        {"GBK under gb2312", "Subject: =?gb2312?B?6UYghrQgiNI=?=\r\nFrom: a@example.cn\r\n"
         "Content-Type: text/plain; charset=\"GB2312\"\r\n",
         "\xe9" "F \x86\xb4 \x88\xd2 \xa1\xaa GBK \xba\xba\xd7\xd6\r\n",
         "\xe9\x95\x95 \xe5\x96\x86 \xe5\xa0\x83", "", Gbk},
        {"UHC under euc-kr", "Subject: =?euc-kr?B?jGO55rCix88gwWQ=?=\r\nFrom: a@example.kr\r\n"
         "Content-Type: text/plain; charset=euc-kr\r\n",
         "\x8c" "c\xb9\xe6\xb0\xa2\xc7\xcf \xc1\x64\r\n", Uhc, "", Uhc},
    };
    std::vector<std::string> Written;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string In = Dir() + "in.eml";
        WriteFile(In, c.headers + "\r\n" + c.body);
        mdat* Record = NewRecord();
        ASSERT_EQ(Parse(In, Record), PARSE_OK);
        EXPECT_EQ(std::string(Record->Subject), c.subject);
        if (!c.sender.empty()) {
            EXPECT_EQ(std::string(Record->SenderName), c.sender);
        }
        ASSERT_GE(Record->nparts, 2);
        EXPECT_EQ(ReadBackText(ReadFile(PartPath(Record, 1))), c.text);
        Written.push_back(Dir() + "written" + std::to_string(Written.size()) + ".eml");
        FILE* Out = fopen(Written.back().c_str(), "wb");
        WriteMimeMsg(Record, Out, "Next_Item:_(A3CB49KFSA19)/00", Dir().c_str(), nullptr, 0);
        ASSERT_EQ(fclose(Out), 0);
    }
    bool Ok = false;
    const std::vector<OracleMessage> Read = RunOracle(Written, Ok);
    ASSERT_TRUE(Ok && Read.size() == std::size(cases));
    for (size_t I = 0; I < Read.size(); ++I) {
        SCOPED_TRACE(cases[I].name);
        EXPECT_EQ(Read[I].Headers.Subject, cases[I].subject);
        if (!cases[I].sender.empty()) {
            EXPECT_NE(Read[I].Headers.From.find(cases[I].sender), std::string::npos) << Read[I].Headers.From;
        }
        const std::string Hash = Sha256Hex(cases[I].text + "\n");
        EXPECT_TRUE(std::any_of(Read[I].Parts.begin(), Read[I].Parts.end(),
                                [&](const OraclePart& Part) { return Part.Sha256 == Hash; }))
            << "Python reads another text";
    }
}

// What a message says beside its parts comes through a reading and a
// writing: where replies go, its Message-ID, an image the HTML links by
// Content-ID although it is marked as an attachment (as Python's
// add_related(..., filename=) writes it), and an attached message under its
// subject.
TEST_F(MimeRoundTripTest, ReplyToContentIdsAndAttachedMessagesComeThrough) {
    const std::string Source = Dir() + "source.eml";
    WriteFile(Source,
              "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\n"
              "Reply-To: \"Desk, Help\" <help@example.org>,\r\n other@example.org\r\n"
              "Subject: cid and forward\r\nMessage-ID: <m1@example.org>\r\nMIME-Version: 1.0\r\n"
              "Content-Type: multipart/mixed; boundary=\"o\"\r\n\r\n"
              "--o\r\nContent-Type: multipart/related; boundary=\"r\"\r\n\r\n"
              "--r\r\nContent-Type: text/html; charset=\"utf-8\"\r\n\r\n<p><img src=\"cid:img1@example.org\"></p>\r\n"
              "--r\r\nContent-Type: image/png\r\nContent-Disposition: attachment; filename=\"logo.png\"\r\n"
              "Content-ID: <img1@example.org>\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n--r--\r\n"
              "--o\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment\r\n\r\n"
              "From: c@example.org\r\nSubject: Forwarded plans\r\n\r\ninner\r\n--o--\r\n");
    mdat* Record = NewRecord();
    ASSERT_EQ(Parse(Source, Record), PARSE_OK);
    const std::string Path = Dir() + "written.eml";
    FILE* Out = fopen(Path.c_str(), "wb");
    ASSERT_NE(Out, nullptr);
    WriteMimeMsg(Record, Out, "Next_Item:_(A3CB49KFSA19)/00", Dir().c_str(), nullptr, 0);
    ASSERT_EQ(fclose(Out), 0);

    std::string Why;
    if (OracleScript(Why).empty()) FAIL() << Why;
    bool Ok = false;
    const std::vector<OracleMessage> Read = RunOracle({Path}, Ok);
    ASSERT_TRUE(Ok && Read.size() == 1u);
    const OracleMessage& Message = Read[0];
    EXPECT_EQ(Message.Headers.ReplyTo, "\"Desk, Help\" <help@example.org>, other@example.org");
    EXPECT_EQ(Message.Headers.MessageId, "<m1@example.org>");
    const auto Find = [&](auto Wanted) {
        return std::find_if(Message.Parts.begin(), Message.Parts.end(), Wanted);
    };
    const auto Image = Find([](const OraclePart& P) { return P.ContentId == "<img1@example.org>"; });
    ASSERT_NE(Image, Message.Parts.end()) << "the image lost its Content-ID";
    EXPECT_EQ(Image->ContentType, "image/png");
    EXPECT_EQ(Image->Size, 8);
    const auto Forwarded = Find([](const OraclePart& P) { return P.Filename == "Forwarded plans.eml"; });
    ASSERT_NE(Forwarded, Message.Parts.end()) << "the attached message lost its name";
    for (const OraclePart& Part : Message.Parts)
        EXPECT_TRUE(Part.Defects.empty()) << Part.Path << ": " << Part.Defects[0];
}

// What a sender marks as an attachment stays one though it has a Content-ID
// (as Apple Mail sends every attachment), its Content-ID kept; a text that
// stands beside the HTML body in multipart/mixed (a list footer) is kept
// where an alternative of the HTML is not; a Message-ID longer than the
// record holds goes on whole. Python reads the message twice written.
TEST_F(MimeRoundTripTest, MarkedAttachmentsFootersAndLongMessageIdsStay) {
    const std::string LongId = "<" + std::string(280, 'a') + ".list-id@lists.example.org>";
    const std::string Footer = "This is some plain text but is not the body.";
    const std::string Source = Dir() + "source.eml";
    WriteFile(Source,
              "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: footer\r\nMessage-ID: " + LongId +
                  "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"o\"\r\n\r\n"
                  "--o\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
                  "--a\r\nContent-Type: text/plain\r\n\r\nthe alternative\r\n"
                  "--a\r\nContent-Type: text/html\r\n\r\n<p>the body</p>\r\n--a--\r\n"
                  "--o\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
                  "Content-Disposition: attachment; filename=\"report.pdf\"\r\nContent-ID: <pdf1@example.org>\r\n"
                  "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n"
                  "--o\r\nContent-Type: image/png; name=\"photo.png\"\r\n"
                  "Content-Disposition: attachment; filename=\"photo.png\"\r\nContent-ID: <png1@example.org>\r\n"
                  "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n"
                  "--o\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + Footer + "\r\n--o--\r\n");
    std::string Why;
    if (OracleScript(Why).empty()) FAIL() << Why;
    std::string Path = Source;
    for (int Round = 1; Round <= 2; ++Round) {
        SCOPED_TRACE(Round);
        mdat* Record = NewRecord();
        ASSERT_EQ(Parse(Path, Record), PARSE_OK);
        // The record holds a cut that is still an id of the same domain.
        const std::string Cut = Record->MessageId;
        EXPECT_EQ(Cut.size(), sizeof Record->MessageId - 1);
        EXPECT_TRUE(Cut.starts_with("<aaaa") && Cut.ends_with("@lists.example.org>")) << Cut;
        Path = Dir() + "written" + std::to_string(Round) + ".eml";
        FILE* Out = fopen(Path.c_str(), "wb");
        ASSERT_NE(Out, nullptr);
        WriteMimeMsg(Record, Out, "Next_Item:_(A3CB49KFSA19)/00", Dir().c_str(), nullptr, 0);
        ASSERT_EQ(fclose(Out), 0);
        bool Ok = false;
        const std::vector<OracleMessage> Read = RunOracle({Path}, Ok);
        ASSERT_TRUE(Ok && Read.size() == 1u);
        const OracleMessage& Message = Read[0];
        EXPECT_EQ(Message.Headers.MessageId, LongId);
        for (const OraclePart& Part : Message.Parts)
            EXPECT_TRUE(Part.Defects.empty()) << Part.Path << ": " << Part.Defects[0];
        const auto Find = [&](auto Wanted) { return std::find_if(Message.Parts.begin(), Message.Parts.end(), Wanted); };
        for (const auto& [Name, Id] : {std::pair{"report.pdf", "<pdf1@example.org>"},
                                       std::pair{"photo.png", "<png1@example.org>"}}) {
            const auto Attached = Find([&](const OraclePart& P) { return P.Filename == Name; });
            ASSERT_NE(Attached, Message.Parts.end()) << Name;
            EXPECT_EQ(Attached->Disposition, "attachment") << Name;
            EXPECT_EQ(Attached->ContentId, Id) << Name;
        }
        EXPECT_NE(Find([&](const OraclePart& P) {
                      return P.ContentType == "text/plain" && P.Disposition == "inline" &&
                             (P.Sha256 == Sha256Hex(Footer) || P.Sha256 == Sha256Hex(Footer + "\r\n"));
                  }),
                  Message.Parts.end())
            << "the footer beside the HTML is lost";
        EXPECT_EQ(Find([](const OraclePart& P) { return P.ContentType == "multipart/related"; }), Message.Parts.end());
    }
}

// An attached message goes out as a message/rfc822 part that Python reads
// whole (its subject, text and attachment), even when it is a message this
// writer wrote, with the same boundaries, or holds 8-bit text in a line
// longer than 8bit allows; the reader takes its bytes back as they were.
TEST_F(MimeRoundTripTest, AttachedMessagesStayMessagesThatReadBackWhole) {
    mdat* Inner = NewRecord();
    com_strncpy(Inner->Subject, "Forwarded plans", 100);
    com_strncpy(Inner->SenderEmail, "c@example.org", 100);
    AddPart(Inner, PART_TEXT, "Message Text", "inner text\n");
    AddPart(Inner, PART_FILE, "plan.txt", "plan bytes");
    const std::string Own = Capture(
        [&](FILE* Out) { WriteMimeMsg(Inner, Out, "Next_Item:_(A3CB49KFSA19)/00", Dir().c_str(), nullptr, 0); });
    const std::string LongText = "caf\xC3\xA9 " + std::string(1200, 'x');
    const std::string EightBit = "From: d@example.org\r\nSubject: =?UTF-8?Q?Caf=C3=A9_notes?=\r\nMIME-Version: 1.0\r\n"
                                 "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
                                 LongText + "\r\n";
    const std::string Source = Dir() + "forwarding.eml";
    WriteFile(Source, "From: a@example.org\r\nTo: b@example.org\r\nSubject: two forwards\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"o\"\r\n\r\n"
                      "--o\r\nContent-Type: text/plain\r\n\r\nsee both\r\n"
                      "--o\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment\r\n\r\n" + Own +
                      "\r\n--o\r\nContent-Type: message/rfc822\r\nContent-Transfer-Encoding: 8bit\r\n"
                      "Content-Disposition: attachment\r\n\r\n" + EightBit + "\r\n--o--\r\n");
    const std::vector<PartView> Messages = {{PART_FILE, "Forwarded plans.eml", Own},
                                            {PART_FILE, "Caf\xC3\xA9 notes.eml", EightBit}};
    mdat* First = NewRecord();
    ASSERT_EQ(Parse(Source, First), PARSE_OK);
    ExpectReadBack(Messages, CarriedParts(First));
    const std::string Path = Dir() + "written.eml";
    FILE* Out = fopen(Path.c_str(), "wb");
    ASSERT_NE(Out, nullptr);
    WriteMimeMsg(First, Out, "Next_Item:_(A3CB49KFSA19)/00", Dir().c_str(), nullptr, 0);
    ASSERT_EQ(fclose(Out), 0);
    mdat* Second = NewRecord();
    ASSERT_EQ(Parse(Path, Second), PARSE_OK);
    ExpectReadBack(Messages, CarriedParts(Second));
    EXPECT_EQ(CarriedParts(Second).size(), CarriedParts(First).size());

    std::string Why;
    if (OracleScript(Why).empty()) FAIL() << Why;
    bool Ok = false;
    const std::vector<OracleMessage> Read = RunOracle({Path}, Ok);
    ASSERT_TRUE(Ok && Read.size() == 1u);
    const std::vector<OraclePart>& Parts = Read[0].Parts;
    for (const OraclePart& Part : Parts)
        EXPECT_TRUE(Part.Defects.empty()) << Part.Path << ": " << Part.Defects[0];
    const auto Find = [&](auto Wanted) { return std::find_if(Parts.begin(), Parts.end(), Wanted); };
    const struct {
        const char* name;
        const char* cte;
        const char* subject;
        std::vector<std::string> leaves;  // decoded bytes of its parts
    } cases[] = {
        {"Forwarded plans.eml", "7bit", "Forwarded plans", {"inner text\n", "plan bytes"}},
        {"Caf\xC3\xA9 notes.eml", "binary", "Caf\xC3\xA9 notes", {LongText + "\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto Attached = Find([&](const OraclePart& P) { return P.Filename == c.name; });
        ASSERT_NE(Attached, Parts.end());
        EXPECT_EQ(Attached->ContentType, "message/rfc822");
        EXPECT_EQ(Attached->Cte, c.cte);
        const std::string Inside = Attached->Path + ".1";
        const auto Message = Find([&](const OraclePart& P) { return P.Path == Inside; });
        ASSERT_NE(Message, Parts.end());
        EXPECT_EQ(Message->Subject, c.subject);
        for (const std::string& Leaf : c.leaves)
            EXPECT_NE(Find([&](const OraclePart& P) {
                          return P.Path.rfind(Inside, 0) == 0 && P.Sha256 == Sha256Hex(Leaf);
                      }),
                      Parts.end())
                << "Python misses " << Leaf.substr(0, 20);
    }
    EXPECT_NE(Find([](const OraclePart& P) { return P.Path == "1" && P.ContentType == "text/plain"; }), Parts.end())
        << "the outer message's text is its first part still";
}

}  // namespace
