// Contacts (accents, CJK, Greek, apostrophes and hyphens in names, middle
// names, display names with the family name first, second street lines, an
// other address), lists with a member outside the book and a description,
// tasks (timed, whole
// day, completed, weekly, with reminders, priorities and states) and a
// weekly calendar entry whose changed occurrences have their own title and
// place, of the test system into a Notes mail database (through the
// client's calendar operation) and back, in three zones of the job's clock; tests/e2e/notes_entries_round_trip.py writes the records and
// compares what comes back field by field, the fields a Notes person, group
// or to-do cannot hold listed there with the reason. And a PST file's contact
// (its display name family name first with a middle name, two home street
// lines) and list with notes through Notes and back, compared with what the
// file gives the test system directly.
#include "mapi_machine.h"
#include "round_trip_records.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kProgramDir = VELMORA_PROGRAM_DIR "/";
const std::string kScript = VELMORA_SOURCE_DIR "/tests/e2e/notes_entries_round_trip.py";
constexpr const char* kPassword = "round trip pass";

class VelnotesEntriesRoundTripTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velnotes-round-trip-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
        std::ofstream(dir_ + "seed.json")
            << R"({"client": {"directory": "client", "user": "CN=Jane Doe/O=Acme", "password": ")" << kPassword
            << R"(", "ini": {}}, "databases": [{"path": "mail.nsf", "mail": true, "info": "Jane's Mail\n\n\nStdR85Mail"}]})";
        const ProgramRun seed = RunProgram(kProgramDir + "nsfseed", {dir_ + "seed.json", dir_}, dir_ + "seed.out");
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
        ProgramRun run = RunProgram(kProgramDir + "vlrun", {dir_ + name + ".txt"}, dir_ + name + ".out");
        unsetenv("TZ");
        return run;
    }

    std::string dir_;
};

TEST_P(VelnotesEntriesRoundTripTest, EntriesComeBackFieldByField) {
    const std::string testSystem = "system = 39\ntag = DUMMY\n";
    const std::string notes = "system = 5\ntag = NOTES\nuser = CN=Jane Doe/O=Acme\npassword = " +
                              std::string(kPassword) + "\ndatabase = " + dir_ + "mail.nsf\n";
    auto side = [](const char* prefix, const std::string& lines) {
        std::string out;
        for (size_t from = 0; from < lines.size();) {
            const size_t end = lines.find('\n', from);
            out += std::string(prefix) + lines.substr(from, end + 1 - from);
            from = end + 1;
        }
        return out;
    };
    for (const auto& [dataType, folder] :
         {std::pair{1, "Contacts"}, std::pair{3, "Tasks"}, std::pair{2, "Calendar"}}) {
        SCOPED_TRACE(folder);
        const ProgramRun in =
            Job(std::string("in-") + folder, dataType, folder,
                side("source.", testSystem + "database = " + dir_ + "src\n"), side("target.", notes));
        ASSERT_EQ(in.exitCode, 0) << in.output;
        const ProgramRun back =
            Job(std::string("back-") + folder, dataType, folder, side("source.", notes),
                side("target.", testSystem + "database = " + dir_ + "out\n"));
        ASSERT_EQ(back.exitCode, 0) << back.output;
    }
    const ProgramRun check = RunProgram(
        "/usr/bin/env", {"python3", kScript, "check", dir_ + "src", dir_ + "out", GetParam()}, dir_ + "check.out");
    EXPECT_EQ(check.exitCode, 0) << check.output;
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
                              "target.password = " + std::string(kPassword) + "\ntarget.database = " + dir_ +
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
