// Python's csv module writes the contact files the reader reads: its quoting
// of delimiters, double quotes and line breaks, in ',' and ';' files, in
// ISO-8859-1, UTF-8 with a byte-order mark and without, and UTF-16.
#include "contact_fixture.h"
#include "peer_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Input: per file a line "F <path> <delimiter> <encoding>", then one row
// per line with its values as hex UTF-8 (fields separated by tabs). The
// first row of a file is its header.
constexpr const char* kWriter = R"PY(
import csv, sys
files = {}
for line in sys.stdin.read().splitlines():
    f = line.split('\t')
    if f[0] == 'F':
        path, delimiter, encoding = f[1:]
        files[path] = []
        files[path].append((delimiter, encoding))
    else:
        files[path].append([bytes.fromhex(v).decode('utf-8') for v in f])
for path, (form, *rows) in files.items():
    with open(path, 'w', newline='', encoding=form[1]) as out:
        csv.writer(out, delimiter=form[0]).writerows(rows)
)PY";

std::string Hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

class ContactCsvPeer : public ContactReaderTest {
protected:
    void SetUp() override {
        ContactReaderTest::SetUp();
        if (!std::filesystem::exists(PYTHON3_EXECUTABLE))
            FAIL() << "python3 was not found when the build was configured (scripts/install-deps.sh installs it)";
    }
};

TEST_F(ContactCsvPeer, ReadsWhatPythonWrites) {
    const std::vector<std::vector<std::string>> rows = {
        {"First Name", "Last Name", "E-mail Address", "Company", "Notes"},
        {"Ann", "Lee", "ann@example.com", "Acme, Inc.", "plain"},
        {"a\"b", "O'Neil", "q@example.com", "say \"hi\"", "line one\nline two\n"},
        {"semi;colon", "x", "s@example.com", "", "\"\"quoted\"\""},
        {"Jos\xC3\xA9", "M\xC3\xBCller", "j@example.com", "Caf\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"", "", "only@example.com", "", ""},
    };
    const struct {
        const char* delimiter;
        const char* encoding;
    } files[] = {{",", "latin-1"}, {";", "latin-1"}, {",", "utf-8-sig"}, {",", "utf-8"}, {";", "utf-16"}};
    std::string input;
    for (const auto& file : files) {
        input += std::string("F\t") + Dir() + file.encoding + file.delimiter + ".csv\t" + file.delimiter + "\t" +
                 file.encoding + "\n";
        for (const auto& row : rows) {
            for (size_t i = 0; i < row.size(); ++i) input += (i ? "\t" : "") + Hex(row[i]);
            input += "\n";
        }
    }
    bool ok = false;
    RunPeer(PYTHON3_EXECUTABLE, {"-c", kWriter}, input, ok);
    ASSERT_TRUE(ok) << "python3 failed";
    for (const auto& file : files) {
        SCOPED_TRACE(std::string(file.delimiter) + " " + file.encoding);
        recorder_ = ContactRecorder{};
        switches_ = ContactSwitches{};
        ASSERT_EQ(ReadCsv(Dir() + file.encoding + file.delimiter + ".csv"), 0) << Log();
        ASSERT_EQ(recorder_.contacts.size(), rows.size() - 1);
        for (size_t i = 1; i < rows.size(); ++i) {
            const HandedContact& got = recorder_.contacts[i - 1];
            EXPECT_EQ(got.first, rows[i][0]);
            EXPECT_EQ(got.last, rows[i][1]);
            EXPECT_EQ(got.email, rows[i][2]);
            EXPECT_EQ(got.company, rows[i][3]);
            EXPECT_EQ(WithoutCr(got.notes), rows[i][4]);
        }
    }
}

}  // namespace
