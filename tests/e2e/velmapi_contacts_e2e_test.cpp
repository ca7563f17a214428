// Contacts through vlrun: dist-list.pst's contact and distribution list go
// in an address-book job into a stand-in mailbox and into a NAB book
// (velccmail), and the mailbox's contacts come back out into another NAB
// book through velmapi's contacts reader. pffexport is the peer that says
// what the PST holds: the contact's fields and the list's one-off members.
// And a contact, a list and a recurring task of a seeded file go into
// another file and through the test system and back, field by field; so do
// the test system's round-trip records through a file.
#include "mapi_machine.h"
#include "round_trip_records.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kPst = std::string(VELMORA_SOURCE_DIR) + "/tests/data/pst/dist-list.pst";
const std::string kPffexport = "/usr/bin/pffexport";
// The clock of the test system's round trip: a day a record keeps as an
// instant shows there if it slips.
constexpr const char* kRoundTripZone = "Asia/Tokyo";

struct Member {
    std::string name, address;
};

// The value after a "Label:" line of a pffexport text file.
std::string Field(const std::string& text, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("\n" + label + ":\\t+([^\n]*)"))) return "";
    return m[1];
}

// The bytes of the value of the entry that pffexport maps to Tag.
std::vector<unsigned char> MappedValue(const std::string& values, const std::string& tag) {
    const size_t at = values.find("Maps to entry type:\t\t" + tag);
    std::vector<unsigned char> bytes;
    if (at == std::string::npos) return bytes;
    std::istringstream lines(values.substr(values.find("Value:\n", at) + 7));
    std::string line;
    while (std::getline(lines, line) && line.rfind("0x", 0) == 0) {
        std::istringstream hex(line.substr(line.find(':') + 1, 49));
        std::string two;
        while (hex >> two) bytes.push_back(static_cast<unsigned char>(std::stoi(two, nullptr, 16)));
    }
    return bytes;
}

// The members of a PT_MV_BINARY value as pffexport dumps it (a count, an
// offset per value, the values), each a Unicode one-off entry id: display
// name, address type and address after its 24-byte header.
std::vector<Member> OneOffMembers(const std::vector<unsigned char>& b) {
    auto u32 = [&](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24; };
    std::vector<Member> members;
    if (b.size() < 4) return members;
    const size_t count = u32(0);
    for (size_t i = 0; i < count; ++i) {
        const size_t from = u32(4 + 4 * i), to = i + 1 < count ? u32(8 + 4 * i) : b.size();
        std::vector<std::string> texts(1);
        for (size_t p = from + 24; p + 1 < to && texts.size() <= 3; p += 2) {
            const unsigned c = b[p] | b[p + 1] << 8;
            if (c == 0) texts.emplace_back();
            else texts.back() += static_cast<char>(c);  // the names here are ASCII
        }
        if (texts.size() >= 3) members.push_back({texts[0], texts[2]});
    }
    return members;
}

class VelmapiContactsE2eTest : public ::testing::Test {
protected:
    ProgramRun Run(const std::string& name, const std::string& sides, int dataType = 1) {
        const std::string job = root_ + name + ".txt";
        std::ofstream(job) << "datatype = " << dataType << "\n" << sides << "workdir = " << root_ << name
                           << "-work/\nduplicates = " << root_ << name << ".db\n";
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, root_ + name + ".log");
    }
    std::string Nab(const std::string& name) { return "target.system = 0\ntarget.adrtype = 1\ntarget.tag = NAB\n"
                                                      "target.database = " + root_ + name + "\n"; }

    mapi_testing::Machine machine_;
    std::string root_ = machine_.Dir();
};

// The quoted fields of the NAB rows of a book.
std::vector<std::vector<std::string>> Rows(const std::string& book) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(book);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != '"') continue;
        std::vector<std::string> fields;
        std::smatch m;
        std::string rest = line;
        while (std::regex_search(rest, m, std::regex("\"((?:[^\"]|\"\")*)\""))) {
            fields.push_back(m[1]);
            rest = m.suffix();
        }
        rows.push_back(fields);
    }
    return rows;
}

TEST_F(VelmapiContactsE2eTest, DistListPstMigratesIntoAMailboxAndANabBookAsPffexportSeesIt) {
    if (!fs::exists(kPst)) FAIL() << "no " << kPst;
    if (!fs::exists(kPffexport)) FAIL() << "pffexport is not installed";
    fs::copy_file(kPst, root_ + "in.pst");
    ASSERT_EQ(RunProgram(kPffexport, {"-d", "-q", "-t", root_ + "pff", root_ + "in.pst"}, root_ + "pff.log").exitCode, 0);
    std::string contactText, listValues;
    for (const auto& e : fs::recursive_directory_iterator(root_ + "pff.export")) {
        if (e.path().filename() == "Contact.txt") contactText = mapi_testing::ReadWhole(e.path());
        if (e.path().filename() == "ItemValues.txt" &&
            e.path().parent_path().filename().string().rfind("DistributionList", 0) == 0)
            listValues = mapi_testing::ReadWhole(e.path());
    }
    const std::string first = Field(contactText, "Given name"), last = Field(contactText, "Surname"),
                      email = Field(contactText, "Email address 1");
    const std::vector<Member> members = OneOffMembers(MappedValue(listValues, "0x00008054"));
    ASSERT_EQ(members.size(), 3u) << "pffexport shows the list's three one-off members";
    ASSERT_FALSE(email.empty());
    ASSERT_FALSE(MappedValue(listValues, "0x00008055").empty());

    const std::string pst = "source.system = 6\nsource.tag = OUTLOOK\nsource.database = " + root_ +
                            "in.pst\nconvert = Personal Folders^Contacts\n";
    const ProgramRun in = Run("in", pst + "target.system = 6\ntarget.tag = OUTLOOK\ntarget.database = EXCH01!!ann\n");
    ASSERT_EQ(in.exitCode, 0) << in.output << mapi_testing::ReadWhole(root_ + "in.log");
    const ProgramRun direct = Run("direct", pst + Nab("direct.nab"));
    ASSERT_EQ(direct.exitCode, 0) << direct.output;
    const ProgramRun out = Run("out", "source.system = 6\nsource.tag = OUTLOOK\nsource.database = EXCH01!!ann\n"
                                      "convert = Mailbox - Ann Example^Contacts\n" + Nab("out.nab"));
    ASSERT_EQ(out.exitCode, 0) << out.output << mapi_testing::ReadWhole(root_ + "out.log");

    for (const char* book : {"direct.nab", "out.nab"}) {
        SCOPED_TRACE(book);
        const auto rows = Rows(mapi_testing::ReadWhole(root_ + book));
        std::vector<std::string> person;
        std::vector<Member> listed;
        std::string listName;
        for (const auto& row : rows) {
            if (row.size() < 18) continue;
            if (row[0] == "U") person = row;
            if (row[0] == "G>") listName = row[1];
            if (row[0] == "UT") listed.push_back({row[1], row[17]});
        }
        ASSERT_FALSE(person.empty()) << mapi_testing::ReadWhole(root_ + book);
        // The written contact keeps the display name, not the name it is
        // filed under.
        EXPECT_EQ(person[1], Field(contactText, "Display name"));
        EXPECT_EQ(person[2], first);
        EXPECT_EQ(person[3], last);
        EXPECT_EQ(person[17], email);
        EXPECT_EQ(listName, Field(mapi_testing::ReadWhole(root_ + "pff.export/Top of Personal Folders/Contacts/"
                                                          "DistributionList00001/DistributionList.txt"),
                                  "Name"));
        ASSERT_EQ(listed.size(), members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            EXPECT_EQ(listed[i].name, members[i].name);
            EXPECT_EQ(listed[i].address, members[i].address);
        }
    }
}

// Copied into another file, a contact keeps every field its reader takes
// (its mailing address, second home phone, other fax, anniversary, children
// and code page among them) and the list its notes. Through the test system
// and back, the contact, the list and the task (its recurrence too) come
// back equal, and so do the records they make.
TEST_F(VelmapiContactsE2eTest, ContactsListsAndTasksComeBackFieldByField) {
    const std::string helper = std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/pst_round_trip.py";
    const auto python = [&](const std::vector<std::string>& args, const std::string& name) {
        std::vector<std::string> all = {"python3", helper};
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram("/usr/bin/env", all, root_ + name + ".out");
    };
    ASSERT_EQ(python({"seed", root_}, "seed").exitCode, 0);
    const ProgramRun seeded = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapiseed",
                                         {root_ + "store.json", root_ + "in.pst"}, root_ + "mapiseed.out");
    ASSERT_EQ(seeded.exitCode, 0) << seeded.output;
    const auto store = [&](const std::string& side, const std::string& file) {
        return side + ".system = 6\n" + side + ".tag = OUTLOOK\n" + side + ".database = " + root_ + file + "\n";
    };
    const auto testSystem = [&](const std::string& side, const std::string& dir) {
        return side + ".system = 39\n" + side + ".tag = DUMMY\n" + side + ".database = " + root_ + dir + "/\n";
    };
    // Each job for the contacts (an address-book job) and the tasks.
    const auto migrate = [&](const std::string& name, const std::string& sides) {
        for (const char* kind : {"contacts", "tasks"}) {
            const bool contacts = std::string(kind) == "contacts";
            const std::string job = name + "-" + kind;
            std::ofstream(root_ + job + ".txt")
                << "datatype = " << (contacts ? 1 : 3) << "\nconvert = Personal Folders^"
                << (contacts ? "Contacts" : "Tasks") << "\n" << sides << "workdir = " << root_ << job
                << "-work/\nduplicates = " << root_ << job << ".db\n";
            const ProgramRun run =
                RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {root_ + job + ".txt"}, root_ + job + ".log");
            ASSERT_EQ(run.exitCode, 0) << job << ": " << run.output;
        }
    };
    const auto dumped = [&](const std::string& file) {
        const ProgramRun dump = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapidump",
                                           {root_ + file, root_ + file + ".json"}, root_ + file + ".dump.out");
        EXPECT_EQ(dump.exitCode, 0) << dump.output;
        return root_ + file + ".json";
    };
    migrate("copy", store("source", "in.pst") + store("target", "copy.pst"));
    migrate("out", store("source", "in.pst") + testSystem("target", "first"));
    migrate("back", testSystem("source", "first") + store("target", "back.pst"));
    migrate("again", store("source", "back.pst") + testSystem("target", "second"));
    for (const char* file : {"copy.pst", "back.pst"}) {
        const ProgramRun compare = python({"compare-stores", root_ + "store.json", dumped(file)}, file);
        EXPECT_EQ(compare.exitCode, 0) << file << ":\n" << compare.output;
    }
    const ProgramRun records = python({"compare-records", root_ + "first", root_ + "second"}, "records");
    EXPECT_EQ(records.exitCode, 0) << records.output;
    // Every notes part is labelled with the charset its text is in.
    for (const auto& e : fs::recursive_directory_iterator(root_ + "first"))
        if (e.path().extension() == ".json") {
            EXPECT_NE(mapi_testing::ReadWhole(e.path().string()).find("\"charset\":\t\"utf-8\""), std::string::npos)
                << e.path();
        }
    // The task's recurrence reached the test system's record.
    const std::string task = [&] {
        for (const auto& e : fs::recursive_directory_iterator(root_ + "first"))
            if (e.path().extension() == ".json" && e.path().parent_path().filename() == "Tasks")
                return mapi_testing::ReadWhole(e.path().string());
        return std::string();
    }();
    for (const char* field : {"\"Recur_Type\":\t5", "\"DaysOfWeek\":\t2", "\"Occurrences\":\t5",
                              "\"RecurEnd\":\t\"2024-04-01T23:59:00Z\""})
        EXPECT_NE(task.find(field), std::string::npos) << field << " in " << task;
}

// The test system's contacts (family names first, middle names, second
// street lines), lists (their members so named, with notes) and tasks into
// a personal folders file and back, compared field by field: a person is
// shown by its own display name, not by the name it is filed under, and a
// list member keeps its name.
TEST_F(VelmapiContactsE2eTest, TestSystemRecordsComeBackThroughAPstFile) {
    const fs::path dir = root_ + "round-trip";
    round_trip::WriteRecords(dir / "in");
    const std::string file = "system = 6\ntag = OUTLOOK\ndatabase = " + (dir / "rt.pst").string() + "\n";
    const auto side = [](const std::string& Prefix, const std::string& Lines) {
        std::string out;
        for (size_t from = 0, end; (end = Lines.find('\n', from)) != std::string::npos; from = end + 1)
            out += Prefix + Lines.substr(from, end + 1 - from);
        return out;
    };
    const auto testSystem = [&](const fs::path& Dir) { return "system = 39\ntag = DUMMY\ndatabase = " + Dir.string() + "/\n"; };
    setenv("TZ", kRoundTripZone, 1);
    for (const auto& [dataType, folder] : {std::pair{1, "Contacts"}, std::pair{3, "Tasks"}}) {
        SCOPED_TRACE(folder);
        ProgramRun run = Run(std::string("rt-in-") + folder,
                             side("source.", testSystem(dir / "in")) + "convert = " + folder + "\n" + side("target.", file),
                             dataType);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        run = Run(std::string("rt-out-") + folder,
                  side("source.", file) + "convert = Personal Folders^" + folder + "\n" +
                      side("target.", testSystem(dir / "out")),
                  dataType);
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    unsetenv("TZ");
    // A task in a personal folders file has its dates and no whole-day flag.
    const ProgramRun check = round_trip::CompareRoundTrip(dir, kRoundTripZone, "task:AllDay");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("8 contacts and lists, 6 tasks agree"), std::string::npos) << check.output;
}

}  // namespace
