// Python's csv module reads back the contact CSV and directory import files
// the writer makes: every line has the header's column count and gives back
// the record's values; python3-ldap's DN parser reads each DN of the
// directory import file and gives back the contact's name.
#include "contact_output.h"
#include "peer_process.h"
#include "temp_dir.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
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

std::string FromHex(const std::string& hex) {
    std::string text;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return text;
}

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
