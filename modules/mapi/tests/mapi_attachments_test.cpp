// Attachments of a read item: OLE objects, MIME attachments, renamed and
// converted ones, embedded messages kept as .msg files, and the cap on their
// number.
#include "mapi_attachments.h"
#include "mapi_loop_fixture.h"

#include <ole/ole.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mapi_testing::Calls;
using mapi_testing::MapiReadLoopTest;
using MapiAttachmentsTest = MapiReadLoopTest;

// The bytes of a compound file holding one stream.
std::string CompoundFile(const std::string& dir, const std::string& stream, const std::string& content) {
    const std::string path = dir + "object.cfb";
    ole::Ref<ole::IStorage> storage;
    EXPECT_EQ(ole::StgCreateDocfile(path.c_str(), ole::STGM_CREATE | ole::STGM_READWRITE, &storage.p), ole::S_OK);
    {
        ole::Ref<ole::IStream> out;
        EXPECT_EQ(storage->CreateStream(stream, ole::STGM_READWRITE, &out.p), ole::S_OK);
        ole::ULONG written = 0;
        out->Write(content.data(), static_cast<ole::ULONG>(content.size()), &written);
    }
    EXPECT_EQ(storage->Commit(ole::STGC_DEFAULT), ole::S_OK);
    return mapi_testing::ReadWhole(path);
}

std::string Attachment(const std::string& props) { return R"({"props": {)" + props + "}}"; }

TEST_F(MapiAttachmentsTest, OleObjectsBecomeTheirContents) {
    const std::string picture = CompoundFile(machine_->Dir(), "\x03" "ONTENTS", "BMpicture");
    const std::string empty = CompoundFile(machine_->Dir(), "Other", "x");
    const std::string item = R"({"props": {"0x001A001E": "IPM.Note"}, "attachments": [)" +
                             Attachment(R"("0x37050003": 6, "0x3707001F": "pic", "0x37010102": ")" + mapi_testing::HexBytes(picture) + "\"") +
                             "," +
                             Attachment(R"("0x37050003": 6, "0x3707001F": "odd", "0x37010102": ")" + mapi_testing::HexBytes(empty) + "\"") +
                             "]}";
    Open(item);
    Convert();
    ASSERT_EQ(Calls().parts.size(), 3u);
    EXPECT_EQ(Calls().parts[1], "pic.bmp|0|BMpicture");
    // Without contents the object keeps its own bytes.
    EXPECT_EQ(Calls().parts[2].rfind("odd|0|\xD0\xCF\x11\xE0", 0), 0u);

    // A store without the docfile stream gives the storage's CONTENTS.
    TearDown();
    SetUp();
    const std::string contents = CompoundFile(machine_->Dir(), "CONTENTS", "BMdirect");
    Open(R"({"props": {"0x001A001E": "IPM.Note"}, "attachments": [)" +
         Attachment(R"("0x37050003": 6, "0x3707001F": "direct", "0x37010102": ")" + mapi_testing::HexBytes(contents) + "\"") + "]}");
    mapi::Faults().refuseStreamDocfile = true;
    Convert();
    ASSERT_EQ(Calls().parts.size(), 2u);
    EXPECT_EQ(Calls().parts[1], "direct|0|BMdirect");
}

TEST_F(MapiAttachmentsTest, NamesAndConversions) {
    const std::string eml = "From: Inner <inner@example.com>\r\nSubject: inner\r\nContent-Type: text/plain\r\n\r\nhello\r\n";
    const std::string item =
        R"({"props": {"0x001A001E": "IPM.Note", "0x0037001F": "outer"}, "attachments": [)" +
        Attachment(R"("0x37050003": 1, "0x3707001F": "Untitled Attachment", "0x37010102": ")" + mapi_testing::HexBytes("BMx") + "\"") + "," +
        Attachment(R"("0x37050003": 1, "0x3707001F": "untitled attachment", "0x37010102": ")" + mapi_testing::HexBytes("JFIF") + "\"") + "," +
        Attachment(R"("0x37050003": 1, "0x3707001F": "message.rtf", "0x37010102": ")" + mapi_testing::HexBytes("{\\rtf1 Hi}") + "\"") + "," +
        Attachment(R"("0x37050003": 1, "0x370E001E": "multipart/mixed", "0x37010102": ")" + mapi_testing::HexBytes("not mime") + "\"") + "," +
        Attachment(R"("0x37050003": 1, "0x370E001E": "multipart/mixed", "0x37010102": ")" + mapi_testing::HexBytes(eml) + "\"") + "]}";
    Open(item);
    Convert();
    ASSERT_GE(Calls().parts.size(), 6u) << testing::PrintToString(Calls().parts);
    EXPECT_EQ(Calls().parts[1], "Untitled Attachment.bmp|0|BMx");
    EXPECT_EQ(Calls().parts[2], "untitled attachment.jpg|0|JFIF");
    EXPECT_EQ(Calls().parts[3].rfind("Message Text|9|", 0), 0u) << Calls().parts[3];
    EXPECT_EQ(Calls().charsets[3], "utf-8") << "the converted HTML is UTF-8";
    EXPECT_EQ(Calls().parts[4], "message.eml|0|not mime");
    // The MIME attachment was parsed into the item: its headers and text.
    EXPECT_EQ(Calls().subjects, std::vector<std::string>{"inner"});
    bool text = false;
    for (size_t i = 5; i < Calls().parts.size(); ++i) text = text || Calls().parts[i].find("hello") != std::string::npos;
    EXPECT_TRUE(text);
}

// A PST another program wrote (a sent item: no transport headers) holds
// names and addresses in Unicode properties: they arrive as stored, a name
// longer than a part holds cut between characters with its extension kept.
TEST_F(MapiAttachmentsTest, LongNamesAndInternationalAddressesArriveAsStored) {
    std::string kanji100;
    for (int i = 0; i < 100; ++i) kanji100 += "\xE6\xBC\xA2";
    const std::string whole = kanji100 + " \xF0\x9F\x98\x80.txt";
    const std::string tooLong = kanji100 + kanji100 + ".pdf";
    const std::string item =
        R"({"props": {"0x001A001E": "IPM.Note", "0x0037001F": "sent", "0x0C1A001F": "\u5c71\u7530",
            "0x0C1F001F": "\u5c71\u7530@\u4f8b\u3048.jp", "0x0C1E001E": "SMTP"},
            "recipients": [{"0x3001001F": "J\u00f6rg", "0x0C150003": 1, "0x3002001E": "SMTP",
                            "0x3003001F": "j\u00f6rg@m\u00fcller.de"},
                           {"0x3001001F": "\u0394\u03bf\u03ba\u03b9\u03bc\u03ae", "0x0C150003": 2,
                            "0x3002001E": "SMTP", "0x39FE001F": "\u03b4\u03bf\u03ba\u03b9\u03bc\u03ae@\u03c0\u03b1\u03c1\u03ac\u03b4\u03b5\u03b9\u03b3\u03bc\u03b1.\u03b5\u03bb"}],
            "attachments": [)" +
        Attachment(R"("0x37050003": 1, "0x3707001F": ")" + whole + R"(", "0x37010102": "41")") + "," +
        Attachment(R"("0x37050003": 1, "0x3707001F": ")" + tooLong + R"(", "0x37010102": "42")") + "]}";
    Open(item);
    Convert();
    EXPECT_EQ(Calls().sender, "\xE5\xB1\xB1\xE7\x94\xB0 <\xE5\xB1\xB1\xE7\x94\xB0@\xE4\xBE\x8B\xE3\x81\x88.jp>");
    EXPECT_EQ(Calls().recips,
              (std::vector<std::string>{std::to_string(RECIP_TO) + "|J\xC3\xB6rg|j\xC3\xB6rg@m\xC3\xBCller.de",
                                        std::to_string(RECIP_CC) + "|\xCE\x94\xCE\xBF\xCE\xBA\xCE\xB9\xCE\xBC\xCE\xAE|"
                                        "\xCE\xB4\xCE\xBF\xCE\xBA\xCE\xB9\xCE\xBC\xCE\xAE@\xCF\x80\xCE\xB1\xCF\x81"
                                        "\xCE\xAC\xCE\xB4\xCE\xB5\xCE\xB9\xCE\xB3\xCE\xBC\xCE\xB1.\xCE\xB5\xCE\xBB"}));
    ASSERT_EQ(Calls().parts.size(), 3u) << testing::PrintToString(Calls().parts);
    EXPECT_EQ(Calls().parts[1], whole + "|0|A");
    const std::string cut = Calls().parts[2].substr(0, Calls().parts[2].find('|'));
    EXPECT_EQ(cut, (kanji100 + kanji100).substr(0, cut.size() - 4) + ".pdf");
    EXPECT_EQ((cut.size() - 4) % 3, 0u) << "cut between characters";
    EXPECT_GT(cut.size(), 480u);
}

TEST_F(MapiAttachmentsTest, EmbeddedMessagesAsFilesAndTheCap) {
    std::string item = R"({"props": {"0x001A001E": "IPM.Note"}, "attachments": [
        {"props": {"0x37050003": 5, "0x3001001F": "Inner"}, "embedded": {"props": {"0x0037001F": "inner"}}})";
    for (int i = 0; i < 600; ++i)
        item += "," + Attachment(R"("0x37050003": 1, "0x3707001F": "f.txt", "0x37010102": "61")");
    item += "]}";
    Open(item, "/D106^");
    Convert();
    ASSERT_EQ(Calls().parts.size(), 1u + 495u);
    EXPECT_EQ(Calls().parts[1].rfind("Outlook Message.msg|0|\xD0\xCF\x11\xE0", 0), 0u);
    EXPECT_EQ(Calls().parts[2], "f.txt|0|a");
    EXPECT_EQ(Calls().parts[3], "f2.txt|0|a");
}

}  // namespace

namespace {

// The first message of the folder "F", opened as the calendar reader opens
// its items.
mapi::IMessage* FirstMessage() {
    FolderTable& table = Session().folders;
    for (const FolderRecord& r : table.records) {
        if (r.name != "F") continue;
        mapi::IMsgStore* store = table.slots[r.store];
        mapi::ULONG type = 0;
        mapi::IUnknown* raw = nullptr;
        if (store->OpenEntry(static_cast<mapi::ULONG>(r.entryId.size()), r.entryId.data(), nullptr,
                             mapi::MAPI_BEST_ACCESS, &type, &raw) != mapi::S_OK)
            return nullptr;
        auto* folder = static_cast<mapi::IMAPIFolder*>(raw);
        mapi::IMAPITable* contents = nullptr;
        folder->GetContentsTable(0, &contents);
        mapi::ULONG tags[] = {mapi::PR_ENTRYID};
        mapi::SPropTagArray columns{1, tags};
        mapi::SRowSet* rows = nullptr;
        mapi::HrQueryAllRows(contents, &columns, nullptr, nullptr, 0, &rows);
        mapi::IUnknown* message = nullptr;
        if (rows && rows->cRows) {
            const mapi::SBinary& id = rows->aRow[0].lpProps[0].Value.bin;
            store->OpenEntry(id.cb, id.lpb, nullptr, mapi::MAPI_BEST_ACCESS, &type, &message);
        }
        mapi::FreeProws(rows);
        mapi::UlRelease(contents);
        mapi::UlRelease(folder);
        return static_cast<mapi::IMessage*>(message);
    }
    return nullptr;
}

TEST_F(MapiAttachmentsTest, HiddenExceptionsKeepOnlyTheirReplaceTimes) {
    Open(R"({"props": {"0x001A001E": "IPM.Appointment"}, "attachments": [
        {"props": {"0x37050003": 1, "0x3707001F": "shown.txt", "0x37010102": "61"}},
        {"props": {"0x37050003": 1, "0x3707001F": "exception", "0x37010102": "62", "0x7FFE000B": true,
                   "0x7FF90040": "2024-03-05T14:00:00Z"}},
        {"props": {"0x37050003": 1, "0x3707001F": "inline.png", "0x37010102": "63", "0x7FFE000B": true,
                   "0x3712001F": "cid1"}}]})");
    mdat record{};
    mapi::IMessage* message = FirstMessage();
    ASSERT_NE(message, nullptr);
    ReadAttachments(&record, message, work_.c_str(), false, true);
    ASSERT_EQ(record.nparts, 2);
    EXPECT_STREQ(record.PartList[0]->PartName, "shown.txt");
    EXPECT_STREQ(record.PartList[1]->PartName, "inline.png");
    ASSERT_EQ(HiddenExceptionTimes().size(), 1u);
    EXPECT_NE(HiddenExceptionTimes()[0].dwHighDateTime, 0u);

    ReadAttachments(&record, message, work_.c_str(), false, false);  // a hidden one is read like any other
    EXPECT_EQ(record.nparts, 5);
    EXPECT_TRUE(HiddenExceptionTimes().empty());
    mapi::UlRelease(message);
    com_Deallocate(&record, work_.c_str());
}

}  // namespace
