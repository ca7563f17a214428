// Contacts (accents, CJK, Greek, apostrophes and hyphens in names, middle
// names, display names with the family name first, second street lines, an
// other address), lists with a member outside the book and a description,
// tasks (timed, whole
// day, completed, weekly, with reminders, priorities and states) and a
// weekly calendar entry whose changed occurrences have their own title and
// place, of the test system into a Notes mail database (through the
// client's calendar operation) and back, in three zones of the job's clock; tests/e2e/notes_entries_round_trip.py writes the records and
// compares what comes back field by field, the fields a Notes person, group
// or to-do cannot hold listed there with the reason.
// And calendar files (tests/data/calendars: zoned series over a change of
// clock with deleted and moved occurrences, whole days and a whole-day
// series, alarms before, at and after the start, priorities, class,
// attendees with their answers, descriptions) into a Notes mail database
// and back into calendar files of both layouts by jobs in the same three
// zones: each layout's file is the same byte for byte in every zone, ical.js
// finds the sources' occurrences in it, python-dateutil the sources'
// instants in the vCalendar 1.0 layout, and python3-icalendar each entry's
// fields and UID as its source gives them.
// And a PST file's contact (its display name family name first with a
// middle name, two home street lines) and list with notes through Notes and
// back, compared with what the file gives the test system directly.
#include "program_dir.h"
#include "mapi_machine.h"
#include "round_trip_records.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kScript = VELMORA_SOURCE_DIR "/tests/e2e/notes_entries_round_trip.py";
constexpr const char* kRoundTripPassword = "round trip pass";

// The lines of one side of a job ("source." or "target.").
std::string Side(const char* Prefix, const std::string& Lines) {
    std::string out;
    for (size_t from = 0; from < Lines.size();) {
        const size_t end = Lines.find('\n', from);
        out += std::string(Prefix) + Lines.substr(from, end + 1 - from);
        from = end + 1;
    }
    return out;
}

// A Notes client under Dir with an empty mail database "mail.nsf".
ProgramRun SeedMailDatabase(const std::string& Dir) {
    std::ofstream(Dir + "seed.json")
        << R"({"client": {"directory": "client", "user": "CN=Jane Doe/O=Acme", "password": ")" << kRoundTripPassword
        << R"(", "ini": {}}, "databases": [{"path": "mail.nsf", "mail": true, "info": "Jane's Mail\n\n\nStdR85Mail"}]})";
    return RunProgram(kProgramPrefix + "nsfseed", {Dir + "seed.json", Dir}, Dir + "seed.out");
}

// The lines of the Notes side of a job on that database.
std::string NotesLines(const std::string& Dir) {
    return "system = 5\ntag = NOTES\nuser = CN=Jane Doe/O=Acme\npassword = " + std::string(kRoundTripPassword) +
           "\ndatabase = " + Dir + "mail.nsf\n";
}

class VelnotesEntriesRoundTripTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velnotes-round-trip-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
        const ProgramRun seed = SeedMailDatabase(dir_);
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
        const ProgramRun records =
            RunProgram("/usr/bin/env", {"python3", kScript, "seed", dir_ + "src"}, dir_ + "records.out");
        ASSERT_EQ(records.exitCode, 0) << records.output;
    }
    void TearDown() override {
        unsetenv("TZ");
        if (!getenv("KEEP_E2E")) fs::remove_all(dir_);
    }

    // One job of the given data type and folder, in the zone under test.
    ProgramRun Job(const std::string& name, int dataType, const std::string& folder, const std::string& source,
                   const std::string& target) {
        fs::create_directories(dir_ + name + "-work");
        std::ofstream(dir_ + name + ".txt") << "datatype = " << dataType << "\nconvert = " << folder << "\n"
                                            << source << target << "switches = /NOTES^" << dir_ << "client/^\n"
                                            << "workdir = " << dir_ << name << "-work/\n";
        setenv("TZ", GetParam(), 1);
        ProgramRun run = RunProgram(kProgramPrefix + "vlrun", {dir_ + name + ".txt"}, dir_ + name + ".out");
        unsetenv("TZ");
        return run;
    }

    std::string dir_;
};

TEST_P(VelnotesEntriesRoundTripTest, EntriesComeBackFieldByField) {
    const std::string testSystem = "system = 39\ntag = DUMMY\n";
    const std::string notes = NotesLines(dir_);
    for (const auto& [dataType, folder] :
         {std::pair{1, "Contacts"}, std::pair{3, "Tasks"}, std::pair{2, "Calendar"}}) {
        SCOPED_TRACE(folder);
        const ProgramRun in =
            Job(std::string("in-") + folder, dataType, folder,
                Side("source.", testSystem + "database = " + dir_ + "src\n"), Side("target.", notes));
        ASSERT_EQ(in.exitCode, 0) << in.output;
        const ProgramRun back =
            Job(std::string("back-") + folder, dataType, folder, Side("source.", notes),
                Side("target.", testSystem + "database = " + dir_ + "out\n"));
        ASSERT_EQ(back.exitCode, 0) << back.output;
    }
    const ProgramRun check = RunProgram(
        "/usr/bin/env", {"python3", kScript, "check", dir_ + "src", dir_ + "out", GetParam()}, dir_ + "check.out");
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// What a checker of tests/peers says of a file against its sources; empty
// when it finds no difference.
std::string PeerDifferences(const std::string& Program, const std::vector<std::string>& Args, const std::string& Log) {
    const ProgramRun run = RunProgram(Program, Args, Log);
    return run.exitCode == 0 ? "" : run.output + " (exit " + std::to_string(run.exitCode) + ")";
}

TEST(VelnotesCalendarFileRoundTrip, CalendarFilesComeBackThroughNotesTheSameInEveryZone) {
    const fs::path peers = fs::path(VELMORA_SOURCE_DIR) / "tests/peers";
    const fs::path icalJs = fs::path(VELMORA_BINARY_DIR) / "peer-node";
    if (!fs::exists("/usr/bin/node")) FAIL() << "node is absent (scripts/install-deps.sh installs it)";
    if (!fs::exists(icalJs / "node_modules/ical.js"))
        FAIL() << "ical.js is absent: npm install --prefix " << icalJs.string() << " ical.js@2.2.1";
    fs::copy_file(peers / "ics_same_occurrences.mjs", icalJs / "ics_same_occurrences.mjs",
                  fs::copy_options::overwrite_existing);
    std::string pattern = (fs::temp_directory_path() / "velnotes-calendar-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string data = VELMORA_SOURCE_DIR "/tests/data/calendars/";
    const std::vector<std::string> sources = {data + "answers-and-alarms.ics", data + "whole-days.ics",
                                              data + "calendar-zone-days.ics", data + "lord-howe.ics"};
    fs::create_directories(pattern + "/in");
    for (const std::string& file : sources) fs::copy_file(file, pattern + "/in/" + fs::path(file).filename().string());
    const std::string file = "system = 16\nadrtype = 99\ntag = VCS\ndatabase = ";
    std::string dir;  // of the zone's jobs: its database, work directories and files
    auto job = [&](const std::string& name, const std::string& lines, const char* zone) {
        fs::create_directories(dir + name + "-work");
        std::ofstream(dir + name + ".txt") << "datatype = 2\n" << lines << "workdir = " << dir << name << "-work/\n"
                                           << "duplicates = " << dir << name << ".db\n";
        setenv("TZ", zone, 1);
        const ProgramRun run = RunProgram(kProgramPrefix + "vlrun", {dir + name + ".txt"}, dir + name + ".out");
        unsetenv("TZ");
        return run;
    };
    // The default layout (vCalendar 1.0) and the iCalendar one with VTIMEZONE.
    const char* const layouts[] = {"", "/D301^"};
    std::string firstBytes[2];
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/Los_Angeles"}) {
        SCOPED_TRACE(zone);
        dir = pattern + "/" + zone + "/";
        fs::create_directories(dir);
        const std::string notes = NotesLines(dir);
        const ProgramRun seed = SeedMailDatabase(dir);
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
        const ProgramRun in = job("into-notes",
                                  Side("source.", file + pattern + "/in/*.ics\n") + Side("target.", notes) +
                                      "switches = /NOTES^" + dir + "client/^\n",
                                  zone);
        ASSERT_EQ(in.exitCode, 0) << in.output;
        for (int l = 0; l < 2; ++l) {
            SCOPED_TRACE(layouts[l]);
            const std::string out = dir + "back" + std::to_string(l) + ".ics";
            const ProgramRun back = job("back" + std::to_string(l),
                                        Side("source.", notes) + "convert = Calendar\n" +
                                            Side("target.", file + out + "\n") + "switches = /NOTES^" + dir +
                                            "client/^" + layouts[l] + "\n",
                                        zone);
            ASSERT_EQ(back.exitCode, 0) << back.output;
            std::ifstream written(out, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
            if (firstBytes[l].empty()) {
                firstBytes[l] = bytes;
                if (l == 0) {
                    // python-dateutil: the series' instants by the TZ and
                    // DAYLIGHT lines alone (whole days are no instants).
                    EXPECT_EQ(PeerDifferences("/usr/bin/python3",
                                              {(peers / "vcal10_same_instants.py").string(), out, sources[0]},
                                              dir + "vcal10.out"),
                              "");
                } else {
                    std::vector<std::string> args = {(icalJs / "ics_same_occurrences.mjs").string(), out};
                    args.insert(args.end(), sources.begin(), sources.end());
                    EXPECT_EQ(PeerDifferences("/usr/bin/node", args, dir + "ical.out"), "");
                    args = {(peers / "ics_same_fields.py").string(), out};
                    args.insert(args.end(), sources.begin(), sources.end());
                    EXPECT_EQ(PeerDifferences("/usr/bin/python3", args, dir + "fields.out"), "");
                }
            }
            EXPECT_EQ(bytes, firstBytes[l]);
        }
    }
    if (!getenv("KEEP_E2E")) fs::remove_all(pattern);
}

// Single whole days, one given by its date alone, of a file with a
// calendar zone of its own.
const char kSingleDays[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmora tests//EN\r\nX-WR-TIMEZONE:Pacific/Auckland\r\n"
    "BEGIN:VEVENT\r\nUID:holiday@example.com\r\nSUMMARY:Holiday\r\nDTSTART;VALUE=DATE:20260704\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:retreat@example.com\r\nSUMMARY:Retreat\r\nDTSTART;VALUE=DATE:20260801\r\n"
    "DTEND;VALUE=DATE:20260804\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// Whole days written into Notes by a job in Tokyo hold Tokyo's midnights;
// jobs west of it, in UTC and Los Angeles, read them back on their own days.
TEST(VelnotesCalendarFileRoundTrip, WholeDaysKeepTheirDatesReadInAnotherZone) {
    const fs::path icalJs = fs::path(VELMORA_BINARY_DIR) / "peer-node";
    if (!fs::exists(icalJs / "node_modules/ical.js"))
        FAIL() << "ical.js is absent: npm install --prefix " << icalJs.string() << " ical.js@2.2.1";
    fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "tests/peers/ics_same_occurrences.mjs",
                  icalJs / "ics_same_occurrences.mjs", fs::copy_options::overwrite_existing);
    std::string pattern = (fs::temp_directory_path() / "velnotes-whole-days-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern + "/", source = dir + "days.ics";
    std::ofstream(source, std::ios::binary) << kSingleDays;
    const ProgramRun seed = SeedMailDatabase(dir);
    ASSERT_EQ(seed.exitCode, 0) << seed.output;
    const std::string file = "system = 16\nadrtype = 99\ntag = VCS\ndatabase = ";
    auto job = [&](const std::string& name, const std::string& sides, const char* zone) {
        std::ofstream(dir + name + ".txt") << "datatype = 2\n" << sides << "switches = /NOTES^" << dir << "client/^\n"
                                           << "workdir = " << dir << name << "-work/\nduplicates = " << dir << name
                                           << ".db\n";
        setenv("TZ", zone, 1);
        const ProgramRun run = RunProgram(kProgramPrefix + "vlrun", {dir + name + ".txt"}, dir + name + ".out");
        unsetenv("TZ");
        return run;
    };
    const ProgramRun in = job("in", Side("source.", file + source + "\n") + Side("target.", NotesLines(dir)), "Asia/Tokyo");
    ASSERT_EQ(in.exitCode, 0) << in.output;
    for (const char* zone : {"UTC", "America/Los_Angeles"}) {
        SCOPED_TRACE(zone);
        const std::string name = std::string("back-") + (zone[0] == 'U' ? "utc" : "pacific"), out = dir + name + ".ics";
        const ProgramRun back = job(name, Side("source.", NotesLines(dir)) + "convert = Calendar\n" +
                                              Side("target.", file + out + "\n"),
                                    zone);
        ASSERT_EQ(back.exitCode, 0) << back.output;
        EXPECT_EQ(PeerDifferences("/usr/bin/node", {(icalJs / "ics_same_occurrences.mjs").string(), out, source},
                                  dir + name + "-ical.out"),
                  "");
    }
    if (!getenv("KEEP_E2E")) fs::remove_all(pattern);
}

// What a Notes person has no place for of a PST contact: its nickname.
const char kPstCannotHold[] = "contact:NickName";

using VelnotesPstRoundTripTest = VelnotesEntriesRoundTripTest;

TEST_P(VelnotesPstRoundTripTest, APstContactAndListComeBackFieldByField) {
    mapi_testing::Machine machine;
    const fs::path pst = dir_ + "pst";
    fs::create_directories(pst);
    const ProgramRun seeded = round_trip::SeedPst(pst);
    ASSERT_EQ(seeded.exitCode, 0) << seeded.output;
    const std::string notes = "target.system = 5\ntarget.tag = NOTES\ntarget.user = CN=Jane Doe/O=Acme\n"
                              "target.password = " + std::string(kRoundTripPassword) + "\ntarget.database = " + dir_ +
                              "mail.nsf\n";
    const auto testSystem = [](const fs::path& Dir) {
        return "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " + Dir.string() + "\n";
    };
    const std::string file = round_trip::PstSource(pst);
    ProgramRun run = Job("pst-direct", 1, round_trip::kPstContacts, file, testSystem(pst / "in"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = Job("pst-in", 1, round_trip::kPstContacts, file, notes);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string source = notes;
    for (size_t at; (at = source.find("target.")) != std::string::npos;) source.replace(at, 7, "source.");
    run = Job("pst-out", 1, "Contacts", source, testSystem(pst / "out"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const ProgramRun check = round_trip::CompareRoundTrip(pst, GetParam(), kPstCannotHold);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("2 contacts and lists, 0 tasks agree"), std::string::npos) << check.output;
}

INSTANTIATE_TEST_SUITE_P(Utc, VelnotesPstRoundTripTest, ::testing::Values("UTC"));

INSTANTIATE_TEST_SUITE_P(Zones, VelnotesEntriesRoundTripTest,
                         ::testing::Values("UTC", "Asia/Tokyo", "America/Los_Angeles"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
