// A GroupWise calendar and task list through vlrun into an Exchange mailbox
// of the MAPI stand-in, in more than one time zone: mapidump shows every
// appointment of the seeded post office with its subject and its local start
// and end, whole-day entries from the local midnight of their date to the
// next as UTC instants a day apart, and every task with its local start and
// due date; a second run writes nothing.
#include "mapi_machine.h"
#include "module.h"
#include "run_program.h"
#include "wall_clock.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace {

const std::string kAppointmentSet = "{00062002-0000-0000-C000-000000000046}/id:";
const std::string kTaskSet = "{00062003-0000-0000-C000-000000000046}/id:";

// Ann's calendar entries in mailboxes.json the job reads: the sent one and
// the repeat of "Holiday" are left out, the note is a whole day.
struct Entry {
    std::string start, end;
    bool wholeDay;
};
const std::map<std::string, Entry> kAppointments = {
    {"Budget review", {"2024-07-02 09:00", "2024-07-02 10:30", false}},
    {"Holiday", {"2024-07-04 00:00", "2024-07-05 00:00", true}},
    {"Remember", {"2024-07-06 00:00", "2024-07-07 00:00", true}},
};
// Ann's tasks not sent, from her task list and her calendar: start and due.
const std::map<std::string, std::pair<std::string, std::string>> kTasks = {
    {"File report", {"2024-07-01 08:00", "2024-07-03 17:00"}},
    {"File report copy", {"2024-07-01 08:00", "2024-07-03 17:00"}},
    {"Plain task", {"2024-08-01 09:00", "2024-08-01 09:00"}},
};

struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

std::string Text(const cJSON* props, const std::string& key) {
    const char* text = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(props, key.c_str()));
    return text ? text : "";
}

// The count of a job's "written N", or -1.
int Written(const std::string& output) {
    std::smatch m;
    return std::regex_search(output, m, std::regex("written (\\d+)")) ? std::stoi(m[1]) : -1;
}

class VelgroupwiseMapiCalendarTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const ProgramRun seed =
            RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/gwseed",
                       {VELMORA_SOURCE_DIR "/modules/groupwise/tests/fixtures/mailboxes.json", root_ + "po"},
                       root_ + "gwseed.log");
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
        setenv("VELMORA_GW_POSTOFFICE", (root_ + "po").c_str(), 1);
        const char* old = getenv("TZ");
        if (old) savedZone_ = old;
        hadZone_ = old != nullptr;
        setenv("TZ", GetParam(), 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("VELMORA_GW_POSTOFFICE");
        if (hadZone_) setenv("TZ", savedZone_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

    // Ann's calendar (DataType 2) or tasks (3) into Ann's Exchange mailbox,
    // one store of migrated items per data type.
    ProgramRun Migrate(int DataType) {
        const std::string kind = std::to_string(DataType);
        const std::string job = root_ + "job" + kind + ".txt";
        std::ofstream(job) << "datatype = " << kind << "\nsource.system = 8\nsource.adrtype = "
                           << (DataType == 2 ? ADRTYPE_CALENDAR : ADRTYPE_TASKS)
                           << "\nsource.tag = GROUPWISE\nsource.database = ann\nsource.password = ann-pw\n"
                              "target.system = 6\ntarget.tag = OUTLOOK\ntarget.database = EXCH01!!ann\n"
                           << "workdir = " << root_ << "work" << kind << "/\nduplicates = " << root_ << "migrated"
                           << kind << ".db\n";
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, root_ + "job" + kind + ".log");
    }
    // Migrates DataType twice: the first run writes Items, the second none.
    void MigrateTwice(int DataType, int Items) {
        const ProgramRun first = Migrate(DataType);
        ASSERT_EQ(first.exitCode, 0) << first.output;
        EXPECT_EQ(Written(first.output), Items) << first.output;
        const ProgramRun again = Migrate(DataType);
        ASSERT_EQ(again.exitCode, 0) << again.output;
        EXPECT_EQ(Written(again.output), 0) << again.output;
    }

    // The props of each message in one folder of Ann's mailbox, from mapidump.
    std::vector<Json> Folder(const std::string& Name, Json& Dump) {
        const ProgramRun dump = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapidump",
                                           {"--setup", root_ + "dump.json"}, root_ + "dump.log");
        EXPECT_EQ(dump.exitCode, 0) << dump.output;
        Dump.reset(cJSON_Parse(mapi_testing::ReadWhole(root_ + "dump.json").c_str()));
        std::vector<Json> props;
        const cJSON* servers = cJSON_GetObjectItem(Dump.get(), "servers");
        const cJSON* mailbox = cJSON_GetArrayItem(cJSON_GetObjectItem(cJSON_GetArrayItem(servers, 0), "mailboxes"), 0);
        const cJSON* folder = nullptr;
        cJSON_ArrayForEach(folder, cJSON_GetObjectItem(cJSON_GetObjectItem(mailbox, "store"), "folders")) {
            const char* name = cJSON_GetStringValue(cJSON_GetObjectItem(folder, "name"));
            if (!name || Name != name) continue;
            const cJSON* message = nullptr;
            cJSON_ArrayForEach(message, cJSON_GetObjectItem(folder, "messages"))
                props.emplace_back(cJSON_Duplicate(cJSON_GetObjectItem(message, "props"), 1));
        }
        return props;
    }

    mapi_testing::Machine machine_;
    std::string root_ = machine_.Dir();
    std::string savedZone_;
    bool hadZone_ = false;
};

// A whole-day entry is also checked as the UTC instants of its local
// midnights and a day's length.
TEST_P(VelgroupwiseMapiCalendarTest, TheCalendarKeepsItsLocalTimes) {
    MigrateTwice(2, static_cast<int>(kAppointments.size()));
    Json dump(nullptr);
    std::map<std::string, Entry> written;
    for (const Json& props : Folder("Calendar", dump)) {
        const std::string subject = Text(props.get(), "0x0037001F");
        const bool wholeDay = cJSON_IsTrue(cJSON_GetObjectItem(props.get(), (kAppointmentSet + "0x8215/0x000B").c_str()));
        const std::string start = Text(props.get(), kAppointmentSet + "0x820D/0x0040"),
                          end = Text(props.get(), kAppointmentSet + "0x820E/0x0040");
        EXPECT_TRUE(written.emplace(subject, Entry{LocalTextOfUtc(start), LocalTextOfUtc(end), wholeDay}).second)
            << subject << " written twice";
        const auto want = kAppointments.find(subject);
        if (!wholeDay || want == kAppointments.end()) continue;
        EXPECT_EQ(start, UtcTextOfLocal(want->second.start)) << subject;
        EXPECT_EQ(end, UtcTextOfLocal(want->second.end)) << subject;
        EXPECT_EQ(cJSON_GetNumberValue(cJSON_GetObjectItem(props.get(), (kAppointmentSet + "0x8213/0x0003").c_str())),
                  1440)
            << subject;
    }
    for (const auto& [subject, want] : kAppointments) {
        const auto got = written.find(subject);
        ASSERT_NE(got, written.end()) << subject;
        EXPECT_EQ(std::tie(got->second.start, got->second.end, got->second.wholeDay),
                  std::tie(want.start, want.end, want.wholeDay))
            << subject << ": " << got->second.start << " - " << got->second.end;
    }
    EXPECT_EQ(written.size(), kAppointments.size());
}

// A task's subject may carry its priority after the seed's subject.
TEST_P(VelgroupwiseMapiCalendarTest, TheTaskListKeepsItsLocalDates) {
    MigrateTwice(3, static_cast<int>(kTasks.size()));
    Json dump(nullptr);
    std::map<std::string, std::pair<std::string, std::string>> written;
    for (const Json& props : Folder("Tasks", dump)) {
        std::string subject = Text(props.get(), "0x0037001F");
        subject = std::regex_replace(subject, std::regex(R"( \(priority \w+\)$)"), "");
        written[subject] = {LocalTextOfUtc(Text(props.get(), kTaskSet + "0x8104/0x0040")),
                            LocalTextOfUtc(Text(props.get(), kTaskSet + "0x8105/0x0040"))};
    }
    EXPECT_EQ(written, kTasks);
}

INSTANTIATE_TEST_SUITE_P(Zones, VelgroupwiseMapiCalendarTest, ::testing::Values("America/New_York", "Asia/Kolkata"),
                         [](const auto& info) { return ZoneTestName(info.param); });

}  // namespace
