// Whole jobs through vlrun from a seeded Notes mail file into another Notes
// mail database (API calendar mode): persons, groups, to-dos and meetings,
// read back through velnotes into the HTML archive equal to their sources;
// a second run writes nothing; a note the client refuses stays unmarked and
// the next run writes it. And the contact, distribution list and recurring
// meeting of a public PST file through velmapi's PST store into Notes.
#include "program_dir.h"
#include "mapi_machine.h"
#include "notes_entries_seed.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {


using namespace notes_entries;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// "<folder>: N items; ... written w, failed f"
int Count(const std::string& Output, const std::string& Name) {
    std::smatch m;
    if (!std::regex_search(Output, m, std::regex(Name + " (\\d+)"))) return -1;
    return std::stoi(m[1]);
}

struct Folder {
    int dataType;
    const char* name;
    int written;  // notes the source folder gives
    // Archive lines that differ for a known reason, and the reason.
    const char* knownLines;
    const char* reason;
};
const Folder kFolders[] = {
    {2, "Calendar", 6, "To: ", "API calendar mode writes attendee addresses in lower case"},
    {1, "Contacts", 3, nullptr, nullptr},
    {3, "Tasks", 4, nullptr, nullptr},
};

// The archive with the known lines of the folder lower-cased (attendees).
std::string WithoutKnownDifferences(const std::string& Archive, const Folder& f) {
    if (!f.knownLines) return Archive;
    std::istringstream in(Archive);
    std::string out, line;
    while (std::getline(in, line)) {
        if (line.rfind(f.knownLines, 0) == 0)
            std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
        out += line + "\n";
    }
    return out;
}

// One line per document of an nsfdump file: form, title and what the
// archive does not show (the series flags of a meeting with the number of
// its parent's occurrences, a group's members, a to-do's due state).
const char* kSummary = R"(
import json, sys
for note in json.load(open(sys.argv[1]))['databases'][0]['notes']:
    items = {i['name'].lower(): i for i in note['items']}
    form = items.get('form', {}).get('text', '')
    if form not in ('Appointment', 'Person', 'Group', 'Task'):
        continue
    title = items.get('subject', items.get('listname', items.get('fullname', {}))).get('text', '')
    extra = items.get('$csflags', {}).get('text', '')
    if extra == 'c':
        extra += '/%d' % len(items['repeatinstancedates']['times'])
    if form == 'Group':
        extra = ';'.join(items['members']['texts'])
    if form == 'Task':
        extra = '%d' % items['duestate']['number']
    print('%s|%s|%s' % (form, title, extra))
)";

// The first five starts a repeating parent lists, in minutes after its
// first (Notes time values: hundredths of the UTC day, Julian day).
const char* kFirstOffsets = R"(
import json, sys
for note in json.load(open(sys.argv[1]))['databases'][0]['notes']:
    items = {i['name'].lower(): i for i in note['items']}
    if items.get('$csflags', {}).get('text') == 'c':
        minutes = [(t[1] & 0xFFFFFF) * 1440 + t[0] // 6000 for t in items['repeatinstancedates']['times'][:5]]
        print(','.join(str(m - minutes[0]) for m in minutes))
)";

// The summary lines of a Notes database's documents.
std::string Summary(const fs::path& Database) {
    const fs::path dir = Database.parent_path();
    const ProgramRun dump = RunProgram(kProgramPrefix + "nsfdump", {Database.string(), "-o", (dir / "dump.json").string()},
                                       (dir / "dump.log").string());
    EXPECT_EQ(dump.exitCode, 0) << dump.output;
    const ProgramRun summary =
        RunProgram("/usr/bin/python3", {"-c", kSummary, (dir / "dump.json").string()}, (dir / "summary.log").string());
    EXPECT_EQ(summary.exitCode, 0) << summary.output;
    return summary.output;
}

class VelnotesEntriesWriteJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velnotes-entries-write-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* d : {"work", "back"}) fs::create_directories(root_ / d);
        // The seeded source and rooms databases and an empty target mail
        // file. Both sides load their own copy of velnotes, while the
        // client's password add-in is the one first loaded: an ID file
        // without a password asks for none.
        std::string seed = Seed();
        const std::string password = R"("password": ")" + std::string(kPassword) + "\"";
        seed.replace(seed.find(password), password.size(), R"("password": "")");
        seed.insert(seed.size() - 2, R"(, {"path": "target.nsf", "mail": true, "info": "Target Mail\n\n\nStdR85Mail"})");
        std::ofstream(root_ / "seed.json") << seed;
        const ProgramRun run = RunProgram(kProgramPrefix + "nsfseed", {(root_ / "seed.json").string(), root_.string()},
                                          (root_ / "seed.log").string());
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    void TearDown() override {
        unsetenv("VELMORA_NOTES_FAULTS");
        if (!getenv("KEEP_E2E")) fs::remove_all(root_);
    }

    ProgramRun Job(const std::string& lines, const char* log) {
        const fs::path job = root_ / "job.txt";
        std::ofstream(job) << lines << "workdir = " << (root_ / "work").string() << "/\n";
        setenv("TZ", "America/New_York", 1);
        ProgramRun run = RunProgram(kProgramPrefix + "vlrun", {job.string()}, (root_ / log).string());
        unsetenv("TZ");
        return run;
    }
    // One folder of the source mail file into the target mail file.
    ProgramRun Migrate(const Folder& f) {
        return Job("datatype = " + std::to_string(f.dataType) + "\n" + SourceLines(root_, "mail.nsf", f.dataType, f.name) +
                       "target.system = 5\ntarget.tag = NOTES\ntarget.user = CN=Jane Doe/O=Acme\ntarget.password = " +
                       kPassword + "\ntarget.database = " + (root_ / "target.nsf").string() +
                       "\nduplicates = " + (root_ / "migrated.db").string() + "\n",
                   "migrate.log");
    }
    // One folder of a Notes database read into the HTML archive under dir;
    // the archive's text.
    std::string Archive(const char* database, const Folder& f, const std::string& dir) {
        const fs::path out = root_ / "back" / dir;
        fs::remove_all(out);
        fs::create_directories(out);
        const std::string target = out.string() + (f.dataType == 1 ? "/addresses.txt" : "/");
        const ProgramRun run =
            Job("datatype = " + std::to_string(f.dataType) + "\n" + SourceLines(root_, database, f.dataType, f.name) +
                    "target.system = 12\ntarget.tag = HTML\n" + (f.dataType == 1 ? "target.adrtype = 1\n" : "") +
                    "target.database = " + target + "\n",
                "back.log");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> pages;
        for (const auto& e : fs::recursive_directory_iterator(out))
            if (e.is_regular_file()) pages.push_back(e.path().filename().string() + "\n" + ReadAll(e.path()));
        std::sort(pages.begin(), pages.end());
        std::string all;
        for (const std::string& p : pages) all += p + "\n";
        return all;
    }

    fs::path root_;
};

TEST_F(VelnotesEntriesWriteJobTest, EntriesArriveEqualToTheirSourcesOnce) {
    for (const Folder& f : kFolders) {
        SCOPED_TRACE(f.name);
        const ProgramRun run = Migrate(f);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Count(run.output, "written"), f.written) << run.output;
        EXPECT_EQ(Count(run.output, "failed"), 0) << run.output;
        EXPECT_EQ(WithoutKnownDifferences(Archive("target.nsf", f, "target"), f),
                  WithoutKnownDifferences(Archive("mail.nsf", f, "source"), f))
            << (f.reason ? f.reason : "");

        const ProgramRun again = Migrate(f);
        ASSERT_EQ(again.exitCode, 0) << again.output;
        EXPECT_EQ(Count(again.output, "written"), 0) << again.output;
    }
    // What the archive does not show, from the target's notes: the to-dos'
    // states, the group's members, the repeating meeting's parent and
    // instance notes; the persons are named as their sources are (the
    // company by its full name, not its address).
    const std::string summary = Summary(root_ / "target.nsf");
    EXPECT_EQ(summary,
              "Appointment|Dentist visit|\n"
              "Appointment|Company holiday|\n"
              "Appointment|Team sync|c/3\n"
              "Appointment|Team sync|i\n"
              "Appointment|Workshop|\nAppointment|Workshop|\nAppointment|Workshop|\n"
              "Person|Ann Lee|\nPerson|Acme Widgets|\n"
              "Group|Project team|Ann Lee <ann@acme.example>;bob@example.org <bob@example.org>;Nobody Known <Nobody "
              "Known>\n"
              "Task|Quarterly report|1\nTask|Water the plants|2\nTask|Water the plants|2\nTask|Water the plants|2\n");
}

TEST_F(VelnotesEntriesWriteJobTest, ARefusedNoteIsWrittenByTheNextRun) {
    for (const Folder& f : kFolders) {
        SCOPED_TRACE(f.name);
        setenv("VELMORA_NOTES_FAULTS", "create=1", 1);
        const ProgramRun refused = Migrate(f);
        unsetenv("VELMORA_NOTES_FAULTS");
        ASSERT_EQ(refused.exitCode, 5) << "a job with an item not written fails\n" << refused.output;
        EXPECT_EQ(Count(refused.output, "failed"), 1) << refused.output;
        EXPECT_EQ(Count(refused.output, "written"), f.written - 1) << refused.output;

        const ProgramRun next = Migrate(f);
        ASSERT_EQ(next.exitCode, 0) << next.output;
        EXPECT_EQ(Count(next.output, "written"), 1) << next.output;
        EXPECT_EQ(Count(next.output, "failed"), 0) << next.output;
    }
}

// dist-list.pst's contact, its distribution list with three members and
// its weekly meeting (three dates deleted) into a Notes mail database.
TEST(VelnotesPstEntriesJobTest, DistListPstArrivesInNotes) {
    const std::string pst = std::string(VELMORA_SOURCE_DIR) + "/tests/data/pst/dist-list.pst";
    if (!fs::exists(pst)) FAIL() << "no " << pst;
    mapi_testing::Machine machine;
    const fs::path root = machine.Dir();
    fs::create_directories(root / "work");
    std::ofstream(root / "seed.json") << R"({"client": {"directory": "client", "user": "CN=Jane Doe/O=Acme", "password": "",
 "ini": {}}, "databases": [{"path": "target.nsf", "mail": true, "info": "Target Mail\n\n\nStdR85Mail"}]})";
    ASSERT_EQ(RunProgram(kProgramPrefix + "nsfseed", {(root / "seed.json").string(), root.string()},
                         (root / "seed.log").string()).exitCode, 0);
    for (const auto& [dataType, folder] : {std::pair{1, "Contacts"}, std::pair{2, "Calendar"}}) {
        std::ofstream(root / "job.txt") << "datatype = " << dataType << "\nsource.system = 6\nsource.tag = OUTLOOK\n"
                                        << "source.database = " << pst << "\nconvert = Personal Folders^" << folder
                                        << "\ntarget.system = 5\ntarget.tag = NOTES\ntarget.user = CN=Jane Doe/O=Acme\n"
                                        << "target.database = " << (root / "target.nsf").string()
                                        << "\nswitches = /NOTES^" << (root / "client").string() << "/^\n"
                                        << "workdir = " << (root / "work").string() << "/\n";
        setenv("TZ", "America/New_York", 1);
        const ProgramRun run = RunProgram(kProgramPrefix + "vlrun", {(root / "job.txt").string()}, (root / "vlrun.log").string());
        unsetenv("TZ");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Count(run.output, "failed"), 0) << run.output;
    }
    // The contact is named by its display name, as the list names it. The
    // meeting's series, weekly on Tuesdays without end: the first 4000
    // occurrences the client lists, less the deleted one.
    EXPECT_EQ(Summary(root / "target.nsf"),
              "Group|test dist list|contact name 1 <contact1@rjohnson.id.au>;dist name 1 <dist1@rjohnson.id.au>;"
              "dist name 2 <dist2@rjohnson.id.au>\n"
              "Person|contact name 1|\n"
              "Appointment|Test appointment|c/3999\n"
              "Appointment|Test appointment|i\n");
    // Its first occurrences, in minutes after the first: the second week
    // deleted, the fourth moved an hour later and the fifth two hours.
    const ProgramRun offsets =
        RunProgram("/usr/bin/python3", {"-c", kFirstOffsets, (root / "dump.json").string()}, (root / "offsets.log").string());
    EXPECT_EQ(offsets.output, "0,20160,30300,40440,50400\n");
}

}  // namespace
