// Killed jobs with velexpress as the target of contacts, calendars and
// tasks, and their re-runs: the test system's records (two folders) go into
// each kind of output file, the job dies after the first folder and two
// records of the second, a torn record and a torn key line are left at the
// files' ends, and the re-run must give every source record exactly once in
// files that Python's csv module and python3-icalendar read (the file a
// complete job writes); a run that finds every item migrated leaves the
// files as they were; a key line that names bytes the output lost is not
// trusted; a sync that fails leaves its items unrecorded, and the re-run
// does not write them twice.
#include "express_job_dir.h"
#include "run_program.h"
#include "weekly_series_ics.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace express_e2e;

const std::string kReader = kSource + "/modules/express/tests/peer/output_files.py";
const std::vector<std::string> kTitles = {"A1", "A2", "A3", "B1", "B2", "B3", "B4"};
constexpr char kKeySuffix[] = ".velmora-keys";

struct OutputKind {
    const char* name;
    int dataType;
    int adrType;
    const char* tag;
    const char* file;
    const char* switches;
    const char* torn;  // what a kill in the middle of a record leaves
};

const OutputKind kKinds[] = {
    {"contact CSV", 1, 2, "CSV", "contacts.csv", "", "\"Torn\",\"Half"},
    {"directory import", 1, 2, "CSV", "directory.csv", "/ACTDIR^", "\"CN=Torn"},
    {"name list", 1, 2, "CSV", "names.txt", "/D153^", "Torn;to"},
    {"calendar", 2, 99, "VCS", "calendar.vcs", "", "BEGIN:VEVENT\nUID:torn\nSUMM"},
    {"calendar in wrappers", 2, 99, "VCS", "calendar.vcs", "/D301^", "BEGIN:VCALENDAR\nVERSION:2.0\n"},
    {"Evolution calendar", 2, 99, "VCS", "calendar.vcs", "/XIMIAN^", "BEGIN:VEVENT\n"},
    {"calendar and companion", 2, 99, "VCS", "calendar.vcs", "/CSVTASK^", "BEGIN:VEVENT\nUID:t"},
    {"tasks", 3, 100, "VCS", "tasks.vcs", "", "BEGIN:VTODO\nVERSION:3.0\n"},
};

// A record of the test system for the kind, titled `title`.
std::string Record(int dataType, const std::string& title, int day) {
    const std::string date = "\"2024-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    switch (dataType) {
        case 1:
            return "{\"ObjectType\": 1, \"FirstName\": \"" + title + "\", \"LastName\": \"Person\", \"Email\": \"" +
                   title + "@example.com\"}";
        case 2:
            return "{\"ObjectType\": 2, \"ApptTitle\": \"" + title + "\", \"StartDate\": " + date +
                   "T09:00:00Z\", \"EndDate\": " + date + "T10:00:00Z\"}";
        default:
            return "{\"ObjectType\": 3, \"ApptTitle\": \"" + title + "\", \"StartDate\": " + date +
                   "T09:00:00Z\", \"EndDate\": " + date + "T17:00:00Z\"}";
    }
}

// The header line of the default contact CSV layout, as Outlook exports it.
std::string ContactCsvHeaderLine() {
    return "\"First Name\",\"Last Name\",\"Middle Name\",\"E-mail Address\",\"Business Phone\",\"Business Fax\","
           "\"Direct Phone\",\"Direct Fax\",\"Business Street\",\"Business Street 2\",\"Business City\","
           "\"Business State\",\"Business Postal Code\",\"Business Country\",\"Mobile Phone\",\"Pager\","
           "\"Home Phone\",\"Web Page\",\"Job Title\",\"Company\",\"Title\",\"Categories\",\"Home Street\","
           "\"Home Street 2\",\"Home City\",\"Home State\",\"Home Postal Code\",\"Home Country\",\"Department\","
           "\"Location\",\"Spouse\",\"Manager's Name\",\"Assistant's Name\",\"Home Fax\",\"Suffix\",\"Birthday\","
           "\"Children\",\"E-mail Display Name\",\"Notes\"\r\n";
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

class VelexpressRerunTest : public JobDirTest {
protected:
    // The source written anew, with no output and no store of migrated items.
    void StartAfresh(int dataType) {
        WriteSource(dataType);
        fs::remove_all(root_ / "out");
        fs::remove(root_ / "migrated.db");
    }

    // Folder A holds three records, folder B four.
    void WriteSource(int dataType) {
        fs::remove_all(root_ / "in");
        for (size_t i = 0; i < kTitles.size(); ++i)
            WriteAll(root_ / "in" / kTitles[i].substr(0, 1) / (kTitles[i] + ".json"),
                     Record(dataType, kTitles[i], static_cast<int>(i) + 1));
    }

    ProgramRun Run(const OutputKind& kind, const std::string& switches) {
        WriteAll(root_ / "job.txt",
                 "datatype = " + std::to_string(kind.dataType) + "\nsource.system = 39\nsource.tag = DUMMY\n"
                 "source.database = " + (root_ / "in").string() + "\ntarget.system = 16\ntarget.adrtype = " +
                 std::to_string(kind.adrType) + "\ntarget.tag = " + kind.tag + "\ntarget.database = " +
                 Output(kind).string() + "\nswitches = " + kind.switches + switches + "\nworkdir = " +
                 (root_ / "work").string() + "/\nduplicates = " + (root_ / "migrated.db").string() + "\n");
        return RunProgram(kProgramDir + "/vlrun", {(root_ / "job.txt").string()}, (root_ / "vlrun.log").string());
    }

    fs::path Output(const OutputKind& kind) const { return root_ / "out" / kind.file; }
    fs::path Companion() const { return root_ / "out" / "calendar.CSV"; }

    // How often each title is a record of the file, as Python reads it: a
    // CSV row holding it, or a VEVENT or VTODO summary.
    std::map<std::string, int> TitlesRead(const fs::path& file, bool csv,
                                          const std::vector<std::string>& titles = kTitles) {
        const ProgramRun run = RunProgram("/usr/bin/python3", {kReader, csv ? "csv" : "calendars", file.string()},
                                          (root_ / "python.log").string());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::map<std::string, int> seen;
        cJSON* root = cJSON_Parse(run.output.c_str());
        const cJSON* entry = nullptr;
        cJSON_ArrayForEach(entry, root) {
            std::string text;
            if (csv) {
                const cJSON* cell = nullptr;
                cJSON_ArrayForEach(cell, entry) text += std::string(cell->valuestring) + "|";
            } else {
                const cJSON* summary = cJSON_GetObjectItemCaseSensitive(entry, "summary");
                text = cJSON_IsString(summary) ? summary->valuestring : "";
            }
            for (const std::string& title : titles)
                if (text.find(title) != std::string::npos) ++seen[title];
        }
        cJSON_Delete(root);
        return seen;
    }

    // Every title once in the output (and the companion file), read by the
    // independent readers; every VCALENDAR ended.
    void ExpectEachRecordOnce(const OutputKind& kind) {
        const std::string text = ReadAll(Output(kind));
        const bool csv = kind.dataType == 1;
        std::map<std::string, int> once;
        for (const std::string& title : kTitles) once[title] = 1;
        EXPECT_EQ(TitlesRead(Output(kind), csv), once) << text;
        if (!csv) {
            size_t begins = 0, ends = 0;
            for (size_t at = 0; (at = text.find("BEGIN:VCALENDAR", at)) != std::string::npos; ++at) ++begins;
            for (size_t at = 0; (at = text.find("END:VCALENDAR", at)) != std::string::npos; ++at) ++ends;
            EXPECT_EQ(begins, ends) << text;
        }
        if (std::string(kind.switches) == "/CSVTASK^") {
            EXPECT_EQ(TitlesRead(Companion(), true), once);
            EXPECT_EQ(ReadAll(Companion()).find("\"Subject\"", 1), std::string::npos) << "one header";
        }
    }
};

TEST_F(VelexpressRerunTest, AKilledJobsRerunGivesEveryRecordOnce) {
    for (const OutputKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        StartAfresh(kind.dataType);
        // A complete job, then the same job into a file of its own, killed.
        EXPECT_EQ(WrittenItems(Run(kind, "").output), 7);
        const std::string complete = ReadAll(Output(kind));
        fs::remove_all(root_ / "out");
        fs::remove(root_ / "migrated.db");
        const ProgramRun killed = Run(kind, "/DUMMYKILLAFTER^5^");
        ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
        const std::string partial = ReadAll(Output(kind));
        EXPECT_NE(partial.find("B2"), std::string::npos);
        EXPECT_EQ(partial.find("B3"), std::string::npos);
        if (kind.dataType == 1) {
            EXPECT_EQ(TitlesRead(Output(kind), true),
                      (std::map<std::string, int>{{"A1", 1}, {"A2", 1}, {"A3", 1}, {"B1", 1}, {"B2", 1}}));
        }
        // The kill tore a record and its key line.
        WriteAll(Output(kind), ReadAll(Output(kind)) + kind.torn);
        const fs::path keys = Output(kind).string() + kKeySuffix;
        WriteAll(keys, ReadAll(keys) + "0123456789abcdef");

        // Folder A was recorded; B1 and B2 are in the files unrecorded.
        const ProgramRun rerun = Run(kind, "");
        EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
        EXPECT_EQ(WrittenItems(rerun.output), 4) << rerun.output;
        ExpectEachRecordOnce(kind);
        // The re-run goes on after the last record the kill left: the file
        // is the one a complete job writes.
        EXPECT_EQ(ReadAll(Output(kind)), complete);

        const std::string before = ReadAll(Output(kind));
        EXPECT_EQ(WrittenItems(Run(kind, "").output), 0);
        EXPECT_EQ(ReadAll(Output(kind)), before) << "a run that writes nothing changes nothing";
    }
}

// The user's own file at the target path, in the layout the job writes (a
// calendar or task file of its version, a contact CSV with its header, its
// last line without a line end): it keeps its entry, the job adds its own
// (a calendar's before its END:VCALENDAR), another job with its own store
// adds its entry, the first job run again adds nothing, and a row added by
// hand stays. Python's readers find every entry once. A calendar of another
// version, and a contact CSV or NAB file given to a name list job, are
// refused, named, and stay byte for byte.
TEST_F(VelexpressRerunTest, AUsersOwnFileKeepsWhatItHolds) {
    const struct {
        size_t kind;  // in kKinds
        std::string mine;
        std::string byHand;  // a row added after the jobs, or none
    } cases[] = {
        {0, ContactCsvHeaderLine() + "\"Mine\",\"Own\",\"\",\"mine@example.com\"", "\"Hand\",\"Added\"\n"},
        {3, "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Mine: my dentist appointment\r\n"
            "DTSTART:20240105T090000Z\r\nDTEND:20240105T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", ""},
        {5, std::string(kCalendarBegin) + "BEGIN:VEVENT\r\nUID:mine@example.com\r\nDTSTAMP:20240101T000000Z\r\n"
            "SUMMARY:Mine: my dentist appointment\r\nDTSTART:20240105T090000Z\r\nEND:VEVENT\r\n" + kCalendarEnd, ""},
        {7, "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VTODO\nSUMMARY:Mine\nEND:VTODO\nEND:VCALENDAR\n\n", ""},
    };
    const std::vector<std::string> titles = {"A1", "A2", "A3", "B1", "B2", "B3", "B4", "Mine", "C1", "Hand"};
    for (const auto& c : cases) {
        const OutputKind& kind = kKinds[c.kind];
        SCOPED_TRACE(kind.name);
        StartAfresh(kind.dataType);
        WriteAll(Output(kind), c.mine);
        ProgramRun run = Run(kind, "");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(WrittenItems(run.output), 7) << run.output;
        EXPECT_TRUE(ReadAll(Output(kind)).starts_with(c.mine.substr(0, c.mine.rfind("END:VCALENDAR"))));
        // The entries end their lines as the file does.
        const std::string added = ReadAll(Output(kind));
        EXPECT_EQ(Count(added, "\n"), c.mine.find("\r\n") != std::string::npos ? Count(added, "\r\n") : Count(added, "\n"))
            << added;
        if (c.mine.find("\r\n") == std::string::npos) {
            EXPECT_EQ(Count(added, "\r\n"), 0u) << added;
        }

        // Job B: its own source and store.
        const fs::path jobA = root_ / "job.txt";
        const std::string a = ReadAll(jobA);
        fs::create_directories(root_ / "other" / "C");
        WriteAll(root_ / "other" / "C" / "C1.json", Record(kind.dataType, "C1", 20));
        std::string b = a;
        b.replace(b.find((root_ / "in").string()), (root_ / "in").string().size(), (root_ / "other").string());
        b.replace(b.find("migrated.db"), 11, "other.db");
        WriteAll(root_ / "jobB.txt", b);
        fs::remove(root_ / "other.db");
        run = RunProgram(kProgramDir + "/vlrun", {(root_ / "jobB.txt").string()}, (root_ / "vlrun.log").string());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(WrittenItems(run.output), 1) << run.output;
        if (!c.byHand.empty()) WriteAll(Output(kind), ReadAll(Output(kind)) + c.byHand);
        const std::string before = ReadAll(Output(kind));
        run = Run(kind, "");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(WrittenItems(run.output), 0) << run.output;
        EXPECT_EQ(ReadAll(Output(kind)), before);

        std::map<std::string, int> once;
        for (const std::string& title : titles)
            if (title != "Hand" || !c.byHand.empty()) once[title] = 1;
        EXPECT_EQ(TitlesRead(Output(kind), kind.dataType == 1, titles), once) << before;
        if (kind.dataType != 1) {
            EXPECT_EQ(Count(before, "BEGIN:VCALENDAR"), 1u) << before;
            EXPECT_EQ(Count(before, "END:VCALENDAR"), 1u) << before;
        }
    }

    // A calendar of version 2.0 does not take the version 1.0 entries of the
    // default layout.
    const OutputKind& calendar = kKinds[3];
    fs::remove_all(root_ / "out");
    fs::remove(root_ / "migrated.db");
    const std::string ics = std::string(kCalendarBegin) + "BEGIN:VEVENT\r\nUID:mine@example.com\r\n"
                            "SUMMARY:My dentist appointment\r\nDTSTART:20240105T090000Z\r\nEND:VEVENT\r\n" +
                            kCalendarEnd;
    WriteAll(Output(calendar), ics);
    const ProgramRun refused = Run(calendar, "");
    EXPECT_NE(refused.exitCode, 0) << refused.output;
    EXPECT_NE(refused.output.find(Output(calendar).string() + " holds a calendar of VERSION:2.0"), std::string::npos)
        << refused.output;
    EXPECT_EQ(ReadAll(Output(calendar)), ics);

    // A name list is not added to a contact CSV file or a NAB file.
    const OutputKind& names = kKinds[2];
    for (const std::string& other :
         {ContactCsvHeaderLine() + "\"Mine\",\"Own\"\r\n", std::string("\xEF\xBB\xBF:::TAGMAP:::0FFE0003:***,3001001E:Name\r\n")}) {
        fs::remove(root_ / "migrated.db");
        WriteAll(Output(names), other);
        const ProgramRun run = Run(names, "");
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(Output(names).string() + " begins with"), std::string::npos) << run.output;
        EXPECT_EQ(ReadAll(Output(names)), other);
    }
}

// A file the user changed after a job wrote it (a title shortened, as a
// spreadsheet re-saves a file) is never cut: a run with nothing new leaves
// it byte for byte and says once that the file changed, a run with a new
// entry adds it after what the file holds. A job killed and then the file
// edited: nothing is cut either (a calendar the kill left without its end
// is refused, named, untouched).
TEST_F(VelexpressRerunTest, AFileChangedByHandIsNeverCut) {
    const fs::path log = root_ / "work" / "vlmaster.log";
    for (const size_t k : {0, 7}) {
        const OutputKind& kind = kKinds[k];
        SCOPED_TRACE(kind.name);
        StartAfresh(kind.dataType);
        ASSERT_EQ(WrittenItems(Run(kind, "").output), 7);
        std::string edited = ReadAll(Output(kind));
        edited.replace(edited.find("A2"), 2, "X");
        WriteAll(Output(kind), edited);
        const std::string warning = "VL Warning: " + Output(kind).string() + " changed since a job last wrote it";
        const size_t warned = Count(ReadAll(log), warning);
        ProgramRun run = Run(kind, "");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(ReadAll(Output(kind)), edited);
        EXPECT_EQ(Count(ReadAll(log), warning), warned + 1) << ReadAll(log);

        WriteAll(root_ / "in" / "C" / "C1.json", Record(kind.dataType, "C1", 20));
        run = Run(kind, "");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(WrittenItems(run.output), 1) << run.output;
        const std::string after = ReadAll(Output(kind));
        const size_t end = kind.dataType == 1 ? edited.size() : edited.rfind("END:VCALENDAR");
        EXPECT_EQ(after.substr(0, end), edited.substr(0, end));
        const std::vector<std::string> titles = {"A1", "A3", "B1", "B2", "B3", "B4", "C1"};
        std::map<std::string, int> once;
        for (const std::string& title : titles) once[title] = 1;
        EXPECT_EQ(TitlesRead(Output(kind), kind.dataType == 1, titles), once) << after;
        fs::remove(root_ / "in" / "C" / "C1.json");

        // Killed in folder B, then a row of folder A changed by hand.
        fs::remove_all(root_ / "out");
        fs::remove(root_ / "migrated.db");
        ASSERT_EQ(Run(kind, "/DUMMYKILLAFTER^5^").signal, SIGKILL);
        std::string killed = ReadAll(Output(kind));
        killed.replace(killed.find("A1"), 2, "Z");
        WriteAll(Output(kind), killed);
        run = Run(kind, "");
        if (kind.dataType == 1) {
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_TRUE(ReadAll(Output(kind)).starts_with(killed)) << ReadAll(Output(kind));
            for (const char* title : {"B3", "B4"}) EXPECT_NE(ReadAll(Output(kind)).find(title), std::string::npos);
        } else {
            EXPECT_NE(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find(Output(kind).string()), std::string::npos) << run.output;
            EXPECT_EQ(ReadAll(Output(kind)), killed);
        }
    }
}

// Bytes of the key file changed one at a time (digits, keys, line ends,
// digests): a run cuts nothing, whatever the byte.
TEST_F(VelexpressRerunTest, ADamagedKeyFileCutsNothing) {
    for (const size_t k : {0}) {
        const OutputKind& kind = kKinds[k];
        SCOPED_TRACE(kind.name);
        StartAfresh(kind.dataType);
        ASSERT_EQ(WrittenItems(Run(kind, "").output), 7);
        const fs::path keys = Output(kind).string() + kKeySuffix;
        const std::string complete = ReadAll(Output(kind)), keyText = ReadAll(keys);
        for (size_t i = 0; i < 4; ++i) {
            const size_t at = keyText.size() * (2 * i + 1) / 8;
            std::string damaged = keyText;
            damaged[at] = damaged[at] == '1' ? '2' : '1';
            WriteAll(keys, damaged);
            const ProgramRun run = Run(kind, "");
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(ReadAll(Output(kind)), complete) << "byte " << at;
            WriteAll(keys, keyText);
        }
    }
}

// One file under three names (itself, a hard link, a symbolic link) is one
// file: while a job holds it, a job given another name is refused, naming
// the process, and writes nothing.
TEST_F(VelexpressRerunTest, EveryNameOfAFileIsOneFile) {
    const OutputKind& kind = kKinds[0];
    WriteSource(kind.dataType);
    ASSERT_EQ(WrittenItems(Run(kind, "").output), 7);
    const std::string held = ReadAll(Output(kind));
    const fs::path hard = root_ / "out" / "hard.csv", soft = root_ / "out" / "soft.csv";
    fs::create_hard_link(Output(kind), hard);
    fs::create_symlink(Output(kind), soft);
    const int lock = open(Output(kind).c_str(), O_RDONLY);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    for (const fs::path& name : {hard, soft}) {
        fs::remove(root_ / "migrated.db");
        WriteAll(root_ / "job.txt", std::regex_replace(ReadAll(root_ / "job.txt"), std::regex("contacts\\.csv|hard\\.csv"),
                                                       name.filename().string()));
        const ProgramRun run = RunProgram(kProgramDir + "/vlrun", {(root_ / "job.txt").string()},
                                          (root_ / "vlrun.log").string());
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(name.string() + " is being written by another job (process " +
                                  std::to_string(getpid()) + ")"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(ReadAll(Output(kind)), held);
    }
    close(lock);
}

// Entries of a calendar file that go on as several records each (a series
// with dates its rule cannot hold, changed occurrences whose series never
// came, a series expanded into its occurrences with /D179) into the test
// system, the job killed as the target is given a record between two of
// one entry: the re-run gives every record once, each under the source's
// UID or one made from it with the occurrence's first start, the same as
// the complete job's.
TEST_F(VelexpressRerunTest, EveryRecordOfACalendarEntryArrivesOnceAfterAKill) {
    WriteAll(root_ / "in" / "calendar.ics",
             std::string(kCalendarBegin) +
                 "BEGIN:VEVENT\r\nUID:single@example.com\r\nSUMMARY:Single\r\nDTSTART:20240401T100000Z\r\n"
                 "DTEND:20240401T110000Z\r\nEND:VEVENT\r\n"
                 "BEGIN:VEVENT\r\nUID:extra@example.com\r\nSUMMARY:Extra\r\nDTSTART:20240304T090000Z\r\n"
                 "DTEND:20240304T100000Z\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nRDATE:20240306T090000Z,20240307T090000Z\r\n"
                 "END:VEVENT\r\n"
                 "BEGIN:VEVENT\r\nUID:lost@example.com\r\nRECURRENCE-ID:20240402T090000Z\r\n"
                 "DTSTART:20240402T130000Z\r\nDTEND:20240402T140000Z\r\nSUMMARY:Lost\r\nEND:VEVENT\r\n"
                 "BEGIN:VEVENT\r\nUID:lost@example.com\r\nRECURRENCE-ID:20240409T090000Z\r\n"
                 "DTSTART:20240409T130000Z\r\nDTEND:20240409T140000Z\r\nSUMMARY:Lost\r\nEND:VEVENT\r\n" +
                 kCalendarEnd);
    const auto run = [&](const std::string& switches) {
        WriteAll(root_ / "job.txt",
                 "datatype = 2\nsource.system = 16\nsource.adrtype = 99\nsource.tag = VCS\nsource.database = " +
                     (root_ / "in" / "calendar.ics").string() + "\ntarget.system = 39\ntarget.tag = DUMMY\n"
                     "target.database = " + (root_ / "out").string() + "\nswitches = " + switches + "\nworkdir = " +
                     (root_ / "work").string() + "/\nduplicates = " + (root_ / "migrated.db").string() + "\n");
        return RunProgram(kProgramDir + "/vlrun", {(root_ / "job.txt").string()}, (root_ / "vlrun.log").string());
    };
    // Each record the test system holds: its UNID, title and start.
    const auto held = [&] {
        std::vector<std::string> records;
        for (const auto& e : fs::recursive_directory_iterator(root_ / "out")) {
            if (e.path().extension() != ".json") continue;
            cJSON* record = cJSON_Parse(ReadAll(e.path()).c_str());
            std::string text;
            for (const char* name : {"UNID", "ApptTitle", "StartDate"}) {
                const cJSON* value = cJSON_GetObjectItemCaseSensitive(record, name);
                text += std::string(cJSON_IsString(value) ? value->valuestring : "") + " ";
            }
            cJSON_Delete(record);
            records.push_back(text);
        }
        std::sort(records.begin(), records.end());
        return records;
    };
    // The kill comes as the target is given the third record: the series
    // (or its first occurrence) is written, the rest of it is not (the first
    // pass hands on Single).
    const struct {
        const char* switches;
        std::vector<int> kills;
    } cases[] = {{"", {3}}, {"/D179^", {3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches);
        fs::remove_all(root_ / "out");
        fs::remove(root_ / "migrated.db");
        ASSERT_EQ(run(c.switches).exitCode, 0);
        const std::vector<std::string> complete = held();
        EXPECT_EQ(complete.size(), c.switches[0] ? 8u : 6u) << testing::PrintToString(complete);
        for (const char* uid : {"single@example.com ", "lost@example.com-20240402T090000Z ",
                                "extra@example.com-20240307T090000Z "}) {
            EXPECT_NE(std::find_if(complete.begin(), complete.end(),
                                   [&](const std::string& r) { return r.starts_with(uid); }),
                      complete.end())
                << uid << testing::PrintToString(complete);
        }
        for (const int kill : c.kills) {
            SCOPED_TRACE(kill);
            fs::remove_all(root_ / "out");
            fs::remove(root_ / "migrated.db");
            ASSERT_EQ(run(c.switches + std::string("/DUMMYKILL^") + std::to_string(kill) + "^").signal, SIGKILL);
            const ProgramRun rerun = run(c.switches);
            EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
            EXPECT_EQ(held(), complete);
        }
    }
}

// A power cut took the end of the last record but not its key line: the
// line names more than the file holds, and the record is written again.
TEST_F(VelexpressRerunTest, AKeyLineBeyondTheOutputsEndIsNotTrusted) {
    const OutputKind& kind = kKinds[7];  // a task file
    WriteSource(kind.dataType);
    ASSERT_EQ(Run(kind, "/DUMMYKILLAFTER^5^").signal, SIGKILL);
    const std::string text = ReadAll(Output(kind));
    fs::resize_file(Output(kind), text.size() - 3);
    EXPECT_EQ(WrittenItems(Run(kind, "").output), 4);
    ExpectEachRecordOnce(kind);
}

// The sync at the end of folder B finds the disk full: B's items fail and
// stay unrecorded, and the re-run finds them in the file.
TEST_F(VelexpressRerunTest, ItemsOfAFailedSyncAreNotWrittenTwice) {
    const OutputKind& kind = kKinds[3];  // a calendar file
    WriteSource(kind.dataType);
    // The syncs: folder A's records, its key lines, its file at the close;
    // then folder B's records.
    setenv("VELMORA_FILE_FAULTS", "nospace-from-sync:4", 1);
    const ProgramRun full = Run(kind, "");
    unsetenv("VELMORA_FILE_FAULTS");
    EXPECT_EQ(full.exitCode, 5) << full.output;
    EXPECT_EQ(WrittenItems(full.output), 3) << full.output;
    EXPECT_NE(ReadAll(root_ / "work" / "vlmaster.log").find("No space left on device"), std::string::npos);

    EXPECT_EQ(WrittenItems(Run(kind, "").output), 4);
    ExpectEachRecordOnce(kind);
}

}  // namespace
