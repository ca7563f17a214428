// The NK2 reader: rows and their properties, the names it splits, damaged
// files, the count of the folder list, and a second run that writes nothing.
#include "contact_fixture.h"
#include "contact_reader.h"
#include "nk2_fixture.h"
#include "nk2_reader.h"

#include <gtest/gtest.h>

namespace {

class Nk2Test : public ContactReaderTest {
protected:
    int ReadNk2(const std::string& bytes) {
        WriteFile(Dir() + "cache.nk2", bytes);
        CalendarRun run(record_.get(), RecordContact, RecordContactStatus, Dir());
        const int answer = ReadNk2Contacts(Dir() + "cache.nk2", run, switches_);
        itemCount_ = run.itemCount;
        return answer;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const HandedContact& c : recorder_.contacts) names.push_back(c.first + "|" + c.last + "|" + c.email);
        return names;
    }
};

TEST(Nk2Name, Splits) {
    const struct {
        const char* name;
        const char* first;
        const char* last;
    } cases[] = {
        {"John Smith", "John", "Smith"},
        {"Smith, John", "John", "Smith"},
        {"john.smith@example.com", "john", "smith"},
        {"Madonna", "", "Madonna"},
        {"", "", ""},
        {"Ann Lee Jones", "Ann", "Lee Jones"},
    };
    for (const auto& c : cases) {
        std::string first, last;
        SplitNk2Name(c.name, first, last);
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(last, c.last) << c.name;
    }
}

TEST_F(Nk2Test, UsedRowsBecomeContacts) {
    Nk2Builder file;
    file.Contact("Smith, John", "SMTP", "js@example.com");
    file.Contact("Exchange User", "EX", "/o=Org/cn=Recipients/cn=user");
    // An EX row that also holds its SMTP address (PR_SMTP_ADDRESS) gives that.
    file.Contact("Exchange Mail", "EX", "/o=Org/cn=Recipients/cn=mail").Unicode(0x39FE, u"mail@example.com");
    file.Contact("Fax Only", "FAX", "555-1234");
    file.Contact("Lower", "smtp", "lower@example.com");
    // Properties of every kind the reader steps over, around a UTF-16 name.
    file.Row()
        .Fixed(0x0FFF, 3)
        .Binary(0x0FFE, std::string(40, '\x01'))
        .MultiText(0x0FFD, {"one", "two"})
        .Guid(0x0FFC)
        .Unicode(0x3001, u"Jos\u00e9 M\u00fcller")
        .Unicode(0x3002, u"SMTP")
        .Text(0x3003, "\"jm@example.com\"");
    ASSERT_EQ(ReadNk2(file.Bytes()), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"John|Smith|js@example.com",
                                                 "Exchange|User|/o=Org/cn=Recipients/cn=user",
                                                 "Exchange|Mail|mail@example.com", "|Lower|lower@example.com",
                                                 "Jos\xC3\xA9|M\xC3\xBC" "ller|jm@example.com"}));
    EXPECT_EQ(itemCount_, 5);
    EXPECT_EQ(CountNk2Rows(Dir() + "cache.nk2"), 5);
}

// A type the reader does not know ends its row where it stands.
TEST_F(Nk2Test, UnknownTypeEndsTheRow) {
    Nk2Builder file;
    file.Row().Text(0x3001, "Ann Lee").Text(0x3002, "SMTP").Text(0x3003, "ann@x.y").Fixed(0x0FFF, 0x00FB);
    ASSERT_EQ(ReadNk2(file.Bytes()), 0);
    EXPECT_EQ(Names(), std::vector<std::string>{"Ann|Lee|ann@x.y"});
}

TEST_F(Nk2Test, LongTextsAreCutOnACharacterBoundary) {
    const std::string name = std::string(254, 'a') + "\xC3\xA9 tail";
    const std::string address = std::string(2000, 'b') + "@x.y";
    Nk2Builder file;
    file.Contact(name, "SMTP", address);
    ASSERT_EQ(ReadNk2(file.Bytes()), 0);
    ASSERT_EQ(recorder_.contacts.size(), 1u);
    EXPECT_EQ(recorder_.contacts[0].last, std::string(254, 'a'));
    EXPECT_EQ(recorder_.contacts[0].email, std::string(255, 'b'));
}

// Damaged files: the rows before the damage are kept, with a warning; the
// rows that cannot be read are logged and counted.
TEST_F(Nk2Test, DamagedFilesKeepTheRowsBefore) {
    Nk2Builder two;
    two.Contact("A One", "SMTP", "a@x.y").Contact("B Two", "SMTP", "b@x.y");
    const std::string whole = two.Bytes();
    std::string hugeLength = whole;
    // The length of the second row's first text (its 8-byte value follows the tag).
    const size_t secondRow = whole.find("B Two") - 4 - 16 - 4;
    hugeLength.replace(secondRow + 4 + 16, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    const struct {
        const char* name;
        std::string bytes;
        size_t kept;
        const char* logged;
        int counted;  // the rows kept and those that cannot be read
    } cases[] = {
        {"empty", "", 0, "NK2 file", 1},
        {"header only", whole.substr(0, 12), 0, "inside a number", 1},
        {"row count beyond the file", two.Bytes(0x7FFFFFFF), 0, "row count beyond the file", 1},
        {"cut inside the second row", whole.substr(0, whole.find("B Two") + 2), 1, "past the end", 2},
        {"text length beyond the file", hugeLength, 1, "past the end", 2},
        {"garbage", std::string(300, '\xEE'), 0, "row count beyond the file", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_ = ContactRecorder{};
        ASSERT_EQ(ReadNk2(c.bytes), 0);
        EXPECT_EQ(recorder_.contacts.size(), c.kept);
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        EXPECT_EQ(CountNk2Rows(Dir() + "cache.nk2"), c.counted);
        EXPECT_NE(Log().find("VL Error: NK2 file"), std::string::npos) << Log();
    }
}

// A hand-laid file: one SMTP row with a 32-bit integer property before its
// three texts.
TEST_F(Nk2Test, HandLaidFile) {
    const char bytes[] =
        "\xBA\xAD\xF0\x0D\x0A\x00\x00\x00\x00\x00\x00\x00"  // header
        "\x01\x00\x00\x00"                                  // one row
        "\x04\x00\x00\x00"                                  // four properties
        "\x03\x00\xFF\x0F" "\x00\x00\x00\x00" "\x07\x00\x00\x00\x00\x00\x00\x00"
        "\x1E\x00\x01\x30" "\x00\x00\x00\x00" "\x00\x00\x00\x00\x00\x00\x00\x00" "\x04\x00\x00\x00" "Bo\x00\x00"
        "\x1E\x00\x02\x30" "\x00\x00\x00\x00" "\x00\x00\x00\x00\x00\x00\x00\x00" "\x04\x00\x00\x00" "SMTP"
        "\x1E\x00\x03\x30" "\x00\x00\x00\x00" "\x00\x00\x00\x00\x00\x00\x00\x00" "\x05\x00\x00\x00" "b@x.y";
    ASSERT_EQ(ReadNk2(std::string(bytes, sizeof bytes - 1)), 0);
    EXPECT_EQ(Names(), std::vector<std::string>{"|Bo|b@x.y"});
}

// Every used row is converted, past the thousand the cache's own list kept.
TEST_F(Nk2Test, EveryRowIsConverted) {
    switches_.pauseMilliseconds = 0;
    Nk2Builder file;
    for (int i = 0; i < 1200; ++i) file.Contact("User " + std::to_string(i), "SMTP", "u" + std::to_string(i) + "@x.y");
    ASSERT_EQ(ReadNk2(file.Bytes()), 0);
    EXPECT_EQ(recorder_.contacts.size(), 1200u);
    EXPECT_EQ(CountContacts(Dir() + "cache.nk2"), 1200);
}

TEST_F(Nk2Test, UnwrittenContactIsReportedSkipped) {
    recorder_.answer = OUTPUT_NOT_WRITTEN;
    Nk2Builder file;
    file.Contact("A One", "SMTP", "a@x.y");
    ASSERT_EQ(ReadNk2(file.Bytes()), 0);
    EXPECT_EQ(recorder_.statuses, std::vector<int>{ITEM_SKIPPED});
    EXPECT_EQ(itemCount_, 0);
    recorder_ = ContactRecorder{};
    ASSERT_EQ(ReadNk2(file.Bytes()), 0);  // not recorded: converted on the next run
    EXPECT_EQ(recorder_.statuses, std::vector<int>{ITEM_CONVERTED});
}

TEST_F(Nk2Test, MissingFileAnswersOne) {
    CalendarRun run(record_.get(), RecordContact, RecordContactStatus, Dir());
    EXPECT_EQ(ReadNk2Contacts(Dir() + "missing.nk2", run, switches_), 1);
    EXPECT_NE(Log().find("VL Error: fopen failure 2 on file: " + Dir() + "missing.nk2"), std::string::npos);
}

// Each contact is asked about under the address book's key with an identity
// that a second run over the same source gives again, for both kinds of
// source: the job's duplicate store then keeps the second run from writing.
TEST_F(Nk2Test, ContactsKeepTheirIdentityAcrossRuns) {
    Nk2Builder file;
    file.Contact("A One", "SMTP", "a@x.y").Contact("B Two", "EX", "b@x.y");
    WriteFile(Dir() + "cache.NK2", file.Bytes());
    WriteFile(Dir() + "contacts.csv", "First Name,Last Name,E-mail Address\nA,B,c@d.e\nF,G,h@i.j\n");
    for (const char* source : {"cache.NK2", "contacts.csv"}) {
        SCOPED_TRACE(source);
        std::vector<std::string> runs[2];
        for (std::vector<std::string>& hashes : runs) {
            recorder_ = ContactRecorder{};
            CalendarRun run(record_.get(), RecordContact, RecordContactStatus, Dir());
            ASSERT_EQ(ReadContacts(Dir() + source, run, switches_, CalendarSwitches{}), 0);
            for (const HandedContact& contact : recorder_.contacts) hashes.push_back(contact.hash);
        }
        ASSERT_EQ(runs[0].size(), 2u);
        EXPECT_NE(runs[0][0], runs[0][1]);
        EXPECT_EQ(runs[0], runs[1]);
    }
}

}  // namespace
