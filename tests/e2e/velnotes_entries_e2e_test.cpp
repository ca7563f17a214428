// Whole jobs through vlrun with velnotes as the source of calendar entries,
// contacts, distribution lists and to-dos: each folder of the seeded mail
// file and reservations database into the HTML archive: every item arrives,
// the counts by status add up to the folder's count, and a second run
// writes nothing; under /EXRTF rich-text bodies arrive as RTF files beside
// the attachments and embedded documents.
#include "program_dir.h"
#include "notes_entries_seed.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {


std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

using namespace notes_entries;

class VelnotesEntriesJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velnotes-entries-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* d : {"out", "work"}) fs::create_directories(root_ / d);
        const ProgramRun seed = SeedDatabases(root_);
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
    }
    void TearDown() override { fs::remove_all(root_); }

    // One folder of the database into the HTML archive, under New York
    // time. Calendar entries and tasks become pages; an address book goes
    // to the archive's address file, which takes the items without content.
    // Switches go before the source's own; MoreLines end the job file.
    ProgramRun Run(const char* Database, int DataType, const char* Folder, const std::string& Switches = "",
                   const std::string& MoreLines = "") {
        const std::string target = (root_ / "out").string() + (DataType == 1 ? "/addresses.txt" : "/");
        const fs::path job = root_ / "job.txt";
        std::string source = SourceLines(root_, Database, DataType, Folder);
        source.replace(source.find("switches = "), 11, "switches = " + Switches);
        std::ofstream(job) << "datatype = " << DataType << "\n" << source << MoreLines
                           << "workdir = " << (root_ / "work").string() << "/\ntarget.system = 12\ntarget.tag = HTML\n"
                           << (DataType == 1 ? "target.adrtype = 1\n" : "")
                           << "target.database = " << target << "\nduplicates = "
                           << (root_ / "migrated.db").string() << "\n";
        setenv("TZ", "America/New_York", 1);
        ProgramRun run = RunProgram(kProgramPrefix + "vlrun", {job.string()}, (root_ / "vlrun.log").string());
        unsetenv("TZ");
        return run;
    }
    // The files below Dir by name.
    std::map<std::string, fs::path> Files(const fs::path& Dir) {
        std::map<std::string, fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(Dir))
            if (e.is_regular_file()) files[e.path().filename().string()] = e.path();
        return files;
    }
    std::string Pages() {
        std::string pages;
        for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
            if (e.is_regular_file()) pages += ReadAll(e.path());
        return pages;
    }

    fs::path root_;
};

// "<folder>: N items; converted a, duplicate b, ...; written w, failed f;
// attachments n": the counts by status add up to N.
void ExpectCountsAddUp(const std::string& Output, const std::string& Folder, int Converted, int Written) {
    const std::regex line(Folder + R"(: (\d+) items; ([^\n]*))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(Output, m, line)) << Output;
    const int total = std::stoi(m[1]);
    const std::string counts = m[2];
    int sum = 0;
    const std::regex count(R"((\w[\w ]*?) (\d+))");
    for (auto it = std::sregex_iterator(counts.begin(), counts.end(), count); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        if (name.find("written") != std::string::npos || name.find("failed") != std::string::npos ||
            name.find("attachments") != std::string::npos)
            continue;
        sum += std::stoi((*it)[2]);
    }
    EXPECT_EQ(sum, total) << m[0];
    EXPECT_NE(counts.find("converted " + std::to_string(Converted)), std::string::npos) << m[0];
    EXPECT_NE(counts.find("written " + std::to_string(Written) + ", failed 0"), std::string::npos) << m[0];
}

TEST_F(VelnotesEntriesJobTest, EveryEntryContactListAndTaskArrivesOnce) {
    struct Case {
        const char* database;
        int dataType;
        const char* folder;
        int converted, written;
        std::vector<std::string> texts;
    } const cases[] = {
        {"mail.nsf", 2, "Calendar", 4, 6, {"Dentist visit", "Company holiday", "Team sync", "Workshop", "Ann Lee"}},
        {"mail.nsf", 1, "Contacts", 3, 3, {}},
        {"mail.nsf", 3, "Tasks", 2, 4, {"Quarterly report", "Water the plants"}},
        {"rooms.nsf", 2, "Calendar", 1, 1, {"Board meeting", "Room 101"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.database) + " " + c.folder);
        const ProgramRun run = Run(c.database, c.dataType, c.folder);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ExpectCountsAddUp(run.output, c.folder, c.converted, c.written);
        const std::string pages = Pages();
        for (const std::string& text : c.texts) EXPECT_NE(pages.find(text), std::string::npos) << text;

        const ProgramRun again = Run(c.database, c.dataType, c.folder);
        ASSERT_EQ(again.exitCode, 0) << again.output;
        ExpectCountsAddUp(again.output, c.folder, 0, 0);
    }
}

// A note of the seed with more of what nsfseed takes than items: a body
// given as HTML, attachments, OLE objects.
std::string WithContent(const std::string& Note, const std::string& Content) {
    return Note.substr(0, Note.rfind('}')) + ", " + Content + "}";
}

std::string PartsSeed() {
    const std::string appointment = WithContent(
        Appointment("Budget review", "", "E2E-PARTS",
                    {Time("StartDateTime", NewYork(2026, 3, 12, 9)), Time("EndDateTime", NewYork(2026, 3, 12, 10))}),
        R"("body_html": "<p>Agenda: <b>quarterly numbers</b></p>",
           "attachments": [{"name": "minutes.txt", "text": "minutes of the review"}],
           "ole_objects": [{"name": "EXT1", "streams": [{"path": "Word.Document.8/WordDocument",
                                                          "text": "budget draft"}]}])");
    const std::string task = WithContent(
        Note({Text("Form", "Task"), Text("Subject", "Send invoices"), Number("DueState", 2),
              Time("StartDateTime", NewYork(2026, 3, 2, 9)), Time("DueDateTime", NewYork(2026, 3, 6, 17))}),
        R"("body_html": "<p>Invoices for <i>March</i></p>",
           "attachments": [{"name": "invoices.csv", "text": "client,amount"}])");
    // Before the job's task range.
    const std::string oldTask = WithContent(
        Note({Text("Form", "Task"), Text("Subject", "Old chores"), Number("DueState", 2),
              Time("StartDateTime", NewYork(2025, 6, 2, 9)), Time("DueDateTime", NewYork(2025, 6, 6, 17))}),
        R"("body_html": "<p>the old list</p>", "attachments": [{"name": "chores.txt", "text": "sweep"}])");
    return R"({"databases": [{"path": "parts.nsf", "mail": true, "info": "Parts\n\n\nStdR85Mail", "notes": [)" +
           appointment + ",\n" + task + ",\n" + oldTask + "]}]}";
}

// What a run leaves in the work directory of its parts and exports.
std::vector<std::string> PartLeftovers(const fs::path& WorkDir) {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(WorkDir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("PRT", 0) == 0 || e.path().extension() == ".rtf" || e.path().extension() == ".tmp" ||
            e.path().extension() == ".OLE" || name == "chores.txt" || name.rfind("Embedded Document", 0) == 0)
            left.push_back(name);
    }
    return left;
}

// Under /EXRTF the rich-text body of a calendar entry arrives as
// "Message.rtf" and that of a to-do as "temp.rtf", beside their
// attachments; the entry's embedded Word document arrives as a compound
// file that olefile reads. A to-do before the task range is passed over, and
// neither it nor the second run (which writes nothing) leaves a part file
// behind.
TEST_F(VelnotesEntriesJobTest, ExportedBodiesAttachmentsAndEmbeddedDocuments) {
    std::ofstream(root_ / "parts.json") << PartsSeed();
    const ProgramRun seed = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/nsfseed",
                                       {(root_ / "parts.json").string(), root_.string()},
                                       (root_ / "parts-seed.log").string());
    ASSERT_EQ(seed.exitCode, 0) << seed.output;

    const ProgramRun calendar = Run("parts.nsf", 2, "Calendar", "/EXRTF^");
    ASSERT_EQ(calendar.exitCode, 0) << calendar.output;
    ExpectCountsAddUp(calendar.output, "Calendar", 1, 1);
    std::map<std::string, fs::path> files = Files(root_ / "out");
    ASSERT_EQ(files.count("Message.rtf"), 1u) << calendar.output;
    const std::string rtf = ReadAll(files["Message.rtf"]);
    EXPECT_EQ(rtf.compare(0, 6, "{\\rtf1"), 0) << rtf;
    EXPECT_NE(rtf.find("quarterly numbers"), std::string::npos) << rtf;
    ASSERT_EQ(files.count("minutes.txt"), 1u);
    EXPECT_EQ(ReadAll(files["minutes.txt"]), "minutes of the review");
    ASSERT_EQ(files.count("Embedded Document.doc"), 1u) << calendar.output;
    const ProgramRun document = RunProgram(
        "/usr/bin/python3",
        {"-c", "import sys, olefile; sys.stdout.write(olefile.OleFileIO(sys.argv[1]).openstream('WordDocument').read().decode())",
         files["Embedded Document.doc"].string()},
        (root_ / "olefile.log").string());
    EXPECT_EQ(document.exitCode, 0) << document.output;
    EXPECT_EQ(document.output, "budget draft");
    EXPECT_EQ(files.count("EXT1"), 0u);  // the object's own file is not an attachment
    EXPECT_EQ(PartLeftovers(root_ / "work"), std::vector<std::string>{});

    fs::remove_all(root_ / "out");
    fs::create_directories(root_ / "out");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "second run");
        const ProgramRun tasks = Run("parts.nsf", 3, "Tasks", "/EXRTF^", "tasks.from = 2026-01-01\n");
        ASSERT_EQ(tasks.exitCode, 0) << tasks.output;
        ExpectCountsAddUp(tasks.output, "Tasks", run == 0 ? 1 : 0, run == 0 ? 1 : 0);
        EXPECT_EQ(PartLeftovers(root_ / "work"), std::vector<std::string>{});
    }
    files = Files(root_ / "out");
    ASSERT_EQ(files.count("temp.rtf"), 1u);
    const std::string taskRtf = ReadAll(files["temp.rtf"]);
    EXPECT_EQ(taskRtf.compare(0, 6, "{\\rtf1"), 0) << taskRtf;
    EXPECT_NE(taskRtf.find("March"), std::string::npos) << taskRtf;
    EXPECT_EQ(files.count("invoices.csv"), 1u);
    EXPECT_EQ(files.count("chores.txt"), 0u);
    EXPECT_EQ(Pages().find("Old chores"), std::string::npos);
}

// An entry whose note names no zone, its times in New York's summer time
// (the values' own zone and daylight bits), read by jobs in zones with
// other daylight rules: its instants are the values', 13:00 to 14:00 UTC.
TEST(VelnotesEntryZones, AnEntryWithoutZoneItemsKeepsTheInstantsItsValuesCarry) {
    std::string pattern = (fs::temp_directory_path() / "velnotes-entry-zones-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    std::ofstream(root / "seed.json")
        << R"({"client": {"directory": "client", "user": "CN=Jane Doe/O=Acme", "password": ")" << notes_entries::kPassword
        << R"(", "ini": {"EXTMGR_ADDINS": ")" << VELMORA_PROGRAM_DIR
        << R"(/velnotes.so"}}, "databases": [{"path": "mail.nsf", "mail": true, "info": "Jane's Mail\n\n\nStdR85Mail",)"
        << R"( "notes": [)"
        << Note({Text("Form", "Appointment"), Text("Subject", "Summer call"), Text("AppointmentType", "0"),
                 Time("StartDateTime", NewYork(2026, 7, 1, 9)), Time("EndDateTime", NewYork(2026, 7, 1, 10))})
        << "]}]}";
    const ProgramRun seed = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/nsfseed",
                                       {(root / "seed.json").string(), root.string()}, (root / "seed.log").string());
    ASSERT_EQ(seed.exitCode, 0) << seed.output;
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/Los_Angeles"}) {
        SCOPED_TRACE(zone);
        const std::string name = std::string(zone).substr(0, 3), out = (root / (name + ".ics")).string();
        std::ofstream(root / (name + ".txt")) << "datatype = 2\n" << SourceLines(root, "mail.nsf", 2, "Calendar")
                                              << "target.system = 16\ntarget.adrtype = 99\ntarget.tag = VCS\n"
                                              << "target.database = " << out << "\nworkdir = "
                                              << (root / (name + "-work")).string() << "/\n";
        setenv("TZ", zone, 1);
        const ProgramRun run = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun",
                                          {(root / (name + ".txt")).string()}, (root / (name + ".out")).string());
        unsetenv("TZ");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string written = ReadAll(out);
        EXPECT_NE(written.find("DTSTART:20260701T130000Z"), std::string::npos) << written;
        EXPECT_NE(written.find("DTEND:20260701T140000Z"), std::string::npos) << written;
    }
    fs::remove_all(root);
}

}  // namespace
