// The contact output file: the three layouts, "kxdomain.dat", lists, and
// files that do not open or refuse a line.
#include "contact_output.h"
#include "directory_domain.h"
#include "temp_dir.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Points the work directory and the master log at Dir(), so Log() reads what the code under test
// logged, and keeps one contact and one distribution list that each test changes and writes.
class ContactOutputTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        com_SetGlobal(GLOBAL_WORKDIR, 0, Dir().c_str());
        // The master log must be set here because the skip warning and the error checks read it
        // back through Log().
        com_SetGlobal(GLOBAL_MASTERLOG, 0, (Dir() + "vlmaster.log").c_str());
        Person(*person_);
        // The list gets only a type and a title, and "Team" is the name the skip warning must
        // quote.
        list_->entry_type = ENTRY_DISTLIST;
        std::strcpy(list_->ApptTitle, "Team");
    }
    void TearDown() override {
        // The person is handed to com_Deallocate before the base teardown runs, the reverse of
        // SetUp; the list is not.
        com_Deallocate(person_.get(), Dir().c_str());
        TempDirTest::TearDown();
    }

    // Resets only the type, the names and the address, so fields a test set earlier, such as the
    // company, stay as they were.
    static void Person(mdat& record) {
        record.ObjectType = OBJ_CONTACT;
        std::strcpy(record.FirstName, "John");
        std::strcpy(record.LastName, "Smith");
        std::strcpy(record.Email, "js@example.com");
    }

    // The file written for the person and the list with switches; the list
    // is skipped, as no layout has a place for it.
    std::string Written(const ContactOutputSwitches& switches) {
        const std::string path = Dir() + "out.csv";
        // Removing the file first means ReadFile can only see what this call wrote, whatever Open
        // does with an existing file.
        std::remove(path.c_str());
        ContactOutputFile file;
        EXPECT_EQ(file.Open(path, switches), 0);
        // The list comes first and must be skipped, so the file holds exactly one row, the
        // person's.
        EXPECT_EQ(file.Write(*list_, Dir()), WRITE_SKIPPED);
        EXPECT_EQ(file.Write(*person_, Dir()), WRITE_OK);
        EXPECT_EQ(file.Close(), 0);
        return ReadFile(path);
    }

    std::string Log() const { return ReadFile(Dir() + "vlmaster.log"); }

    std::unique_ptr<mdat> person_ = std::make_unique<mdat>();
    std::unique_ptr<mdat> list_ = std::make_unique<mdat>();
};

// The name is DisplayName when set, otherwise "First Last"; addressFirst swaps the two fields
// around the ';'.
TEST_F(ContactOutputTest, NameList) {
    ContactOutputSwitches switches;
    switches.layout = ContactLayout::NameList;
    EXPECT_EQ(Written(switches), "John Smith;js@example.com\n");
    std::strcpy(person_->DisplayName, "D");
    EXPECT_EQ(Written(switches), "D;js@example.com\n");
    switches.addressFirst = true;
    EXPECT_EQ(Written(switches), "js@example.com;D\n");
    // With DisplayName and FirstName both empty the name is the last name alone, with no leading
    // space.
    person_->DisplayName[0] = person_->FirstName[0] = '\0';
    EXPECT_EQ(Written(switches), "js@example.com;Smith\n");
}

TEST_F(ContactOutputTest, ContactCsvQuotesEveryValue) {
    std::strcpy(person_->Company, "Acme \"Best\", Inc.");
    // Expected as "1 Main St 'A' ": the line break and the control byte each become a space and
    // double quotes become single ones, unlike the city below, which keeps its line break.
    std::strcpy(person_->BusinessStreet, "1 Main\nSt \"A\"\x01");
    std::strcpy(person_->HomeCity, "Line\none");
    std::strcpy(person_->UNID, "U1");
    com_WriteNotes(person_.get(), "note \"one\"\r\ntwo", Dir().c_str());
    ContactOutputSwitches switches;
    const std::string plain = Written(switches);
    // The header holds no line break, so its end is the first '\n'.
    const size_t headerEnd = plain.find('\n');
    EXPECT_TRUE(plain.starts_with("\"First Name\",\"Last Name\",\"Middle Name\",\"E-mail Address\",\"Business"));
    EXPECT_TRUE(plain.substr(0, headerEnd + 1).ends_with("\"E-mail Display Name\",\"Notes\"\n"));
    const std::string line = plain.substr(headerEnd + 1);
    EXPECT_TRUE(line.starts_with("\"John\",\"Smith\",\"\",\"js@example.com\",\"\",\"\"")) << line;
    EXPECT_NE(line.find(",\"1 Main St 'A' \","), std::string::npos) << line;
    EXPECT_NE(line.find(",\"Acme \"\"Best\"\", Inc.\","), std::string::npos) << line;
    EXPECT_NE(line.find(",\"Line\none\","), std::string::npos) << line;
    // The notes keep their quotes and line breaks: a quoted field holds them.
    EXPECT_TRUE(line.ends_with(",\"note \"\"one\"\"\r\ntwo\"\n")) << line;
    // Skipping the list is not silent: it leaves a warning naming the list's title.
    EXPECT_NE(Log().find("VL Warning: distribution list \"Team\" skipped"), std::string::npos);

    // Values a spreadsheet would run as formulas are guarded, sums with a
    // sign too; an international phone number can run nothing and is not.
    std::strcpy(person_->FirstName, "=HYPERLINK(\"http://x\")");
    std::strcpy(person_->LastName, "@SUM(A1)");
    std::strcpy(person_->Department, "+cmd|' /C calc'!A0");
    std::strcpy(person_->Company, "-2+3");
    // Starts with '+' but is only digits, spaces, brackets and dashes, so it is left unguarded.
    std::strcpy(person_->MobilePhone, "+1 (555) 010-0100");
    const std::string armed = Written(switches);
    EXPECT_NE(armed.find("\"'=HYPERLINK(\"\"http://x\"\")\",\"'@SUM(A1)\","), std::string::npos) << armed;
    EXPECT_NE(armed.find(",\"'+cmd|' /C calc'!A0\","), std::string::npos) << armed;
    EXPECT_NE(armed.find(",\"'-2+3\","), std::string::npos) << armed;
    EXPECT_NE(armed.find(",\"+1 (555) 010-0100\","), std::string::npos) << armed;
    // Puts the plain names back so the extra columns are checked against "John Smith".
    Person(*person_);

    // Both extra columns on: FileAs appears after the e-mail address with the full name, and UNID
    // is the last column.
    switches.csvColumns = {true, true};
    const std::string both = Written(switches);
    EXPECT_NE(both.find("\"E-mail Address\",\"FileAs\",\"Business Phone\""), std::string::npos);
    EXPECT_NE(both.find("\"Notes\",\"UNID\"\n"), std::string::npos);
    EXPECT_NE(both.find("\"js@example.com\",\"John Smith\",\"\""), std::string::npos);
    EXPECT_TRUE(both.ends_with(",\"U1\"\n"));
}

// With no kxdomain.dat in Dir(), the DN uses the defaults "department" and "mydomain" and the old
// organisation is "olddept".
TEST_F(ContactOutputTest, DirectoryImport) {
    std::strcpy(person_->BusinessStreet, "1 Main\nSt");
    std::strcpy(person_->Company, "<Acme>");
    std::strcpy(person_->Department, "Sales, East");
    std::strcpy(person_->BusinessCountry, "united states of america");
    std::strcpy(person_->ApptTitle, "Boss \"big\"");
    ContactOutputSwitches switches;
    switches.layout = ContactLayout::DirectoryImport;
    // In the expected line, "<Acme>" stays unquoted, the department with a comma is quoted, the
    // street goes out as hex bytes in an X'...' value line break included, and the country becomes
    // "US" and "UNITED STATES".
    const std::string text = Written(switches);
    const size_t headerEnd = text.find('\n');
    EXPECT_TRUE(text.starts_with("DN,instanceType,"));
    EXPECT_TRUE(text.substr(0, headerEnd + 1).ends_with(",telephoneNumber,title\n"));
    EXPECT_EQ(text.substr(headerEnd + 1),
              "\"CN=John Smith,department,mydomain\",4,\"CN=John Smith,department,mydomain\","
              "\"CN=Person,CN=Schema,CN=Configuration,mydomain\",contact,John Smith,John Smith,John Smith,"
              "js@example.com,John,/o=olddept/ou=first administrative group/cn=Recipients/cn=John Smith,,"
              "SMTP:js@example.com;X400:cs=us\\;a=\\;p=olddept\\;o=Exchange\\;s=Smith\\;g=John\\;,"
              "\"CN=Default Global Address List,CN=All Global Address Lists,CN=Address Lists Container,"
              "CN=olddept,CN=Microsoft Exchange,CN=Services,CN=Configuration,mydomain\",Smith,"
              "c=us\\;a=\\;p=olddept\\;o=Exchange\\;s=Smith\\;g=John\\;,1310720,John Smith,FALSE,"
              "SMTP:js@example.com,X'31204d61696e0a5374',<Acme>,\"US\",UNITED STATES,\"Sales, East\","
              "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"Boss \"\"big\"\"\"\n");
}

// Inside the CN a comma, a quote, a plus and a trailing space each get a backslash, and CSV then
// doubles the quote; the name fields carry no backslashes, only the doubled quote.
TEST_F(ContactOutputTest, DirectoryNamesAreEscaped) {
    std::strcpy(person_->FirstName, "Smith, J.");
    std::strcpy(person_->LastName, "O\"Brien+ ");
    ContactOutputSwitches switches;
    switches.layout = ContactLayout::DirectoryImport;
    const std::string text = Written(switches);
    const std::string line = text.substr(text.find('\n') + 1);
    EXPECT_TRUE(line.starts_with("\"CN=Smith\\, J. O\\\"\"Brien\\+\\ ,department,mydomain\",4,")) << line;
    EXPECT_NE(line.find(",\"Smith, J. O\"\"Brien+ \",\"Smith, J. O\"\"Brien+ \","), std::string::npos) << line;
}

// Line one gives DC parts split at dots, line two OU parts, and line three the old organisation
// with dots turned to commas ("old.org" to "old,org").
TEST_F(ContactOutputTest, DomainFile) {
    const struct {
        const char* name;
        const char* text;
        const char* dc;
        const char* ou;
        const char* org;
    } cases[] = {
        {"three lines", "a.b.c\nsales.east\noldorg\n", "DC=a,DC=b,DC=c", "OU=sales,OU=east", "oldorg"},
        {"CR LF, last line without end", "x.org\r\nit\r\nold.org", "DC=x,DC=org", "OU=it", "old,org"},
        {"one line", "corp.example\n", "DC=corp,DC=example", "department", "olddept"},
        {"empty", "", "mydomain", "department", "olddept"},
    };
    for (const auto& c : cases) {
        WriteFile(Dir() + "kxdomain.dat", c.text);
        // The unique_ptr closes the file at the end of each pass, before the next WriteFile
        // replaces it.
        std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen((Dir() + "kxdomain.dat").c_str(), "rb"), std::fclose);
        const DirectoryDomain domain = ReadDirectoryDomain(in.get());
        EXPECT_EQ(domain.dc, c.dc) << c.name;
        EXPECT_EQ(domain.ou, c.ou) << c.name;
        EXPECT_EQ(domain.oldOrganisation, c.org) << c.name;
    }
    // The file beside the output file is the one read.
    WriteFile(Dir() + "kxdomain.dat", "a.b\nsales\nold\n");
    ContactOutputSwitches switches;
    switches.layout = ContactLayout::DirectoryImport;
    // The kxdomain.dat read is the one in the output file's directory, giving the DN "CN=John
    // Smith,OU=sales,DC=a,DC=b".
    EXPECT_NE(Written(switches).find("\"CN=John Smith,OU=sales,DC=a,DC=b\",4,"), std::string::npos);
}

// Nothing is written into a file that did not open, and a refused line fails
// its own item.
TEST_F(ContactOutputTest, FilesThatFail) {
    ContactOutputFile file;
    EXPECT_EQ(file.Open(Dir() + "no/such/dir/out.csv", {}), 1);
    EXPECT_NE(Log().find("VL Error: Unable to open output file " + Dir() + "no/such/dir/out.csv"), std::string::npos);
    EXPECT_EQ(file.Write(*person_, Dir()), WRITE_ITEM_FAILED);
    EXPECT_EQ(file.Close(), 0);

    // Writes to /dev/full fail, and the contact layout writes its header at Open, so Open itself
    // fails.
    EXPECT_EQ(file.Open("/dev/full", {}), 1);  // the header is refused
    EXPECT_EQ(file.Write(*person_, Dir()), WRITE_ITEM_FAILED);
    ContactOutputSwitches names;
    names.layout = ContactLayout::NameList;
    // The name list has no header, so Open succeeds and only the first Write meets the full
    // device; ASSERT stops the test if Open failed, since the write check would then prove
    // nothing.
    ASSERT_EQ(file.Open("/dev/full", names), 0);
    EXPECT_EQ(file.Write(*person_, Dir()), WRITE_ITEM_FAILED);
    EXPECT_NE(Log().find("VL Error: cannot write to the output file /dev/full"), std::string::npos);
}

}  // namespace
