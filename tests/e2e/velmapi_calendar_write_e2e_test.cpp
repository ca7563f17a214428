// Calendars into a stand-in mailbox through vlrun: dist-list.pst migrated
// one job per data type holds every item pffexport lists, its weekly
// appointment keeps its deleted and changed occurrences, also when read back
// out of the mailbox; and a calendar job killed just after a save leaves
// every appointment in the mailbox once.
#include "mapi_dump.h"
#include "mapi_machine.h"
#include "oxocal_decoder.h"
#include "run_program.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using mapi_testing::FromHex;
using mapi_testing::Messages;
using mapi_testing::Text;

// Both tests start from this file, and the first test fails outright, rather than skipping, when
// it is absent.
const std::string kPst = std::string(VELMORA_SOURCE_DIR) + "/tests/data/pst/dist-list.pst";
const std::string kPffexport = "/usr/bin/pffexport";
// The dump's key for the appointment's recurrence blob, a binary value mapidump writes as hex;
// each read goes through FromHex and then oxocal::Decode.
const std::string kRecurKey = "{00062002-0000-0000-C000-000000000046}/id:0x8216/0x0102";

using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The exit code is only an EXPECT, so a failed dump still returns; cJSON_Parse gives null on
// missing or unparsable output, which is why callers ASSERT the result before use, and the Json
// deleter frees the tree.
Json Dump(const std::vector<std::string>& args, const std::string& out) {
    const ProgramRun dump = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapidump", args, out + ".log");
    EXPECT_EQ(dump.exitCode, 0) << dump.output;
    return Json(cJSON_Parse(mapi_testing::ReadWhole(out).c_str()), cJSON_Delete);
}

// Matches the Unicode subject exactly and keeps every hit in Messages order, so a size above one
// shows an item written twice.
std::vector<const cJSON*> WithSubject(const cJSON* root, const std::string& subject) {
    std::vector<const cJSON*> found;
    Messages(root, [&](const cJSON* props) {
        if (Text(props, "0x0037001F") == subject) found.push_back(props);
    });
    return found;
}

// The changed occurrences' new and original times, in the order the pattern
// lists them.
std::vector<std::vector<uint32_t>> ExceptionTimes(const oxocal::Pattern& pattern) {
    std::vector<std::vector<uint32_t>> times;
    // Each entry is {start, end, originalStart}, so comparing two results checks the count, the
    // order and all three times at once.
    for (const oxocal::Exception& e : pattern.exceptions) times.push_back({e.start, e.end, e.originalStart});
    return times;
}

// The count after a label in a vlrun folder line ("written 47"), or -1.
int Count(const std::string& output, const std::string& label) {
    std::smatch m;
    // Only the first match counts: for output holding "written 2" this returns 2, and with no
    // match the -1 fails any comparison with a real count.
    if (!std::regex_search(output, m, std::regex(label + " (\\d+)"))) return -1;
    return std::stoi(m[1]);
}

class VelmapiCalendarWriteE2eTest : public ::testing::Test {
protected:
    // TZ is pinned to one zone for the length of each test and removed afterwards, so time values
    // do not depend on the host's zone.
    void SetUp() override { setenv("TZ", "America/Los_Angeles", 1); }
    void TearDown() override { unsetenv("TZ"); }
    // The same name gives the same job file, workdir and duplicates database, which lets a re-run
    // see what an earlier run recorded; sides must end in a newline because workdir follows it
    // directly.
    ProgramRun Run(const std::string& name, int dataType, const std::string& sides) {
        const std::string job = root_ + name + ".txt";
        std::ofstream(job) << "datatype = " << dataType << "\n" << sides << "workdir = " << root_ << name
                           << "-work/\nduplicates = " << root_ << name << ".db\n";
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, root_ + name + ".log");
    }
    mapi_testing::Machine machine_;
    // machine_ is declared first, so it exists before this initializer calls Dir().
    std::string root_ = machine_.Dir();
};

TEST_F(VelmapiCalendarWriteE2eTest, DistListPstMigratesIntoAMailboxOneJobPerDataType) {
    // A missing fixture is a failure, not a skip.
    if (!fs::exists(kPst)) FAIL() << "no " << kPst;
    fs::copy_file(kPst, root_ + "in.pst");
    // What pffexport lists of the file: the peer's view of its items.
    if (fs::exists(kPffexport)) {
        ASSERT_EQ(RunProgram(kPffexport, {"-d", "-q", "-t", root_ + "pff", root_ + "in.pst"}, root_ + "pff.log").exitCode,
                  0);
        bool appointment = false, contact = false, list = false;
        // The walk reads the tree pffexport writes under pff.export next to the -t target.
        for (const auto& e : fs::recursive_directory_iterator(root_ + "pff.export")) {
            const std::string name = e.path().filename();
            // The appointment needs both its file name and the subject inside it; the contact and
            // the list need only their file names, and |= keeps a hit across the whole walk.
            appointment |= name == "Appointment.txt" &&
                           mapi_testing::ReadWhole(e.path()).find("Test appointment") != std::string::npos;
            contact |= name == "Contact.txt";
            list |= name == "DistributionList.txt";
        }
        EXPECT_TRUE(appointment && contact && list) << "pffexport lists the appointment, the contact and the list";
    }
    const std::string source = "source.system = 6\nsource.tag = OUTLOOK\nsource.database = " + root_ + "in.pst\n";
    const std::string mailbox = "target.system = 6\ntarget.tag = OUTLOOK\ntarget.database = EXCH01!!ann\n";
    // Data types 0 through 3 each run as their own job (in0 to in3) with their own workdir and
    // duplicates database; the failure message adds that job's vlmaster.log.
    for (int dataType = 0; dataType <= 3; ++dataType) {
        const ProgramRun run = Run("in" + std::to_string(dataType), dataType, source + mailbox);
        ASSERT_EQ(run.exitCode, 0) << dataType << run.output
                                   << mapi_testing::ReadWhole(root_ + "in" + std::to_string(dataType) + "-work/vlmaster.log");
    }

    // src is the PST itself, and box is the mailbox that mapidump reaches with --setup.
    const Json src = Dump({root_ + "in.pst", root_ + "src.json"}, root_ + "src.json");
    const Json box = Dump({"--setup", root_ + "box.json"}, root_ + "box.json");
    ASSERT_TRUE(src && box);
    const auto written = WithSubject(box.get(), "Test appointment");
    // Exactly one: a second copy from any of the four jobs fails here, and the data type 2 job's
    // log is shown.
    ASSERT_EQ(written.size(), 1u) << mapi_testing::ReadWhole(root_ + "in2-work/vlmaster.log");
    // The contact and the list with its three members.
    int contacts = 0, lists = 0;
    Messages(box.get(), [&](const cJSON* props) {
        // The 001E and 001F forms are joined, so a message that carries either one matches.
        const std::string cls = Text(props, "0x001A001E") + Text(props, "0x001A001F");
        contacts += cls == "IPM.Contact";
        if (cls == "IPM.DistList") {
            ++lists;
            const cJSON* members =
                cJSON_GetObjectItemCaseSensitive(props, "{00062004-0000-0000-C000-000000000046}/id:0x8055/0x1102");
            EXPECT_EQ(cJSON_GetArraySize(members), 3);
        }
    });
    EXPECT_EQ(contacts, 1);
    EXPECT_EQ(lists, 1);

    const oxocal::Pattern source_ = oxocal::Decode(FromHex(Text(WithSubject(src.get(), "Test appointment")[0], kRecurKey)));
    const oxocal::Pattern in = oxocal::Decode(FromHex(Text(written[0], kRecurKey)));
    // Both blobs must decode completely before their fields mean anything.
    ASSERT_TRUE(source_.complete && in.complete);
    EXPECT_EQ(in.recurFrequency, source_.recurFrequency);
    EXPECT_EQ(in.patternType, source_.patternType);
    EXPECT_EQ(in.period, source_.period);
    EXPECT_EQ(in.specific, source_.specific);
    // Fixed counts as well as equality, so a pattern that lost its deleted and changed occurrences
    // on both sides cannot pass.
    EXPECT_EQ(in.deleted.size(), 3u);
    EXPECT_EQ(in.modified.size(), 2u);
    EXPECT_EQ(in.deleted, source_.deleted);
    EXPECT_EQ(in.modified, source_.modified);
    // Makes sure the exception comparison below is not between two empty lists.
    EXPECT_EQ(source_.exceptions.size(), 2u);
    EXPECT_EQ(ExceptionTimes(in), ExceptionTimes(source_));
    // The appointment's importance (normal in the source) as it stands.
    const cJSON* importance = cJSON_GetObjectItemCaseSensitive(written[0], "0x00170003");
    const cJSON* sourceImportance =
        cJSON_GetObjectItemCaseSensitive(WithSubject(src.get(), "Test appointment")[0], "0x00170003");
    ASSERT_TRUE(cJSON_IsNumber(importance));
    // When the source has no importance number, the expected value is 1.
    EXPECT_EQ(importance->valueint, cJSON_IsNumber(sourceImportance) ? sourceImportance->valueint : 1);

    // Read back out of the mailbox by the calendar reader, into a new PST.
    const ProgramRun out = Run("out", 2,
                               "source.system = 6\nsource.tag = OUTLOOK\nsource.database = EXCH01!!ann\n"
                               "target.system = 6\ntarget.tag = OUTLOOK\ntarget.database = " + root_ + "out.pst\n");
    // This is the data type 2 job again, reading from the mailbox and writing into out.pst.
    ASSERT_EQ(out.exitCode, 0) << out.output;
    const Json back = Dump({root_ + "out.pst", root_ + "back.json"}, root_ + "back.json");
    const auto again = WithSubject(back.get(), "Test appointment");
    ASSERT_EQ(again.size(), 1u) << out.output;
    // A third decode, this time of the copy read back out of the mailbox.
    const oxocal::Pattern read = oxocal::Decode(FromHex(Text(again[0], kRecurKey)));
    EXPECT_EQ(read.deleted, source_.deleted);
    EXPECT_EQ(read.modified, source_.modified);
    EXPECT_EQ(ExceptionTimes(read), ExceptionTimes(source_));
}

// The job dies just after the store saved the second appointment, before
// velcore recorded it: the re-run finds it in the calendar by its item key.
TEST_F(VelmapiCalendarWriteE2eTest, ACalendarJobKilledAfterASaveLeavesEveryAppointmentOnce) {
    // Three appointments "crash 1" to "crash 3" on 1, 2 and 3 March 2030, each from 17:00Z to
    // 18:00Z; a comma separates each one after the first.
    std::string messages;
    for (int n = 1; n <= 3; ++n)
        messages += std::string(n > 1 ? "," : "") + R"({"props": {"0x0037001F": "crash )" + std::to_string(n) +
                    R"(", "0x001A001E": "IPM.Appointment", "{00062002-0000-0000-C000-000000000046}/id:0x820D/0x0040": "2030-03-0)" +
                    std::to_string(n) + R"(T17:00:00Z", "{00062002-0000-0000-C000-000000000046}/id:0x820E/0x0040": "2030-03-0)" +
                    std::to_string(n) + R"(T18:00:00Z"}})";
    // The folder list is wrapped as a store, and mapiseed turns cal.json into cal.pst.
    machine_.Write("cal.json", R"({"display_name": "Personal Folders", "folders": [{"name": "Calendar", "class": "IPF.Appointment", "messages": [)" +
                                   messages + "]}]}");
    ASSERT_EQ(RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapiseed", {root_ + "cal.json", root_ + "cal.pst"},
                         root_ + "seed.log")
                  .exitCode,
              0);
    const std::string sides = "source.system = 6\nsource.tag = OUTLOOK\nsource.database = " + root_ +
                              "cal.pst\ntarget.system = 6\ntarget.tag = OUTLOOK\ntarget.database = EXCH01!!ann\n";
    // Each call dumps the mailbox again, overwriting box.json, and returns how many messages hold
    // each of the three subjects.
    auto inStore = [&] {
        const Json box = Dump({"--setup", root_ + "box.json"}, root_ + "box.json");
        std::vector<size_t> counts;
        for (int n = 1; n <= 3; ++n) counts.push_back(WithSubject(box.get(), "crash " + std::to_string(n)).size());
        return counts;
    };
    // The fault is set only around the first run, so the re-run runs without it.
    setenv("VELMORA_MAPI_FAULTS", "killaftersave=2", 1);
    const ProgramRun killed = Run("crash", 2, sides);
    unsetenv("VELMORA_MAPI_FAULTS");
    ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
    // Two appointments are saved and the third is not reached.
    EXPECT_EQ(inStore(), (std::vector<size_t>{1, 1, 0}));
    // The same job name reuses the killed run's workdir and duplicates database.
    const ProgramRun rerun = Run("crash", 2, sides);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    // Only the two items the first run left unrecorded are counted as written.
    EXPECT_EQ(Count(rerun.output, "written"), 2) << rerun.output;
    // Each subject appears once, so the second appointment was not written again.
    EXPECT_EQ(inStore(), (std::vector<size_t>{1, 1, 1}));
}

}  // namespace
