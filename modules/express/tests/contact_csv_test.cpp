// The contact CSV reader: header matching, values, lists, the errors of bad
// files, unwritten contacts and the record count.
#include "contact_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Text as a UTF-16 file with its byte-order mark.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// First, last, e-mail and company of each contact, joined with '|'.
std::vector<std::string> Names(const std::vector<HandedContact>& contacts) {
    std::vector<std::string> names;
    for (const HandedContact& c : contacts) names.push_back(c.first + "|" + c.last + "|" + c.email + "|" + c.company);
    return names;
}

TEST_F(ContactReaderTest, RowsGiveContacts) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        {"comma, CR LF", "First Name,Last Name,E-mail Address\r\nJohn,Smith,js@example.com\r\n",
         {"John|Smith|js@example.com|"}},
        // Only the line end leaves the header: the last label keeps its last letter.
        {"LF only header", "Company,First Name,E-mail Address\nAcme,Ann,ann@example.com\n",
         {"Ann||ann@example.com|Acme"}},
        {"semicolon header", "First Name;Last Name;E-mail Address\nJohn;Smith;js@example.com\n",
         {"John|Smith|js@example.com|"}},
        {"alternate labels, any case", "FIRSTNAME,lastname,EmailAddress,company\nA,B,a@b.c,C\n", {"A|B|a@b.c|C"}},
        {"doubled quote", "First Name,Last Name,E-mail Address\n\"a\"\"b\",Smith,x@y.z\n", {"a\"b|Smith|x@y.z|"}},
        {"quoted separators and line breaks", "Company,First Name,E-mail Address\n\"Acme, Inc.\nNorth\",Jo,j@x.y\n",
         {"Jo||j@x.y|Acme, Inc.\nNorth"}},
        {"empty lines and one-value rows skipped", "First Name,Last Name,E-mail Address\n\nJo\nA,B,c@d.e\n\n",
         {"A|B|c@d.e|"}},
        {"last line without line end", "First Name,Last Name,E-mail Address\nA,B,c@d.e", {"A|B|c@d.e|"}},
        {"more values than labels", "First Name,Last Name,E-mail Address\nA,B,c@d.e,x,y,z\n", {"A|B|c@d.e|"}},
        {"full name split", "Name,E-mail Address,Company\nJane Doe,jd@x.y,\n", {"Jane|Doe|jd@x.y|"}},
        {"ISO-8859-1 made UTF-8", "First Name,Last Name,E-mail Address\nJos\xE9,M\xFCller,j@x.y\n",
         {"Jos\xC3\xA9|M\xC3\xBCller|j@x.y|"}},
        {"UTF-8 without a mark", "First Name,Last Name,E-mail Address\nZo\xC3\xAB,\xE5\xA4\xAA\xE9\x83\x8E,z@x.y\n",
         {"Zo\xC3\xAB|\xE5\xA4\xAA\xE9\x83\x8E|z@x.y|"}},
        // One byte that is not UTF-8 makes the whole file ISO-8859-1.
        {"UTF-8 look-alike with one ISO-8859-1 byte", "First Name,Last Name,E-mail Address\nZo\xC3\xAB,\xE9,z@x.y\n",
         {"Zo\xC3\x83\xC2\xAB|\xC3\xA9|z@x.y|"}},
        {"guards of the writing side taken off once",
         "First Name,Last Name,E-mail Address,Company\n'=1+1,''@x,'+1 555,'quoted'\n", {"=1+1|'@x|+1 555|'quoted'"}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" "First Name,Last Name,E-mail Address\nJos\xC3\xA9,B,j@x.y\n",
         {"Jos\xC3\xA9|B|j@x.y|"}},
        {"UTF-16 little-endian", Utf16(u"E-mail,First Name,Company\na@b,Jos\u00e9,\U0001F600\n", false),
         {"Jos\xC3\xA9||a@b|\xF0\x9F\x98\x80"}},
        {"UTF-16 big-endian, lone surrogate", Utf16(u"E-mail,First Name,Company\r\na@b,Jo,\xD800x\r\n", true),
         {"Jo||a@b|\xEF\xBF\xBDx"}},
        {"quoted header labels", "\"First Name\",\"Last Name\",\"E-mail Address\"\nA,B,c@d.e\n", {"A|B|c@d.e|"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_ = ContactRecorder{};
        switches_ = ContactSwitches{};
        ASSERT_EQ(ReadText(c.text), 0);
        EXPECT_EQ(Names(recorder_.contacts), c.expected);
        EXPECT_EQ(itemCount_, static_cast<int>(c.expected.size()));
        EXPECT_FALSE(std::filesystem::exists(Dir() + "contacts-utf8.tmp"));
    }
}

// Each value keeps as much as its record field holds: prefix, suffix,
// company, job title and notes as long as the contact CSV writer writes
// them arrive whole; a value longer than its field is cut on a character
// boundary, and the warning names the contact.
TEST_F(ContactReaderTest, FieldsKeepWhatTheRecordHolds) {
    const std::string longName = std::string(510, 'a') + "\xC3\xA9" + "tail";  // the cut falls inside é
    const std::string company = "Vereinigte Gro\xC3\x9F" "b\xC3\xA4" "ckereien und Konditoreien Norddeutschland GmbH & Co. KG";
    const std::string title = "Stellvertretende Leiterin der Abteilung f\xC3\xBCr Grundsatzfragen";
    const std::string notes = std::string(2400, 'n') + " \xE2\x80\x94 " + std::string(95, 'e');
    ASSERT_EQ(ReadText("First Name,Last Name,E-mail Address,Birthday,Notes,Job Title,Title,Suffix,Company\n"
                       "Eva,Lang,e@f.g,1970-12-31,\"" + notes + "\"," + title + ",Prof. Dr.,MdB a.D.," + company + "\n" +
                       longName + ",Long,a@b.c,,\"line one\nline two\",Boss,,,\n"
                       "Bo,,b@c.d,31.12.1970,,,,,\n"
                       "Cy,,c@d.e,99999999999999-1-2,,,,,\n"
                       "Di,,d@e.f,2001/2/3,,,,,\n"),
              0);
    ASSERT_EQ(recorder_.contacts.size(), 5u);
    const HandedContact& eva = recorder_.contacts[0];
    EXPECT_EQ(eva.prefix, "Prof. Dr.");
    EXPECT_EQ(eva.suffix, "MdB a.D.");
    EXPECT_EQ(eva.company, company);
    EXPECT_EQ(eva.title, title);
    EXPECT_EQ(eva.notes, notes);
    EXPECT_EQ(eva.birthday, "12/31/1970");
    EXPECT_EQ(recorder_.contacts[1].first, std::string(510, 'a'));
    EXPECT_EQ(recorder_.contacts[1].notes, "line one\nline two");
    EXPECT_EQ(recorder_.contacts[1].title, "Boss");
    EXPECT_EQ(recorder_.contacts[2].birthday, "31.12.1970");
    EXPECT_EQ(recorder_.contacts[3].birthday, "99999999999999-1-2");
    EXPECT_EQ(recorder_.contacts[4].birthday, "2/3/2001");
    const std::string log = Log();
    EXPECT_NE(log.find("VL Warning: contact \"" + std::string(510, 'a') + " Long\" <a@b.c>: 1 value(s)"),
              std::string::npos) << log;
    EXPECT_EQ(log.find("contact \"Eva Lang\""), std::string::npos) << log;
}

// Long notes arrive whole; notes past what a value may hold are cut on a
// character boundary, and the warning names the contact.
TEST_F(ContactReaderTest, LongNotesArriveWholeOrCutWithAWarning) {
    std::string written;
    for (int i = 0; i < 9216; ++i) written += "\xC3\xA9";
    const std::string huge = std::string(65535, 'x') + "\xC3\xA9" + "tail";  // the cap falls inside é
    ASSERT_EQ(ReadText("First Name,Last Name,E-mail Address,Notes\nAnn,Writer,a@b.c,\"" + written +
                       "\"\nHuge,Notes,h@b.c,\"" + huge + "\"\nCy,After,c@d.e,short\n"),
              0);
    ASSERT_EQ(recorder_.contacts.size(), 3u);
    EXPECT_EQ(recorder_.contacts[0].notes, written);
    EXPECT_EQ(recorder_.contacts[1].notes, std::string(65535, 'x'));
    EXPECT_EQ(recorder_.contacts[2].notes, "short");
    const std::string log = Log();
    EXPECT_NE(log.find("VL Warning: contact \"Huge Notes\" <h@b.c>: 1 value(s)"), std::string::npos) << log;
    EXPECT_EQ(log.find("contact \"Ann Writer\""), std::string::npos) << log;
    EXPECT_EQ(log.find("contact \"Cy After\""), std::string::npos) << log;
}

TEST_F(ContactReaderTest, ListWithMembersAndName) {
    ASSERT_EQ(ReadText("E-mail Address,dlist,nickname,Company\n"
                       ",\"Ann Lee <ann@x.y>, \"\"Lee, Bob\"\" <bob@x.y>\",Team,Acme\n"),
              0);
    ASSERT_EQ(recorder_.contacts.size(), 1u);
    const HandedContact& list = recorder_.contacts[0];
    EXPECT_EQ(list.entryType, ENTRY_DISTLIST);
    EXPECT_EQ(list.title, "Team");
    EXPECT_EQ(list.members, (std::vector<std::string>{"Ann Lee <ann@x.y>", "Lee, Bob <bob@x.y>"}));
}

TEST_F(ContactReaderTest, ListKeepsAtMostTheRecipientLimit) {
    switches_.maxRecipients = 1;
    ASSERT_EQ(ReadText("E-mail Address,dlist,nickname\n,\"a <a@x>, b <b@x>\",L\n"), 0);
    ASSERT_EQ(recorder_.contacts.size(), 1u);
    EXPECT_EQ(recorder_.contacts[0].members, std::vector<std::string>{"a <a@x>"});
}

TEST_F(ContactReaderTest, UnusableFilesAnswerOne) {
    const struct {
        const char* name;
        std::string text;
        const char* logged;
    } cases[] = {
        {"empty file", "", "no header line"},
        {"short header", "Name,Email\nA,b@c\n", "no header line"},
        {"no usable labels", "Phone,Fax,Street,Town,Zip\n1,2,3,4,5\n", "unable to locate valid field labels"},
        {"UTF-16 short header", Utf16(u"Name,Email\nA,b@c\n", false), "no header line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadText(c.text), 1);
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        EXPECT_NE(Log().find("contacts.csv"), std::string::npos) << Log();
        EXPECT_TRUE(recorder_.contacts.empty());
    }
    EXPECT_EQ(ReadCsv(Dir() + "missing.csv"), 1);
    EXPECT_NE(Log().find("VL Error: fopen failure 2 on file: " + Dir() + "missing.csv"), std::string::npos);
}

// A quote never closed runs to the end of the file: the rows before it are
// kept and the log names the file and the line where the value began.
TEST_F(ContactReaderTest, UnterminatedQuoteKeepsEarlierRows) {
    ASSERT_EQ(ReadText("First Name,Last Name,E-mail Address\nA,B,a@b.c\nC,\"D\nE,F,g@h.i\n"), 0);
    ASSERT_EQ(recorder_.contacts.size(), 2u);
    EXPECT_EQ(recorder_.contacts[0].first, "A");
    EXPECT_NE(Log().find("unterminated quote in " + Dir() + "contacts.csv, value from line 3"), std::string::npos)
        << Log();
}

// A contact the target did not write is reported skipped and not counted.
TEST_F(ContactReaderTest, UnwrittenContactIsReportedSkipped) {
    recorder_.answer = OUTPUT_NOT_WRITTEN;
    ASSERT_EQ(ReadText("First Name,Last Name,E-mail Address\nA,B,a@b.c\nC,D,c@d.e\n"), 0);
    EXPECT_EQ(recorder_.contacts.size(), 2u);
    EXPECT_EQ(recorder_.statuses, (std::vector<int>{ITEM_SKIPPED, ITEM_SKIPPED}));
    EXPECT_EQ(itemCount_, 0);
}

TEST_F(ContactReaderTest, SemicolonHoldsForTheJob) {
    ASSERT_EQ(ReadText("First Name;Last Name;E-mail Address\nA;B;a@b.c\n"), 0);
    EXPECT_EQ(switches_.delimiter, ';');
    ASSERT_EQ(ReadText("First Name,Last Name,E-mail Address\nC;D;c@d.e\n"), 0);
    EXPECT_EQ(Names(recorder_.contacts), (std::vector<std::string>{"A|B|a@b.c|", "C|D|c@d.e|"}));
}

TEST_F(ContactReaderTest, RecordCount) {
    const struct {
        std::string text;
        int count;
    } cases[] = {
        {"", 0},
        {"header only\n", 0},
        {"header\nrow one\nrow two\n", 2},
        {"header\r\nrow one\r\nlast without end", 2},
        {"header\n\"quoted\nline break\",x\nrow\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(Dir() + "count.csv", c.text);
        EXPECT_EQ(CountCsvRecords(Dir() + "count.csv"), c.count);
    }
    EXPECT_EQ(CountCsvRecords(Dir() + "missing.csv"), 0);
}

// The label file beside the CSV file (or the one /D223 names) replaces
// labels and fixes columns.
TEST_F(ContactReaderTest, LabelFile) {
    const std::string rows = "Ann,x,ann@x.y,Acme, Inc\nBob,y,bob@x.y,Beta\n";
    const struct {
        const char* name;
        std::string labels;
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        // E-mail from the third column of every line, the first line included.
        {"fixed e-mail column", "3\n", rows, {"||ann@x.y|", "||bob@x.y|"}},
        {"fixed columns, CR LF", "3\r\n1\r\n\r\n\r\n\r\n\r\n4\r\n", rows,
         {"Ann||ann@x.y|Acme", "Bob||bob@x.y|Beta"}},
        {"replaced labels", "Mail\nVorname\nNachname\n",
         "Vorname,Nachname,Mail,Firma,Strasse\nAnn,Lee,ann@x.y,Acme,Main\n", {"Ann|Lee|ann@x.y|"}},
        {"alternates still match", "Mail\n", "E-mail,First Name,Company,Job Title\na@x.y,Al,Acme,Boss\n",
         {"Al||a@x.y|Acme"}},
        {"0 and text leave the header", "0\nfirst\n", "first,Last Name,email\nA,B,c@d.e\n",
         {"A|B|c@d.e|"}},
        {"junk", std::string("\x01\xFF\x00\xFE\n-5\n99999999999999999999\n", 29) + std::string(500, 'z'),
         "firstName,lastName,email\nA,B,c@d.e\n", {"A|B|c@d.e|"}},
        {"column beyond the limit", "5000\n", "First Name,Last Name,email\nA,B,c@d.e\n", {"A|B|c@d.e|"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_ = ContactRecorder{};
        switches_ = ContactSwitches{};
        WriteFile(Dir() + "fieldlab.dat", c.labels);
        ASSERT_EQ(ReadText(c.text), 0);
        EXPECT_EQ(Names(recorder_.contacts), c.expected);
    }
    EXPECT_NE(Log().find("column 5000 of line 1 is beyond 4096, ignored"), std::string::npos) << Log();
}

TEST_F(ContactReaderTest, LabelFileNamedBySwitch) {
    WriteFile(Dir() + "fieldlab.dat", "3\n");  // not the one read
    WriteFile(Dir() + "labels.txt", "Mail\n");
    switches_.labelFile = Dir() + "labels.txt";
    switches_.debug = true;
    com_SetGlobal(GLOBAL_DEBUG, 1, nullptr);
    ASSERT_EQ(ReadText("First Name,Last Name,Mail\nA,B,c@d.e\n"), 0);
    com_SetGlobal(GLOBAL_DEBUG, 0, nullptr);
    EXPECT_EQ(Names(recorder_.contacts), std::vector<std::string>{"A|B|c@d.e|"});
    EXPECT_NE(Log().find("debug: attempting to open alternate label file: " + Dir() + "labels.txt"),
              std::string::npos);
    EXPECT_NE(Log().find("debug: parsing field labels"), std::string::npos);
}

}  // namespace
