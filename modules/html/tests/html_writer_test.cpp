// velhtml through its entry points, as velcore drives a target.
#include "archive_test_files.h"
#include "module.h"
#include "record_builder.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class HtmlWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = FreshTestDir("velhtml");
        out_ = TestSubDir(root_, "out");
        work_ = TestSubDir(root_, "work");
        com_SetGlobal(GLOBAL_WORKDIR, 0, work_.c_str());
    }
    void TearDown() override {
        com_UpdateParams("");
        if (!HasFailure()) fs::remove_all(root_);
    }

    int LogonWith(const char* switches, const char* misc = "") {
        com_UpdateParams(switches);
        std::vector<char> db(LOGON_DATABASE_CAP);
        std::snprintf(db.data(), db.size(), "%s", out_.c_str());
        char info[LOGON_INFO_CAP];
        return Logon("", "", db.data(), misc, "", "", "", "", "", "", info, 0, 1, 0, ADRTYPE_MAIL,
                     "HTML", nullptr);
    }

    RecordPtr Message(const std::string& subject, const std::string& body = "body") {
        RecordPtr r = NewRecord(work_);
        SetText(r->GroupFolder, sizeof r->GroupFolder, "root");
        SetText(r->Subject, sizeof r->Subject, subject);
        SetText(r->SenderName, sizeof r->SenderName, "Ann");
        SetText(r->SenderEmail, sizeof r->SenderEmail, "ann@example.com");
        r->MsgDate = {0xD53E8000, 0x01D5C48E};  // 2020-01-06
        AddRecip(r.get(), RECIP_TO, "Bob", "bob@example.com");
        AddPart(r.get(), work_, PART_TEXT, "Message Text", body);
        return r;
    }

    void WriteFolder(const std::string& folder, std::vector<RecordPtr>& records) {
        ASSERT_EQ(InitWrite(records.empty() ? Message("x").get() : records[0].get(), folder.c_str(),
                            0, 0),
                  INITWRITE_READY);
        for (RecordPtr& r : records) {
            const int answer = WriteMsg(r.get(), "", work_.c_str(), 0);
            EXPECT_TRUE(answer == WRITE_OK || answer == WRITE_TAKEN) << answer;
        }
        EXPECT_EQ(CloseWrite(0), CLOSE_OK);
    }

    std::string Read(const fs::path& p) { return ReadWholeFile(p); }

    // Every file below the test's root, relative to it.
    std::set<std::string> Files() {
        std::set<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(root_))
            if (e.is_regular_file()) files.insert(fs::relative(e.path(), root_).string());
        return files;
    }

    fs::path root_;
    std::string out_, work_;
};

TEST_F(HtmlWriterTest, LogonAnswers) {
    const std::string book = (root_ / "out/book.txt").string();
    const struct {
        std::string database;
        int param, reader, adrType, expected;
    } cases[] = {
        {out_, 0, 0, ADRTYPE_MAIL, LOGON_NOT_DONE},
        {out_, 1, 1, ADRTYPE_MAIL, LOGON_SYSTEM_FAILURE},  // never a mail source
        {(root_ / "missing/dir").string(), 1, 0, ADRTYPE_MAIL, LOGON_BAD_DATABASE},
        {out_, 1, 0, ADRTYPE_MAIL, LOGON_OK},
        {book, 1, 1, 1, LOGON_BAD_DATABASE},  // an address source must exist
        {book, 1, 0, 1, LOGON_OK},
    };
    for (const auto& c : cases) {
        std::vector<char> db(LOGON_DATABASE_CAP);
        std::snprintf(db.data(), db.size(), "%s", c.database.c_str());
        char info[LOGON_INFO_CAP];
        EXPECT_EQ(Logon("", "", db.data(), "", "", "", "", "", "", "", info, 0, c.param, c.reader,
                        c.adrType, "HTML", nullptr),
                  c.expected)
            << c.database << " param " << c.param << " reader " << c.reader;
    }
    // The address-book target gets an empty file.
    EXPECT_EQ(InitConvertAddr(work_.c_str()), 0);
    EXPECT_EQ(WriteAddr(Message("contact").get(), "", work_.c_str()), 0);
    EXPECT_EQ(CloseConvertAddr(), 0);
    EXPECT_TRUE(fs::exists(book));
    EXPECT_EQ(fs::file_size(book), 0u);
}

TEST_F(HtmlWriterTest, ScriptsInItemsShowAsText) {
    ASSERT_EQ(LogonWith(""), LOGON_OK);
    std::vector<RecordPtr> records;
    records.push_back(Message("<script>alert(1)</script>",
                              "<script>alert(2)</script>\nKX From: fake<BR>\nSubject: s<BR>\n"
                              "Date: d<BR>\nTo: t<BR>\n"));
    SetText(records[0]->SenderName, sizeof records[0]->SenderName, "Eve <script>");
    AddRecip(records[0].get(), RECIP_ORGANIZER, "Organizer", "org@example.com");
    AddPart(records[0].get(), work_, PART_FILE, "<img src=x onerror=alert(3)>.txt", "data");
    WriteFolder("Inbox", records);

    const std::string page = Read(root_ / "out/Inbox0.htm");
    std::string lower = page;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    EXPECT_EQ(lower.find("<script"), std::string::npos) << page;
    EXPECT_EQ(lower.find("<img"), std::string::npos) << page;
    EXPECT_NE(page.find("Subject: &lt;script&gt;alert(1)&lt;/script&gt;<BR>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(2)&lt;/script&gt;\n&#75;X From: fake&lt;BR&gt;"),
              std::string::npos);
    // One message, one index entry: the body's look-alike head is not one.
    EXPECT_EQ(std::regex_search(page, std::regex("#MSG1")), false);
    EXPECT_NE(page.find("(from: &quot;Eve (script)&quot; (ann@example.com))"), std::string::npos);
    EXPECT_EQ(page.find("Organizer"), std::string::npos);
    EXPECT_NE(page.find("File item: <A HREF=\"file:HTML%20Attachments/"), std::string::npos);
    EXPECT_EQ(Files().count("out/HTML Attachments/_img src=x onerror=alert(3)_.txt"), 1u)
        << ::testing::PrintToString(Files());
}

TEST_F(HtmlWriterTest, AnHtmlBodyIsShownInsteadOfTheText) {
    ASSERT_EQ(LogonWith(""), LOGON_OK);
    std::vector<RecordPtr> records;
    records.push_back(Message("both", "plain text"));
    AddPart(records[0].get(), work_, PART_HTML, "body.htm", "<p>rich</p>");
    records.push_back(Message("text only", "only text"));
    WriteFolder("Inbox", records);
    const std::string page = Read(root_ / "out/Inbox0.htm");
    EXPECT_NE(page.find("<P ID=CONTENT>\n<p>rich</p>\n"), std::string::npos);
    EXPECT_EQ(page.find("plain text"), std::string::npos);
    EXPECT_NE(page.find("<P ID=CONTENT>\n<PRE>\nonly text\n</PRE>\n"), std::string::npos);
}

// Pages are UTF-8: a body is read in its part's charset, else the one its
// META line declares, else UTF-8 when it is valid UTF-8, else the message's
// code page when its bytes decode in it (ISO-8859-1 read as windows-1252, as
// browsers do), unless a byte-order mark says UTF-8; names the record
// conversion leaves out too.
TEST_F(HtmlWriterTest, BodiesAndNamesInOtherCharsetsShowInUtf8) {
    ASSERT_EQ(LogonWith(""), LOGON_OK);
    const struct {
        int type;
        const char* label;
        int codePage;
        const char* body;
        const char* shown;
    } cases[] = {
        {PART_HTML, "windows-1252", 0, "<p>caf\xE9 na\xEFve \x93q\x94</p>",
         "caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x9Cq\xE2\x80\x9D"},
        {PART_HTML, "ISO-8859-1", 0, "<p>Gr\xFC\xDF \x96 dash</p>", "Gr\xC3\xBC\xC3\x9F \xE2\x80\x93 dash"},
        {PART_HTML, "us-ascii", 0, "<p>ascii\x92s</p>", "ascii\xE2\x80\x99s"},
        {PART_HTML, "windows-1251", 1252, "<p>\xCF\xF0\xE8\xE2\xE5\xF2</p>",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {PART_HTML, "", 1252,
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
         "</head><body><p>\xE4\xE0 meta</p>",
         "\xD0\xB4\xD0\xB0 meta"},
        {PART_HTML, "", 1252, "<meta charset=koi8-r><p>\xC4\xC1 koi8</p>", "\xD0\xB4\xD0\xB0 koi8"},
        // GBK under gb2312's label and UHC under euc-kr's, as mail labels them.
        {PART_HTML, "gb2312", 0, "<p>\xE9" "F \x86\xB4 \xBA\xBA gbk</p>", "\xE9\x95\x95 \xE5\x96\x86 \xE6\xB1\x89 gbk"},
        {PART_HTML, "", 1252, "<meta charset=euc-kr><p>\x8C" "c\xB9\xE6 uhc</p>", "\xEB\x98\xA0\xEB\xB0\xA9 uhc"},
        {PART_HTML, "windows-1252", 0, "\xEF\xBB\xBF<p>bom \xC3\xA9</p>", "bom \xC3\xA9"},
        {PART_HTML, "", 1252, "<p>\x80 5</p>", "\xE2\x82\xAC 5"},
        {PART_HTML, "", 0, "<p>\xC3\xA9t\xC3\xA9 utf-8</p>", "\xC3\xA9t\xC3\xA9 utf-8"},
        {PART_HTML, "", 0, "<p>unlabelled \xE9</p>", "unlabelled \xC3\xA9"},
        {PART_TEXT, "windows-1251", 0, "\xCF\xF0\xE8\xE2\xE5\xF2 text", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 text"},
        {PART_TEXT, "", 1250, "\x8A\xE8 text", "\xC5\xA0\xC4\x8D text"},
        {PART_TEXT, "", 1251, "\xD0\x9F\xD1\x80\xD0\xB8 utf-8 text", "\xD0\x9F\xD1\x80\xD0\xB8 utf-8 text"},
        {PART_TEXT, "UTF-8", 1252, "caf\xC3\xA9 text", "caf\xC3\xA9 text"},
    };
    std::vector<RecordPtr> records;
    for (const auto& c : cases) {
        RecordPtr r = Message("case", "");
        r->CodePage = c.codePage;
        if (c.type == PART_HTML) r->PartList[0]->PartType = PART_SKIP;
        AddPart(r.get(), work_, c.type, "Message Text", c.body);
        SetText(r->PartList[1]->Charset, sizeof r->PartList[1]->Charset, c.label);
        records.push_back(std::move(r));
    }
    // An appointment's title, a forwarder, an embedded message's sender and
    // file name in the message's code page.
    RecordPtr entry = Message("");
    entry->CodePage = 1252;
    SetText(entry->ApptTitle, sizeof entry->ApptTitle, "R\xE9union");
    mdat_forward* forward = com_AllocForward(entry.get());
    ASSERT_NE(forward, nullptr);
    SetText(forward->FwdName, sizeof forward->FwdName, "Fran\xE7ois");
    ++entry->nforward;
    AddPart(entry.get(), work_, PART_MESSAGE, "", "");
    mdat* inner = com_AllocSubMsg(entry.get(), entry->nparts - 1);
    ASSERT_NE(inner, nullptr);
    inner->CodePage = 1252;
    SetText(inner->SenderName, sizeof inner->SenderName, "Andr\xE9");
    AddPart(inner, work_, PART_TEXT, "Message Text", "inner text");
    AddPart(inner, work_, PART_FILE, "r\xE9sum\xE9.txt", "file");
    records.push_back(std::move(entry));
    WriteFolder("Inbox", records);
    const std::string page = Read(root_ / "out/Inbox0.htm");
    for (const auto& c : cases) EXPECT_NE(page.find(c.shown), std::string::npos) << c.shown;
    for (const char* name : {"R\xC3\xA9union", "Fran\xC3\xA7ois", "Andr\xC3\xA9", "r\xC3\xA9sum\xC3\xA9.txt"})
        EXPECT_NE(page.find(name), std::string::npos) << name;
    EXPECT_EQ(page.find("\xEF\xBF\xBD"), std::string::npos) << "a character became U+FFFD";
}

// Each embedded message shows below the body of the one holding it: its
// head lines, its body of either kind (sanitized like the outer one) and
// links to its files, and so on for the messages it holds.
TEST_F(HtmlWriterTest, EmbeddedMessagesShowWithTheirHeadsBodiesAndFiles) {
    ASSERT_EQ(LogonWith(""), LOGON_OK);
    std::vector<RecordPtr> records;
    records.push_back(Message("outer", "outer text"));
    mdat* outer = records[0].get();
    AddPart(outer, work_, PART_HTML, "body.htm", "<p>outer rich</p>");
    AddPart(outer, work_, PART_MESSAGE, "", "");
    mdat* inner = com_AllocSubMsg(outer, outer->nparts - 1);
    ASSERT_NE(inner, nullptr);
    SetText(inner->Subject, sizeof inner->Subject, "inner <subject>");
    SetText(inner->SenderName, sizeof inner->SenderName, "Carl");
    SetText(inner->SenderEmail, sizeof inner->SenderEmail, "carl@example.com");
    inner->MsgDate = {0xD53E8000, 0x01D5C48E};
    AddRecip(inner, RECIP_TO, "Dora", "dora@example.com");
    AddRecip(inner, RECIP_CC, "Finn", "finn@example.com");
    AddPart(inner, work_, PART_TEXT, "Message Text", "inner text <b>not bold</b>");
    AddPart(inner, work_, PART_FILE, "inner.pdf", "%PDF");
    AddPart(inner, work_, PART_FILE, "empty.gif", "");
    AddPart(inner, work_, PART_MESSAGE, "", "");
    mdat* deepest = com_AllocSubMsg(inner, inner->nparts - 1);
    ASSERT_NE(deepest, nullptr);
    SetText(deepest->Subject, sizeof deepest->Subject, "deepest");
    AddPart(deepest, work_, PART_HTML, "body.htm", "<p onclick=\"x()\">deepest rich</p><script>alert(1)</script>");
    WriteFolder("Inbox", records);

    const std::string page = Read(root_ / "out/Inbox0.htm");
    const size_t outerBody = page.find("<p>outer rich</p>");
    const size_t innerHead = page.find("From: &quot;Carl&quot; (carl@example.com)<BR>\n"
                                       "Subject: inner &lt;subject&gt;<BR>\nDate: Mon, 06 Jan 2020 ");
    const size_t innerFile = page.find("File item: <A HREF=\"file:HTML%20Attachments/inner.pdf\">inner.pdf</A> (4)<BR>");
    const size_t innerBody = page.find("<PRE>\ninner text &lt;b&gt;not bold&lt;/b&gt;\n</PRE>");
    const size_t deepestHead = page.find("Subject: deepest<BR>\nDate: <BR>");
    const size_t deepestBody = page.find("deepest rich</p>");
    for (const size_t at : {outerBody, innerHead, innerFile, innerBody, deepestHead, deepestBody})
        ASSERT_NE(at, std::string::npos) << page;
    EXPECT_LT(outerBody, innerHead);
    EXPECT_LT(innerHead, innerFile);
    EXPECT_LT(innerFile, innerBody);
    EXPECT_LT(innerBody, deepestHead);
    EXPECT_LT(deepestHead, deepestBody);
    EXPECT_NE(page.find("To: &quot;Dora&quot; (dora@example.com)<BR>\ncc: &quot;Finn&quot; (finn@example.com)<BR>"),
              std::string::npos);
    EXPECT_NE(page.find(">empty.gif</A> (0)<BR>"), std::string::npos);
    EXPECT_EQ(page.find("outer text"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("onclick"), std::string::npos);
    EXPECT_EQ(Files().count("out/HTML Attachments/inner.pdf"), 1u) << ::testing::PrintToString(Files());
    // One message, one index entry.
    EXPECT_EQ(std::regex_search(page, std::regex("#MSG1")), false);
}

// A calendar entry carries its title and start instead of a subject and a
// message date; an item with no date at all shows none (a cleared date once
// came out as a year past 60000).
TEST_F(HtmlWriterTest, EntriesShowTheirTitleAndStartAndUndatedItemsNoDate) {
    ASSERT_EQ(LogonWith(""), LOGON_OK);
    std::vector<RecordPtr> records;
    records.push_back(Message("", "entry notes"));
    records[0]->ObjectType = OBJ_APPT;
    SetText(records[0]->ApptTitle, sizeof records[0]->ApptTitle, "Team meeting");
    records[0]->StartDate = records[0]->MsgDate;
    records[0]->MsgDate = {};
    records.push_back(Message("undated", "no date"));
    records[1]->MsgDate = {};
    AddPart(records[1].get(), work_, PART_FILE, "a.txt", "data");
    WriteFolder("Calendar", records);

    const std::string page = Read(root_ / "out/Calendar0.htm");
    EXPECT_NE(page.find("Subject: Team meeting<BR>\nDate: Mon, 06 Jan 2020"), std::string::npos) << page;
    EXPECT_NE(page.find("Subject: undated<BR>\nDate: <BR>"), std::string::npos) << page;
    EXPECT_NE(Read(root_ / "out/tblAllFiles.csv").find("; undated; ; "), std::string::npos);
}

TEST_F(HtmlWriterTest, HostileFolderNamesStayInsideAndNeverShareFiles) {
    ASSERT_EQ(LogonWith(""), LOGON_OK);
    const std::vector<std::string> folders = {
        "../../escape", "a/b^c",  "..",    "",     "kxindex",
        "Inbox1",       "Inbox",  "Inbox", "x\\y", std::string(600, 'n'),
        "*?:<>|\"",     "Inbox0", "A^B",   "A.B"};
    for (const std::string& folder : folders) {
        std::vector<RecordPtr> records;
        records.push_back(Message("in " + folder));
        WriteFolder(folder, records);
    }
    std::set<std::string> pages;
    for (const std::string& f : Files()) {
        EXPECT_TRUE(f.rfind("out/", 0) == 0 || f.rfind("work/", 0) == 0) << f;
        if (f.find('/', 4) == std::string::npos && f.size() > 4 && f.substr(f.size() - 4) == ".htm")
            pages.insert(f);
    }
    // Every folder has its own page 0, which the master index links to.
    const std::string index = Read(root_ / "out/kxindex.htm");
    const std::regex link("HREF=\"([^\"]*)\"");
    std::set<std::string> targets;
    for (auto it = std::sregex_iterator(index.begin(), index.end(), link);
         it != std::sregex_iterator(); ++it)
        targets.insert((*it)[1]);
    EXPECT_EQ(targets.size(), folders.size()) << index;
    EXPECT_EQ(pages.size(), folders.size() + 1) << ::testing::PrintToString(pages);  // + kxindex
    for (std::string t : targets) {
        EXPECT_EQ(t.find('/'), std::string::npos) << t;
        t = std::regex_replace(std::regex_replace(t, std::regex("%28"), "("), std::regex("%29"),
                               ")");
        EXPECT_TRUE(pages.count("out/" + t)) << t;
    }
}

TEST_F(HtmlWriterTest, SwitchesSetThePageSizeAndTheTableIndex) {
    ASSERT_EQ(LogonWith("/D78^2^/D6^"), LOGON_OK);
    std::vector<RecordPtr> records;
    for (const char* subject : {"a", "b", "c"}) records.push_back(Message(subject));
    WriteFolder("Inbox", records);
    const std::string first = Read(root_ / "out/Inbox0.htm");
    EXPECT_NE(first.find("<TABLE BORDER>"), std::string::npos);
    EXPECT_NE(first.find("<A HREF=\"Inbox1.htm\">Next messages</A>"), std::string::npos);
    EXPECT_NE(Read(root_ / "out/Inbox1.htm").find("<A HREF=\"#MSG0\">c</A>"), std::string::npos);
}

TEST_F(HtmlWriterTest, ASecondRunGoesOnWithTheFirstRunsFolder) {
    for (const char* subject : {"first run", "second run"}) {
        ASSERT_EQ(LogonWith(""), LOGON_OK);
        std::vector<RecordPtr> records;
        records.push_back(Message(subject));
        WriteFolder("Inbox", records);
    }
    const std::string page = Read(root_ / "out/Inbox0.htm");
    EXPECT_NE(page.find("first run"), std::string::npos);
    EXPECT_NE(page.find("<A NAME=\"MSG1\"></A>From: &quot;Ann&quot; (ann@example.com)<BR>\n"
                        "Subject: second run"),
              std::string::npos)
        << page;
    EXPECT_FALSE(fs::exists(root_ / "out/Inbox(2)0.htm"));
    const std::string index = Read(root_ / "out/kxindex.htm");
    EXPECT_EQ(index.find("HREF=\"Inbox0.htm\""), index.rfind("HREF=\"Inbox0.htm\"")) << index;
}

TEST_F(HtmlWriterTest, OneFilePerMessageNamesFilesAfterSubjects) {
    ASSERT_EQ(LogonWith("/SINGLEHTML^"), LOGON_OK);
    std::vector<RecordPtr> records;
    for (const char* subject : {"Report", "Report", "../../x", "", "a/b\\c"})
        records.push_back(Message(subject));
    records.push_back(Message(std::string(600, 's')));
    WriteFolder("Inbox^..^Sub", records);
    const std::set<std::string> files = Files();
    // The folder's ".." levels cannot climb out either.
    for (const char* f : {"out/Inbox.Sub/Report.htm", "out/Inbox.Sub/Report(2).htm"})
        EXPECT_EQ(files.count(f), 1u) << f << ::testing::PrintToString(files);
    size_t inFolder = 0;
    for (const std::string& f : files) {
        EXPECT_TRUE(f.rfind("out/", 0) == 0 || f.rfind("work/", 0) == 0) << f;
        inFolder += f.rfind("out/Inbox.Sub/", 0) == 0;
    }
    EXPECT_EQ(inFolder, records.size());
    const std::string page = Read(root_ / "out/Inbox.Sub/Report.htm");
    EXPECT_NE(page.find("<HEAD><META CHARSET=\"UTF-8\"><TITLE>Report</TITLE>"), std::string::npos);
}

TEST_F(HtmlWriterTest, ANamePrefixNumbersMessagesAndAttachments) {
    ASSERT_EQ(LogonWith("/SINGLEHTML^ARC100^"), LOGON_OK);
    std::vector<RecordPtr> records;
    records.push_back(Message("one"));
    AddPart(records[0].get(), work_, PART_FILE, "data.bin", "1234");
    AddPart(records[0].get(), work_, PART_FILE, "data.bin", "5678");
    AddPart(records[0].get(), work_, PART_FILE, "Outlook Message.msg", "msg");
    records.push_back(Message("two"));
    WriteFolder("Inbox", records);
    std::smatch m;
    std::string names;
    for (const std::string& f : Files()) names += f + "\n";
    ASSERT_TRUE(std::regex_search(names, m, std::regex("out/ARC100_(\\d+)\\.htm"))) << names;
    const int seed = std::stoi(m[1]);
    const std::string s = std::to_string(seed);
    // Each attachment is renamed away as soon as it is moved, so a second
    // one of the same name finds its name free and is numbered by the prefix
    // counter alone.
    EXPECT_NE(names.find("out/Inbox/ARC101_" + s + "_data.bin"), std::string::npos) << names;
    EXPECT_NE(names.find("out/Inbox/ARC102_" + s + "_data.bin"), std::string::npos) << names;
    EXPECT_NE(names.find("out/Inbox/ARC100_" + s + ".msg"), std::string::npos) << names;
    EXPECT_NE(names.find("out/ARC103_" + std::to_string(seed + 1) + ".htm"), std::string::npos)
        << names;
}

TEST_F(HtmlWriterTest, ARunWithTheSameNumbersKeepsTheEarlierMessageFiles) {
    // Two runs within one second start from the same prefix counter and seed.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(LogonWith("/SINGLEHTML^ARC100^"), LOGON_OK);
        std::vector<RecordPtr> records;
        records.push_back(Message("run " + std::to_string(run)));
        WriteFolder("Inbox", records);
    }
    size_t messages = 0;
    for (const std::string& f : Files())
        messages += f.rfind("out/ARC100_", 0) == 0 && f.find(".htm") != std::string::npos;
    EXPECT_EQ(messages, 2u) << ::testing::PrintToString(Files());
}

// A message whose attachment cannot be stored is not written: nothing of it
// stays (its block, its file, the attachments it stored before, its lines
// in the file list), and the next message is written as ever.
TEST_F(HtmlWriterTest, AnAttachmentThatCannotBeStoredFailsItsMessageAndLeavesNothingOfIt) {
    for (const char* switches : {"", "/SINGLEHTML^/D109^"}) {
        SCOPED_TRACE(switches);
        fs::remove_all(out_);
        fs::create_directories(out_);
        ASSERT_EQ(LogonWith(switches), LOGON_OK);
        RecordPtr lost = Message("lost message");
        AddPart(lost.get(), work_, PART_FILE, "stored first.bin", "1234");
        AddPart(lost.get(), work_, PART_FILE, "missing.bin", "5678");
        // The second attachment's part file is gone: it cannot be moved.
        char missing[64];
        std::snprintf(missing, sizeof missing, PART_FILE_FORMAT, "", lost->Gen, lost->nparts - 1);
        fs::remove(work_ + missing);
        RecordPtr kept = Message("kept message");
        AddPart(kept.get(), work_, PART_FILE, "kept.bin", "abcd");
        ASSERT_EQ(InitWrite(lost.get(), "Inbox", 0, 0), INITWRITE_READY);
        EXPECT_EQ(WriteMsg(lost.get(), "", work_.c_str(), 0), WRITE_ITEM_FAILED);
        const int written = WriteMsg(kept.get(), "", work_.c_str(), 1);
        EXPECT_TRUE(written == WRITE_OK || written == WRITE_TAKEN) << written;
        EXPECT_EQ(CloseWrite(0), CLOSE_OK);

        std::string pages, names;
        for (const auto& e : fs::recursive_directory_iterator(out_)) {
            names += e.path().filename().string() + "\n";
            if (e.path().extension() == ".htm") pages += Read(e.path());
        }
        EXPECT_EQ(pages.find("lost message"), std::string::npos) << pages;
        EXPECT_NE(pages.find("kept message"), std::string::npos) << pages;
        EXPECT_EQ(names.find("stored first"), std::string::npos) << names;
        EXPECT_NE(names.find("kept.bin"), std::string::npos) << names;
        const std::string list = Read(root_ / "out/tblAllFiles.csv");
        EXPECT_EQ(list.find("lost message"), std::string::npos) << list;
        EXPECT_NE(list.find("kept message"), std::string::npos) << list;
    }
}

}  // namespace
