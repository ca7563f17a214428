// The cells of every CSV file the module writes (the contact file, the
// directory import file, the name list and the calendar's companion file),
// read back by Python's csv module for the structure and the values, and by
// LibreOffice for what a spreadsheet program makes of them: no cell that
// came from an item may become a formula, and a phone number stays text.
#include "hex_bytes.h"
#include "contact_output.h"
#include "peer_process.h"
#include "temp_dir.h"
#include "vcs_output.h"
#include "velcore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each value an item may carry, and the cell a reader must find for it.
const struct {
    const char* value;
    const char* cell;
} kCells[] = {
    {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
    {"@SUM(1)", "'@SUM(1)"},
    {"-2+3", "'-2+3"},
    {"-1-1", "'-1-1"},
    // An international phone number can run nothing: it stands as it is.
    {"+1 555 0100", "+1 555 0100"},
    {"+1-555-0100", "+1-555-0100"},
    {"+1 555 0100 x", "'+1 555 0100 x"},
    {"\t=1+1", "'\t=1+1"},
    {" =1+1", "' =1+1"},
    {"\r=1+1", "'\r=1+1"},
    {"'=1+1", "''=1+1"},
    {"555 0100", "555 0100"},
    {"a=b", "a=b"},
};

// Per file (path in argv, ';' separates the fields of the name list) a line
// "FILE", then one line per row: its values as hex UTF-8, separated by tabs.
constexpr const char* kCsvReader = R"PY(
import csv, sys
for path in sys.argv[1:]:
    print('FILE')
    with open(path, newline='', encoding='utf-8') as f:
        for row in csv.reader(f, delimiter=';' if path.endswith('names.csv') else ','):
            print('\t'.join(v.encode('utf-8').hex() for v in row))
)PY";

// Per flat OpenDocument sheet (path in argv) one line per filled cell: "F"
// for a formula, else its value type, then a tab and its text as hex UTF-8
// (a line break in a cell is a new paragraph, a tab an element).
constexpr const char* kSheetReader = R"PY(
import sys, xml.etree.ElementTree as ET
T = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'
O = '{urn:oasis:names:tc:opendocument:xmlns:office:1.0}'
P = '{urn:oasis:names:tc:opendocument:xmlns:text:1.0}p'
def text_of(e):
    s = e.text or ''
    for c in e:
        s += ('\t' if c.tag.endswith('}tab') else text_of(c)) + (c.tail or '')
    return s
for path in sys.argv[1:]:
    for cell in ET.parse(path).iter(T + 'table-cell'):
        text = '\n'.join(text_of(p) for p in cell.iter(P))
        if not text and cell.get(T + 'formula') is None:
            continue
        kind = 'F' if cell.get(T + 'formula') is not None else cell.get(O + 'value-type', '')
        print(kind + '\t' + text.encode('utf-8').hex())
)PY";

using Rows = std::vector<std::vector<std::string>>;

// The rows of each file the CSV reader printed.
std::vector<Rows> ParseFiles(const std::string& output) {
    std::vector<Rows> files;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line == "FILE") {
            files.emplace_back();
            continue;
        }
        std::vector<std::string>& row = files.back().emplace_back();
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            row.push_back(FromHex(line.substr(start, tab - start)));
        row.push_back(FromHex(line.substr(start)));
    }
    return files;
}

// The value of the column titled `title` in each row after the header.
std::vector<std::string> Column(const Rows& rows, const std::string& title) {
    std::vector<std::string> values;
    size_t index = 0;
    while (index < rows.at(0).size() && rows[0][index] != title) ++index;
    EXPECT_LT(index, rows[0].size()) << title;
    for (size_t r = 1; r < rows.size(); ++r) values.push_back(index < rows[r].size() ? rows[r][index] : "?");
    return values;
}

std::string FindTool(const char* name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/opt/libreoffice/program/"})
        if (access((std::string(dir) + name).c_str(), X_OK) == 0) return std::string(dir) + name;
    return {};
}

class CsvCellsPeer : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        com_SetGlobal(GLOBAL_WORKDIR, 0, Dir().c_str());
        com_SetGlobal(GLOBAL_MASTERLOG, 0, (Dir() + "vlmaster.log").c_str());
        WriteContacts(Dir() + "contacts.csv", ContactLayout::ContactCsv);
        WriteContacts(Dir() + "directory.csv", ContactLayout::DirectoryImport);
        WriteContacts(Dir() + "names.csv", ContactLayout::NameList);
        WriteCalendar();
    }

    std::vector<std::string> Files() const {
        return {Dir() + "contacts.csv", Dir() + "directory.csv", Dir() + "names.csv", Dir() + "cal.CSV"};
    }

    // A contact per cell, the value in each field checked below.
    void WriteContacts(const std::string& path, ContactLayout layout) {
        ContactOutputSwitches switches;
        switches.layout = layout;
        ContactOutputFile file;
        ASSERT_EQ(file.Open(path, switches), 0);
        for (const auto& c : kCells) {
            auto record = std::make_unique<mdat>();
            record->ObjectType = OBJ_CONTACT;
            for (char* field : {record->FirstName, record->LastName, record->Email, record->BusinessPhone,
                                record->MobilePhone, record->HomePhone, record->Company, record->ApptTitle,
                                record->Department, record->BusinessCity})
                std::strcpy(field, c.value);
            ASSERT_EQ(file.Write(*record, Dir()), WRITE_OK);
            com_Deallocate(record.get(), Dir().c_str());
        }
        ASSERT_EQ(file.Close(), 0);
    }

    // An event per cell, the value its title and its notes.
    void WriteCalendar() {
        CalendarOutputFile file;
        ASSERT_EQ(file.OpenCalendar(Dir() + "cal.vcs", {false, true}), 0);
        for (const auto& c : kCells) {
            auto record = std::make_unique<mdat>();
            record->ObjectType = OBJ_APPT;
            std::strcpy(record->ApptTitle, c.value);
            com_WriteNotes(record.get(), c.value, Dir().c_str());
            ASSERT_EQ(file.WriteEvent(*record, Dir()), WRITE_OK);
            com_Deallocate(record.get(), Dir().c_str());
        }
        ASSERT_EQ(file.Close(), CLOSE_OK);
    }
};

TEST_F(CsvCellsPeer, PythonReadsEachCellGuarded) {
    if (access(PYTHON3_EXECUTABLE, X_OK) != 0) FAIL() << "python3 is not installed (scripts/install-deps.sh)";
    std::vector<std::string> args = {"-c", kCsvReader};
    for (const std::string& file : Files()) args.push_back(file);
    bool ok = false;
    const std::string output = RunPeer(PYTHON3_EXECUTABLE, args, "", ok);
    ASSERT_TRUE(ok) << output;
    const std::vector<Rows> files = ParseFiles(output);
    ASSERT_EQ(files.size(), 4u) << output;
    const Rows& contacts = files[0];
    const Rows& directory = files[1];
    const Rows& companion = files[3];
    Rows names = files[2];
    names.insert(names.begin(), {"name", "address"});  // the name list has no header
    const struct {
        const Rows& rows;
        std::vector<std::string> titles;
        bool fullName;  // first and last name
    } checks[] = {
        {contacts,
         {"First Name", "Last Name", "E-mail Address", "Business Phone", "Mobile Phone", "Home Phone", "Company",
          "Job Title", "Department", "Business City"},
         false},
        {directory,
         {"mail", "givenName", "sn", "telephoneNumber", "mobile", "homePhone", "company", "title", "department",
          "l"},
         false},
        {directory, {"name", "cn", "displayName", "mailNickname"}, true},
        {names, {"address"}, false},
        {names, {"name"}, true},
        {companion, {"Subject", "Notes"}, false},
    };
    for (const auto& check : checks) {
        ASSERT_EQ(check.rows.size(), std::size(kCells) + 1) << check.titles[0];
        for (const std::vector<std::string>& row : check.rows)
            EXPECT_EQ(row.size(), check.rows[0].size()) << check.titles[0];
        for (const std::string& title : check.titles) {
            const std::vector<std::string> values = Column(check.rows, title);
            for (size_t i = 0; i < std::size(kCells); ++i) {
                // A full name of two phone numbers ("+1 555 +1 555") is no
                // phone number: it is guarded.
                const bool phone = kCells[i].value[0] == '+' && kCells[i].cell[0] == '+';
                const std::string expected = !check.fullName ? kCells[i].cell
                                             : phone ? std::string("'") + kCells[i].value + " " + kCells[i].value
                                                     : std::string(kCells[i].cell) + " " + kCells[i].value;
                EXPECT_EQ(values[i], expected) << title;
            }
        }
    }
}

TEST_F(CsvCellsPeer, LibreOfficeMakesNoFormulaAndKeepsThePhoneNumbersText) {
    const std::string soffice = FindTool("soffice");
    if (soffice.empty())
        FAIL() << "LibreOffice (soffice, Debian package libreoffice-calc-nogui) is not installed";
    if (access(PYTHON3_EXECUTABLE, X_OK) != 0) FAIL() << "python3 is not installed (scripts/install-deps.sh)";
    // Commas and semicolons both separate, so one run reads the name list
    // too; formulas are evaluated, as a spreadsheet opening the file would.
    const std::string profile = "-env:UserInstallation=file://" + Dir() + "lo-profile";
    std::vector<std::string> args = {profile, "--headless", "--infilter=CSV:44/59,34,76,1,,1033,false,false,false,false,false,false,true",
                                     "--convert-to", "fods", "--outdir", Dir() + "sheets"};
    for (const std::string& file : Files()) args.push_back(file);
    bool ok = false;
    const std::string converted = RunPeer(soffice, args, "", ok);
    ASSERT_TRUE(ok) << converted;
    for (const std::string& file : Files()) {
        SCOPED_TRACE(file);
        const std::string stem = file.substr(file.rfind('/') + 1, file.rfind('.') - file.rfind('/') - 1);
        const std::string output = RunPeer(PYTHON3_EXECUTABLE, {"-c", kSheetReader, Dir() + "sheets/" + stem + ".fods"}, "", ok);
        ASSERT_TRUE(ok) << output;
        std::multimap<std::string, std::string> cells;  // text -> value type
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            const size_t tab = line.find('\t');
            const std::string kind = line.substr(0, tab), text = FromHex(line.substr(tab + 1));
            EXPECT_NE(kind, "F") << "a formula: " << text;
            cells.emplace(text, kind);
        }
        for (const auto& c : kCells) {
            std::string shown = c.cell;  // a CR in a cell is a line break there
            std::replace(shown.begin(), shown.end(), '\r', '\n');
            const auto [from, to] = cells.equal_range(shown);
            EXPECT_NE(from, to) << "no cell " << c.cell;
            for (auto it = from; it != to; ++it) EXPECT_EQ(it->second, "string") << c.cell;
        }
    }
}

}  // namespace
