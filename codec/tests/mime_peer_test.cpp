// Python's email package reads the messages the MIME writer writes: the same
// parts, names and bytes, and no defects.
#include "codec_fixture.h"
#include "mime_writer.h"
#include "oracle_dump.h"
#include "rfc822_reader.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Concatenates Count copies of Text, so a Count of zero or less gives an empty string. It builds
// names long enough that their encoded words run past one header line.
std::string Repeated(const std::string& Text, int Count) {
    std::string Out;
    for (int I = 0; I < Count; ++I) Out += Text;
    return Out;
}

// Each test builds a record, writes it with the MIME writer, has Python's email package parse the
// file through RunOracle, and compares headers, names, hashes and defects.
class MimePeerTest : public CodecFixture {
protected:
    void SetUp() override {
        CodecFixture::SetUp();
        std::string Why;
        // Every test here needs Python, so a missing oracle script fails the test in SetUp with
        // the reason OracleScript gives, rather than letting it pass untested.
        if (OracleScript(Why).empty()) FAIL() << Why;
    }

    // Returns the single message Python read from the written file. If Python returns none, an
    // empty OracleMessage comes back, so later lookups fail as expectations instead of indexing an
    // empty vector.
    OracleMessage WriteAndRead(mdat* Record) {
        const std::string Path = Dir() + "out.eml";
        FILE* Out = fopen(Path.c_str(), "wb");
        // The output always goes to out.eml in the fixture directory. A second call overwrites it,
        // and the first test reopens this same path for the codec's own reader.
        WriteMimeMsg(Record, Out, "Next_Item:_(A3CB49KFSA19)/00", Dir().c_str(), nullptr, 0);
        fclose(Out);
        bool Ok = false;
        std::vector<OracleMessage> Messages = RunOracle({Path}, Ok);
        EXPECT_TRUE(Ok);
        EXPECT_EQ(Messages.size(), 1u);
        return Messages.empty() ? OracleMessage{} : Messages[0];
    }

    static void ExpectNoDefects(const OracleMessage& Message) {
        // A defect in any part of the tree fails the test, not only one at the top level, and Path
        // names the part in the failure output.
        for (const OraclePart& Part : Message.Parts)
            EXPECT_TRUE(Part.Defects.empty()) << Part.Path << ": " << Part.Defects[0];
    }

    // Returns the first part whose filename equals Name byte for byte, or nullptr when there is
    // none.
    static const OraclePart* Named(const OracleMessage& Message, const std::string& Name) {
        for (const OraclePart& Part : Message.Parts)
            if (Part.Filename == Name) return &Part;
        return nullptr;
    }
};

TEST_F(MimePeerTest, NamesAndBytesComeBackAsWritten) {
    mdat* Record = NewRecord();
    // The display name holds a comma and quotes, so the writer must quote or encode it for From to
    // stay a single mailbox.
    com_strncpy(Record->SenderName, "M\xc3\xbcller, J\xc3\xbcrgen \"J\"", 200);
    com_strncpy(Record->SenderEmail, "j@example.com", 100);
    com_strncpy(Record->Subject, "Gr\xc3\xbc\xc3\x9f" "e <aus> \"K\xc3\xb6ln\"\r\nX: y", 200);
    Record->CodePage = 65001;
    AddRecip(Record, RECIP_TO, "O'Brien, Pat", "pat@example.com");
    AddRecip(Record, RECIP_CC, "\xe5\xbc\xa0\xe4\xbc\x9f", "zhang@example.com");
    AddPart(Record, PART_HTML, "Message.html", "<p>Gr\xc3\xbc\xc3\x9f" "e <img src=cid:logo></p>\n" + std::string(3000, 'x'));
    AddPart(Record, PART_FILE, "Logo.GIF", std::string("GIF89a\0\1\2", 9), "logo");

    struct Attachment { std::string Name, Bytes; };
    std::vector<Attachment> Attachments = {
        {"r\xc3\xa9sum\xc3\xa9 (final).doc", std::string(1000, '\xee')},
        {"quote\"and\\slash.txt", "text"},
        {"\xe6\x8a\xa5\xe5\x91\x8a\xe6\x9b\xb8\xe9\x9d\xa2\xe3\x81\xae\xe3\x81\x8a\xe7\x9f\xa5\xe3\x82\x89\xe3\x81\x9b"
         "\xe3\x81\xa8\xe9\x95\xb7\xe3\x81\x84\xe5\x90\x8d\xe5\x89\x8d.pdf", std::string(77, '\x01')},
        {"tiny.bin", "A"},
        {"Plan \"final\" v2.docx", "plan"},
        {"Report 2024/06: draft.txt", "report"},
        // Names whose encoded words fill more than a line and more than a
        // part's name field.
        {Repeated("\xE6\xBC\xA2", 150) + ".pdf", "kanji"},
        {Repeated("\xF0\x9F\x98\x80", 100) + " \xC3\xA9t\xC3\xA9.txt", "emoji"},
    };
    // Every attachment is checked three ways afterwards: by exact filename, by the SHA-256 of its
    // bytes in Python's reading, and by name in the codec's reader.
    for (const Attachment& File : Attachments) AddPart(Record, PART_FILE, File.Name.c_str(), File.Bytes);

    const OracleMessage Message = WriteAndRead(Record);
    ExpectNoDefects(Message);
    EXPECT_EQ(Message.Headers.Subject, "Gr\xc3\xbc\xc3\x9f" "e <aus> \"K\xc3\xb6ln\"  X: y");
    EXPECT_NE(Message.Headers.From.find("M\xc3\xbcller, J\xc3\xbcrgen"), std::string::npos) << Message.Headers.From;
    EXPECT_NE(Message.Headers.From.find("<j@example.com>"), std::string::npos) << Message.Headers.From;
    for (const Attachment& File : Attachments) {
        const OraclePart* Part = Named(Message, File.Name);
        ASSERT_NE(Part, nullptr) << File.Name;
        EXPECT_EQ(Part->Sha256, Sha256Hex(File.Bytes)) << File.Name;
    }
    // The codec's own reader takes the names back whole too.
    mdat* Back = NewRecord();
    Back->Gen = 1;
    FILE* In = fopen((Dir() + "out.eml").c_str(), "rb");
    ASSERT_NE(In, nullptr);
    // This parses out.eml, which WriteAndRead left in place, into a fresh record.
    EXPECT_EQ(Parse_RFC822_Msg(In, Back, Dir().c_str(), "", 1), PARSE_OK);
    fclose(In);
    for (const Attachment& File : Attachments) {
        bool Found = false;
        for (int I = 0; I < Back->nparts; ++I) Found = Found || File.Name == Back->PartList[I]->PartName;
        EXPECT_TRUE(Found) << File.Name;
    }
    const OraclePart* Logo = Named(Message, "Logo.GIF");
    ASSERT_NE(Logo, nullptr);
    EXPECT_EQ(Logo->ContentType, "image/gif");
    EXPECT_EQ(Logo->Size, 9);
}

// Every recipient is read, whatever the order of their types, and a long
// subject comes back without a blank before it.
TEST_F(MimePeerTest, EveryRecipientAndTheWholeSubjectAreRead) {
    mdat* Record = NewRecord();
    com_strncpy(Record->SenderEmail, "a@example.com", 100);
    // The 200 x's form one word longer than a header line, so folding can only happen at the
    // space, and Python must return the subject with no blank added.
    const std::string Subject = std::string(200, 'x') + " and a second word";
    com_strncpy(Record->Subject, Subject.c_str(), 300);
    // The six-type cycle repeats three times over 18 recipients, giving 9 To, 6 Cc and 3 Bcc, with
    // the types interleaved rather than grouped.
    const int kTypes[] = {RECIP_TO, RECIP_CC, RECIP_TO, RECIP_BCC, RECIP_TO, RECIP_CC};
    std::map<int, size_t> Wanted;
    for (int I = 0; I < 18; ++I) {
        const int Type = kTypes[I % 6];
        const std::string Number = std::to_string(I);
        AddRecip(Record, Type, ("Person, " + Number).c_str(), ("p" + Number + "@example.com").c_str());
        ++Wanted[Type];
    }
    AddPart(Record, PART_TEXT, "Message Text", "body");
    const OracleMessage Message = WriteAndRead(Record);
    ExpectNoDefects(Message);
    EXPECT_EQ(Message.Headers.Subject, Subject);
    // Counts addresses by '@'. The display names are "Person, N" with no '@', so each '@' is one
    // recipient, whereas counting commas would also count the commas inside the names.
    const auto Addresses = [](const std::string& Header) {
        size_t N = 0;
        for (const char C : Header) N += C == '@';
        return N;
    };
    EXPECT_EQ(Addresses(Message.Headers.To), Wanted[RECIP_TO]) << Message.Headers.To;
    EXPECT_EQ(Addresses(Message.Headers.Cc), Wanted[RECIP_CC]) << Message.Headers.Cc;
    EXPECT_EQ(Addresses(Message.Headers.Bcc), Wanted[RECIP_BCC]) << Message.Headers.Bcc;

    // A long subject of encoded words folds between them.
    std::string Umlauts;
    for (int I = 0; I < 12; ++I) Umlauts += "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln ";
    Umlauts.pop_back();
    com_strncpy(Record->Subject, Umlauts.c_str(), 300);
    // The same record is written again, so its 18 recipients and body go out a second time with
    // only the subject changed.
    Record->CodePage = 65001;
    EXPECT_EQ(WriteAndRead(Record).Headers.Subject, Umlauts);
}

TEST_F(MimePeerTest, NestedMessagesKeepTheirParts) {
    mdat* Record = NewRecord();
    com_strncpy(Record->SenderEmail, "a@example.com", 100);
    AddPart(Record, PART_TEXT, "Message Text", "outer\nFrom the top\n");
    AddPart(Record, PART_MESSAGE, "fwd.eml", "");
    // The second argument matches the index of the PART_MESSAGE part just added: 1 here, 2 for
    // deeper.eml in Inner.
    mdat* Inner = com_AllocSubMsg(Record, 1);
    ASSERT_NE(Inner, nullptr);
    com_strncpy(Inner->Subject, "Inner", 100);
    AddPart(Inner, PART_TEXT, "Message Text", "inner");
    AddPart(Inner, PART_FILE, "inner.dat", "0123456789");
    AddPart(Inner, PART_MESSAGE, "deeper.eml", "");
    mdat* Deeper = com_AllocSubMsg(Inner, 2);
    ASSERT_NE(Deeper, nullptr);
    AddPart(Deeper, PART_FILE, "deep.dat", "deep bytes");

    const OracleMessage Message = WriteAndRead(Record);
    ExpectNoDefects(Message);
    int Rfc822 = 0;
    for (const OraclePart& Part : Message.Parts) Rfc822 += Part.ContentType == "message/rfc822";
    // Both fwd.eml and deeper.eml must appear as message/rfc822, and deep.dat's hash shows that
    // bytes two levels down pass through unchanged.
    EXPECT_EQ(Rfc822, 2);
    ASSERT_NE(Named(Message, "inner.dat"), nullptr);
    ASSERT_NE(Named(Message, "deep.dat"), nullptr);
    EXPECT_EQ(Named(Message, "deep.dat")->Sha256, Sha256Hex("deep bytes"));
}

TEST_F(MimePeerTest, MessagesWithoutBodiesStayValid) {
    mdat* Empty = NewRecord();
    com_strncpy(Empty->SenderEmail, "a@example.com", 100);
    // A record with a sender and no parts at all must still give Python a defect-free message.
    ExpectNoDefects(WriteAndRead(Empty));

    // This record has no sender and no text body, and the attached message is a sub-record with no
    // parts of its own.
    mdat* OnlyAttachment = NewRecord();
    AddPart(OnlyAttachment, PART_FILE, "data.bin", "1234");
    AddPart(OnlyAttachment, PART_MESSAGE, "empty.eml", "");
    ASSERT_NE(com_AllocSubMsg(OnlyAttachment, 1), nullptr);
    const OracleMessage Message = WriteAndRead(OnlyAttachment);
    ExpectNoDefects(Message);
    ASSERT_NE(Named(Message, "data.bin"), nullptr);
}

}  // namespace
