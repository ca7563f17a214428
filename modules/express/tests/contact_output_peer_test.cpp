// Python's csv module reads back the contact CSV and directory import files
// the writer makes: every line has the header's column count and gives back
// the record's values; python3-ldap's DN parser reads each DN of the
// directory import file and gives back the contact's name. The module's own
// contact reader and Python's csv module read a contact CSV file back value
// for value.
#include "hex_bytes.h"
#include "contact_csv_reader.h"
#include "contact_output.h"
#include "peer_process.h"
#include "temp_dir.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Per file (path in argv) one line per CSV row: its values as hex UTF-8,
// separated by tabs; then, for a file ending ".dir.csv", a line "DN" and the
// hex of the first RDN's value of each row's DN ("NOLDAP" when the module is
// missing).
constexpr const char* kReader = R"PY(
import csv, sys
for path in sys.argv[1:]:
    with open(path, newline='', encoding='utf-8') as f:
        rows = list(csv.reader(f))
    for row in rows:
        print('\t'.join(v.encode('utf-8').hex() for v in row))
    if path.endswith('.dir.csv'):
        try:
            import ldap.dn
        except ImportError:
            print('NOLDAP')
            continue
        print('DN\t' + '\t'.join(ldap.dn.str2dn(r[0])[0][0][1].encode('utf-8').hex() for r in rows[1:]))
)PY";

// The values of a line, empty ones at its end included.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(FromHex(line.substr(start, tab - start)));
    fields.push_back(FromHex(line.substr(start)));
    return fields;
}

struct Person {
    const char* first;
    const char* last;
    const char* company;
    const char* street;
};

const Person kPeople[] = {
    {"Ann", "Lee", "Acme, Inc.", "1 Main St"},
    {"Smith, J.", "O\"Brien", "say \"hi\"\nthere", "2 \"Elm\"\nSt"},
    {"#lead", "trail ", "<Angle>", ""},
    {"x+y;z", "back\\slash", "semi;colon", "3 Oak"},
    {"Jos\xC3\xA9", "M\xC3\xBCller", "Caf\xC3\xA9", "Stra\xC3\x9F" "e 4"},
};

class ContactOutputPeer : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (!std::filesystem::exists(PYTHON3_EXECUTABLE))
            FAIL() << "python3 was not found when the build was configured (scripts/install-deps.sh installs it)";
        com_SetGlobal(GLOBAL_WORKDIR, 0, Dir().c_str());
        com_SetGlobal(GLOBAL_MASTERLOG, 0, (Dir() + "vlmaster.log").c_str());
    }

    void Write(const std::string& path, ContactLayout layout) {
        ContactOutputSwitches switches;
        switches.layout = layout;
        switches.csvColumns = {true, true};
        ContactOutputFile file;
        ASSERT_EQ(file.Open(path, switches), 0);
        for (const Person& person : kPeople) {
            auto record = std::make_unique<mdat>();
            record->ObjectType = OBJ_CONTACT;
            std::strcpy(record->FirstName, person.first);
            std::strcpy(record->LastName, person.last);
            std::strcpy(record->Company, person.company);
            std::strcpy(record->BusinessStreet, person.street);
            std::strcpy(record->Email, "a@example.com");
            ASSERT_EQ(file.Write(*record, Dir()), WRITE_OK);
            com_Deallocate(record.get(), Dir().c_str());
        }
        ASSERT_EQ(file.Close(), 0);
    }
};

TEST_F(ContactOutputPeer, PythonReadsEveryValueBack) {
    const std::string csvPath = Dir() + "contacts.csv", dirPath = Dir() + "contacts.dir.csv";
    Write(csvPath, ContactLayout::ContactCsv);
    // The built-in domain texts are no DN parts; a real import names its own.
    WriteFile(Dir() + "kxdomain.dat", "example.com\nsales.east\nold\n");
    Write(dirPath, ContactLayout::DirectoryImport);
    bool ok = false;
    const std::string output = RunPeer(PYTHON3_EXECUTABLE, {"-c", kReader, csvPath, dirPath}, "", ok);
    ASSERT_TRUE(ok) << "python3 failed";
    std::vector<std::vector<std::string>> rows;
    std::string line, dnLine;
    bool ldapMissing = false;
    std::stringstream in(output);
    while (std::getline(in, line)) {
        if (line == "NOLDAP") ldapMissing = true;
        else if (line.starts_with("DN\t")) dnLine = line.substr(3);
        else rows.push_back(Fields(line));
    }
    const size_t people = std::size(kPeople);
    ASSERT_EQ(rows.size(), 2 * (people + 1)) << output;
    const auto csvRows = std::vector(rows.begin(), rows.begin() + people + 1);
    const auto dirRows = std::vector(rows.begin() + people + 1, rows.end());
    ASSERT_EQ(csvRows[0].size(), 41u);
    ASSERT_EQ(dirRows[0].size(), 33u);
    for (size_t i = 0; i < people; ++i) {
        SCOPED_TRACE(kPeople[i].first);
        const std::vector<std::string>& csv = csvRows[i + 1];
        ASSERT_EQ(csv.size(), csvRows[0].size());
        EXPECT_EQ(csv[0], kPeople[i].first);
        EXPECT_EQ(csv[1], kPeople[i].last);
        EXPECT_EQ(csv[4], std::string(kPeople[i].first) + " " + kPeople[i].last);  // FileAs
        EXPECT_EQ(csv[20], kPeople[i].company);
        std::string street = kPeople[i].street;  // kept on one line, double quotes made single
        for (char& c : street) c = c == '\n' ? ' ' : c == '"' ? '\'' : c;
        EXPECT_EQ(csv[9], street);

        const std::vector<std::string>& dir = dirRows[i + 1];
        ASSERT_EQ(dir.size(), dirRows[0].size());
        const std::string fullName = std::string(kPeople[i].first) + " " + kPeople[i].last;
        EXPECT_EQ(dir[5], fullName);  // name
        EXPECT_EQ(dir[9], kPeople[i].first);
        EXPECT_EQ(dir[14], kPeople[i].last);
        EXPECT_EQ(dir[21], kPeople[i].company);
    }
    if (ldapMissing) FAIL() << "python3-ldap is not installed: the DNs were not parsed";
    const std::vector<std::string> names = Fields(dnLine);
    ASSERT_EQ(names.size(), people);
    for (size_t i = 0; i < people; ++i)
        EXPECT_EQ(names[i], std::string(kPeople[i].first) + " " + kPeople[i].last);
}

}  // namespace

namespace {

// A column of the contact CSV file and the record field it holds.
struct RecordColumn {
    const char* label;
    std::span<char> (*field)(mdat&);
};

const RecordColumn kRecordColumns[] = {
    {"First Name", [](mdat& r) { return std::span<char>(r.FirstName); }},
    {"Last Name", [](mdat& r) { return std::span<char>(r.LastName); }},
    {"Middle Name", [](mdat& r) { return std::span<char>(r.MiddleName); }},
    {"E-mail Address", [](mdat& r) { return std::span<char>(r.Email); }},
    {"Business Phone", [](mdat& r) { return std::span<char>(r.BusinessPhone); }},
    {"Business Fax", [](mdat& r) { return std::span<char>(r.BusinessFax); }},
    {"Direct Phone", [](mdat& r) { return std::span<char>(r.DirectPhone); }},
    {"Direct Fax", [](mdat& r) { return std::span<char>(r.DirectFax); }},
    {"Business Street", [](mdat& r) { return std::span<char>(r.BusinessStreet); }},
    {"Business Street 2", [](mdat& r) { return std::span<char>(r.BusinessStreet2); }},
    {"Business City", [](mdat& r) { return std::span<char>(r.BusinessCity); }},
    {"Business State", [](mdat& r) { return std::span<char>(r.BusinessState); }},
    {"Business Postal Code", [](mdat& r) { return std::span<char>(r.BusinessPostalCode); }},
    {"Business Country", [](mdat& r) { return std::span<char>(r.BusinessCountry); }},
    {"Mobile Phone", [](mdat& r) { return std::span<char>(r.MobilePhone); }},
    {"Pager", [](mdat& r) { return std::span<char>(r.Pager); }},
    {"Home Phone", [](mdat& r) { return std::span<char>(r.HomePhone); }},
    {"Web Page", [](mdat& r) { return std::span<char>(r.WebPage); }},
    {"Job Title", [](mdat& r) { return std::span<char>(r.ApptTitle); }},
    {"Company", [](mdat& r) { return std::span<char>(r.Company); }},
    {"Title", [](mdat& r) { return std::span<char>(r.NamePrefix); }},
    {"Categories", [](mdat& r) { return std::span<char>(r.Categories); }},
    {"Home Street", [](mdat& r) { return std::span<char>(r.HomeStreet); }},
    {"Home Street 2", [](mdat& r) { return std::span<char>(r.HomeStreet2); }},
    {"Home City", [](mdat& r) { return std::span<char>(r.HomeCity); }},
    {"Home State", [](mdat& r) { return std::span<char>(r.HomeState); }},
    {"Home Postal Code", [](mdat& r) { return std::span<char>(r.HomePostalCode); }},
    {"Home Country", [](mdat& r) { return std::span<char>(r.HomeCountry); }},
    {"Department", [](mdat& r) { return std::span<char>(r.Department); }},
    {"Location", [](mdat& r) { return std::span<char>(r.Location); }},
    {"Spouse", [](mdat& r) { return std::span<char>(r.Spouse); }},
    {"Manager's Name", [](mdat& r) { return std::span<char>(r.Manager); }},
    {"Assistant's Name", [](mdat& r) { return std::span<char>(r.Assistant); }},
    {"Home Fax", [](mdat& r) { return std::span<char>(r.HomeFax); }},
    {"Suffix", [](mdat& r) { return std::span<char>(r.Suffix); }},
    {"Birthday", [](mdat& r) { return std::span<char>(r.Birthday); }},
    {"Children", [](mdat& r) { return std::span<char>(r.Children); }},
    {"E-mail Display Name", [](mdat& r) { return std::span<char>(r.EmailDisplayName); }},
};

// Values of the record the layout has no column for: they are not expected
// back.
const RecordColumn kNoColumn[] = {
    {"E-mail 2 Address", [](mdat& r) { return std::span<char>(r.Email2); }},
    {"E-mail 3 Address", [](mdat& r) { return std::span<char>(r.Email3); }},
};
// Columns written that the reader does not take: "FileAs" is made of first
// and last name, and "UNID" is the source's identity of the record, which a
// new store gives itself.
const char* const kWrittenOnly[] = {"FileAs", "UNID"};

using Values = std::map<std::string, std::string>;

const Values kContacts[] = {
    {{"First Name", "Zo\xC3\xAB"}, {"Last Name", "O'Neil"}, {"Middle Name", "Ren\xC3\xA9""e"},
     {"E-mail Address", "zoe@example.com"}, {"E-mail 2 Address", "zoe@home.example"},
     {"E-mail 3 Address", "z.oneil@example.org"}, {"Business Phone", "+1 555 0100"},
     {"Mobile Phone", "+44 (20) 7946-0958"}, {"Home Phone", "'+1 555 0199"}, {"Business Fax", "-555 0101"},
     {"Pager", "+49 89/123.456"}, {"Business Street", "1 Main St\nSuite \"5\""}, {"Business Street 2", "Floor 3"},
     {"Business City", "Montr\xC3\xA9""al"}, {"Business State", "QC"}, {"Business Postal Code", "H2X 1Y4"},
     {"Business Country", "Canada"}, {"Home Street", "12 Rue d'Arc"}, {"Home City", "Qu\xC3\xA9""bec"},
     {"Home Postal Code", "G1R 4P5"}, {"Home Country", "Canada"}, {"Web Page", "https://example.com/~zoe?a=1&b=2"},
     {"Job Title", "Chef d'\xC3\xA9quipe"}, {"Company", "=HYPERLINK(\"http://x\")"}, {"Title", "Dr."},
     {"Categories", "Friends;Work;VIP"}, {"Department", "@Sales"}, {"Birthday", "03/14/1980"},
     {"Spouse", "L\xC3\xA9o"}, {"Children", "Ana, Ben"}, {"E-mail Display Name", "Zo\xC3\xAB O'Neil"},
     {"Notes", "line one\nline \"two\", with a comma\n=line three"}},
    {{"First Name", "\xE5\xA4\xAA\xE9\x83\x8E"}, {"Last Name", "\xE5\xB1\xB1\xE7\x94\xB0"},
     {"E-mail Address", "taro@example.jp"}, {"E-mail 2 Address", "yamada@example.jp"},
     {"Business Phone", "+81 3-1234-5678"}, {"Home Phone", "03-9876-5432"}, {"Mobile Phone", "+81 90 1234 5678"},
     {"Home Fax", "+81 3 5555 0000"}, {"Business Street", "\xE5\x8D\x83\xE4\xBB\xA3\xE7\x94\xB0\xE5\x8C\xBA 1-1"},
     {"Business City", "\xE6\x9D\xB1\xE4\xBA\xAC"}, {"Home Street", "2-2 Shibuya\n\xE6\xB8\x8B\xE8\xB0\xB7"},
     {"Company", "\xE6\xA0\xAA\xE5\xBC\x8F\xE4\xBC\x9A\xE7\xA4\xBE"}, {"Categories", "Work;Japan"},
     {"Web Page", "http://example.jp/"}, {"Manager's Name", "\xE9\x88\xB4\xE6\x9C\xA8"},
     {"Notes", "\xE4\xB8\x80\n\xE4\xBA\x8C\n\xE4\xB8\x89"}, {"Birthday", "12/01/1975"}},
    {{"First Name", "\xCE\x93\xCE\xB9\xCF\x8E\xCF\x81\xCE\xB3\xCE\xBF\xCF\x82"},
     {"Last Name", "\xCE\xA0\xCE\xB1\xCF\x80\xCE\xB1\xCE\xB4\xCF\x8C\xCF\x80\xCE\xBF\xCF\x85\xCE\xBB\xCE\xBF\xCF\x82"},
     {"E-mail Address", "gp@example.gr"}, {"E-mail 2 Address", "g@example.gr"}, {"E-mail 3 Address", "p@example.gr"},
     {"Business Phone", "+30 21 0123 4567"}, {"Direct Phone", "+30 21 0123 4568"}, {"Direct Fax", "+30 21 0123 4569"},
     {"Mobile Phone", "+30 69 1234 5678"}, {"Home Phone", "+30 (21) 0000.0000"},
     {"Business Street", "\xCE\x9F\xCE\xB4\xCF\x8C\xCF\x82 \xCE\x91\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xAC\xCF\x82 1"},
     {"Home Street", "Plaka 7"}, {"Home Street 2", "Apt. 2"}, {"Home City", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"},
     {"Home State", "Attica"}, {"Location", "Room 12"}, {"Assistant's Name", "Eleni"}, {"Suffix", "Jr."},
     {"Categories", "\xCE\xA6\xCE\xAF\xCE\xBB\xCE\xBF\xCE\xB9;Work"}, {"Birthday", "07/04/1990"},
     {"Web Page", "https://example.gr"}, {"Notes", "\xCE\xB1\n\xCE\xB2\n\xCE\xB3"}},
};

// The values a spreadsheet would run, which the file holds with an
// apostrophe before them (the reader takes it off again); international
// phone numbers are not among them.
const std::set<std::string> kGuarded[] = {{"Company", "Department", "Business Fax", "Home Phone"}, {}, {}};

// What the module's reader hands on, column by column.
std::vector<Values>* gReadBack = nullptr;

int KeepContact(mdat* record, const char*, const char* workDir, int) {
    Values values;
    for (const RecordColumn& column : kRecordColumns) values[column.label] = column.field(*record).data();
    std::vector<char> notes(65537, '\0');
    com_ReadNotes(record, notes.data(), notes.size(), workDir);
    values["Notes"] = notes.data();
    gReadBack->push_back(std::move(values));
    return 0;
}

int IgnoreStatus(mdat*, const char*, int, int*, int*, int*) { return 0; }

void SetField(std::span<char> field, const std::string& value) {
    ASSERT_LT(value.size(), field.size()) << value;
    std::memcpy(field.data(), value.c_str(), value.size() + 1);
}

// The contacts the module's reader hands on from the file, column by column.
std::vector<Values> ReadBack(const std::string& path) {
    std::vector<Values> readBack;
    gReadBack = &readBack;
    auto record = std::make_unique<mdat>();
    const std::string dir = std::filesystem::path(path).parent_path().string() + "/";
    CalendarRun run(record.get(), KeepContact, IgnoreStatus, dir);
    ContactSwitches readSwitches;
    EXPECT_EQ(ReadContactCsv(path, run, readSwitches), 0);
    com_Deallocate(record.get(), dir.c_str());
    gReadBack = nullptr;
    return readBack;
}

// The file's rows as Python's csv module reads them.
std::vector<std::vector<std::string>> PythonRows(const std::string& path) {
    bool ok = false;
    const std::string output = RunPeer(PYTHON3_EXECUTABLE, {"-c", kReader, path}, "", ok);
    EXPECT_TRUE(ok) << "python3 failed";
    std::vector<std::vector<std::string>> rows;
    std::stringstream in(output);
    for (std::string line; std::getline(in, line);) rows.push_back(Fields(line));
    return rows;
}

TEST_F(ContactOutputPeer, TheReaderAndPythonReadEveryColumnBack) {
    const std::string path = Dir() + "contacts.csv";
    ContactOutputSwitches switches;
    switches.csvColumns = {true, true};
    ContactOutputFile file;
    ASSERT_EQ(file.Open(path, switches), 0);
    for (const Values& contact : kContacts) {
        auto record = std::make_unique<mdat>();
        record->ObjectType = OBJ_CONTACT;
        for (const std::span<const RecordColumn> columns : {std::span<const RecordColumn>(kRecordColumns),
                                                           std::span<const RecordColumn>(kNoColumn)})
            for (const RecordColumn& column : columns)
                if (contact.contains(column.label)) SetField(column.field(*record), contact.at(column.label));
        std::strcpy(record->UNID, "0123456789ABCDEF");
        com_WriteNotes(record.get(), contact.at("Notes").c_str(), Dir().c_str());
        ASSERT_EQ(file.Write(*record, Dir()), WRITE_OK);
        com_Deallocate(record.get(), Dir().c_str());
    }
    // A list has no place in the file: it is skipped, and says so.
    auto list = std::make_unique<mdat>();
    list->ObjectType = OBJ_CONTACT;
    list->entry_type = ENTRY_DISTLIST;
    std::strcpy(list->ApptTitle, "Team");
    EXPECT_EQ(file.Write(*list, Dir()), WRITE_SKIPPED);
    ASSERT_EQ(file.Close(), 0);
    EXPECT_NE(ReadFile(Dir() + "vlmaster.log").find("distribution list \"Team\" skipped"), std::string::npos);

    std::vector<Values> readBack = ReadBack(path);
    EXPECT_EQ(CountCsvRecords(path), static_cast<int>(std::size(kContacts)));
    const std::vector<std::vector<std::string>> rows = PythonRows(path);

    ASSERT_EQ(readBack.size(), std::size(kContacts));
    ASSERT_EQ(rows.size(), std::size(kContacts) + 1);
    const std::vector<std::string>& header = rows[0];
    // Every column written is read back, or said not to be.
    std::set<std::string> known(std::begin(kWrittenOnly), std::end(kWrittenOnly));
    known.insert("Notes");
    for (const RecordColumn& column : kRecordColumns) known.insert(column.label);
    EXPECT_EQ(std::set<std::string>(header.begin(), header.end()), known);
    for (const RecordColumn& column : kNoColumn)
        EXPECT_EQ(std::find(header.begin(), header.end(), column.label), header.end()) << column.label;
    // The streets stay on one line: their line breaks are blanks and double
    // quotes single ones. The notes keep both (a quoted field holds them).
    const auto oneLine = [](std::string value) {
        for (char& c : value) {
            if (c == '\r' || c == '\n') c = ' ';
            else if (c == '"') c = '\'';
        }
        return value;
    };
    const std::set<std::string> oneLineColumns = {"Business Street", "Business Street 2", "Home Street",
                                                  "Home Street 2"};
    for (size_t i = 0; i < std::size(kContacts); ++i) {
        SCOPED_TRACE(kContacts[i].at("E-mail Address"));
        ASSERT_EQ(rows[i + 1].size(), header.size());
        Values python;
        for (size_t c = 0; c < header.size(); ++c) python[header[c]] = rows[i + 1][c];
        for (const RecordColumn& column : kRecordColumns) {
            const auto wrote = kContacts[i].find(column.label);
            std::string expected = wrote == kContacts[i].end() ? "" : wrote->second;
            if (oneLineColumns.contains(column.label)) expected = oneLine(expected);
            EXPECT_EQ(readBack[i][column.label], expected) << "reader, " << column.label;
            const bool guarded = kGuarded[i].contains(column.label);
            EXPECT_EQ(python[column.label], guarded ? "'" + expected : expected) << "python, " << column.label;
        }
        EXPECT_EQ(readBack[i]["Notes"], kContacts[i].at("Notes"));
        EXPECT_EQ(python["Notes"], kContacts[i].at("Notes"));
    }
}

// Notes of 21,500 characters over many lines are written whole, their line
// breaks and quotes kept: Python's csv module and the module's reader read
// them back as they were.
TEST_F(ContactOutputPeer, LongNotesArriveWholeWithTheirLines) {
    std::string notes;
    for (int line = 1; notes.size() < 21500; ++line)
        notes += "Line " + std::to_string(line) + " of \"the\" notes, \xC3\xA9t\xC3\xA9\n";
    notes.resize(21500);
    if ((notes.back() & 0xC0) == 0xC0) notes.back() = '.';  // never half a character
    const std::string path = Dir() + "long.csv";
    ContactOutputSwitches switches;
    ContactOutputFile file;
    ASSERT_EQ(file.Open(path, switches), 0);
    auto record = std::make_unique<mdat>();
    record->ObjectType = OBJ_CONTACT;
    std::strcpy(record->FirstName, "Lena");
    std::strcpy(record->LastName, "Long");
    com_WriteNotes(record.get(), notes.c_str(), Dir().c_str());
    ASSERT_EQ(file.Write(*record, Dir()), WRITE_OK);
    com_Deallocate(record.get(), Dir().c_str());
    ASSERT_EQ(file.Close(), 0);

    const std::vector<std::vector<std::string>> rows = PythonRows(path);
    ASSERT_EQ(rows.size(), 2u);
    const size_t column = std::find(rows[0].begin(), rows[0].end(), "Notes") - rows[0].begin();
    ASSERT_LT(column, rows[1].size());
    EXPECT_EQ(rows[1][column], notes);
    std::vector<Values> readBack = ReadBack(path);
    ASSERT_EQ(readBack.size(), 1u);
    EXPECT_EQ(readBack[0]["Notes"], notes);
}

}  // namespace
