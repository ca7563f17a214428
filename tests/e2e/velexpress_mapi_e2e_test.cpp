// A calendar file into a stand-in mailbox through vlrun: its weekly series
// arrives as one appointment whose recurrence holds the cancelled occurrence
// (EXDATE) and the moved one (an override) as the file has them, and a
// second run writes nothing; its dated (whole-day) events span the local
// midnights of their days in each zone the job runs in.
#include "mapi_machine.h"
#include "oxocal_decoder.h"
#include "run_program.h"
#include "wall_clock.h"
#include "weekly_series_ics.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

const std::string kRecurKey = "{00062002-0000-0000-C000-000000000046}/id:0x8216/0x0102";

// A day as a recurrence blob counts it: minutes from 1 January 1601.
uint32_t DayMinutes(year_month_day day) {
    return static_cast<uint32_t>(duration_cast<minutes>(sys_days(day) - sys_days(1601y / January / 1)).count());
}

using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// Every message of a dump's folders, wherever it lies.
void Messages(const cJSON* node, const std::function<void(const cJSON*)>& each) {
    if (!node) return;
    if (cJSON_IsObject(node)) {
        const cJSON* messages = cJSON_GetObjectItemCaseSensitive(node, "messages");
        for (const cJSON* m = messages ? messages->child : nullptr; m; m = m->next) each(m);
    }
    for (const cJSON* c = node->child; c; c = c->next) Messages(c, each);
}

// A text property of a message object.
std::string Text(const cJSON* message, const std::string& key) {
    const cJSON* v =
        cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(message, "props"), key.c_str());
    return cJSON_IsString(v) ? v->valuestring : "";
}

std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

class VelexpressMapiE2eTest : public ::testing::Test {
protected:
    void SetUp() override { SetZone("America/Los_Angeles"); }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
    void SetZone(const char* Zone) {
        setenv("TZ", Zone, 1);
        tzset();
    }
    ProgramRun Run() {
        const std::string job = root_ + "job.txt";
        std::ofstream(job) << "datatype = 2\nsource.system = 16\nsource.adrtype = 99\nsource.tag = VCS\n"
                              "source.database = " << root_ << "calendar.ics\n"
                              "target.system = 6\ntarget.tag = OUTLOOK\ntarget.database = EXCH01!!ann\n"
                              "workdir = " << root_ << "work/\nduplicates = " << root_ << "migrated.db\n";
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, root_ + "vlrun.log");
    }
    // The mailbox as mapidump writes it; null when it cannot be read.
    Json Mailbox() {
        const ProgramRun dump = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapidump",
                                           {"--setup", root_ + "box.json"}, root_ + "dump.log");
        EXPECT_EQ(dump.exitCode, 0) << dump.output;
        return Json(cJSON_Parse(mapi_testing::ReadWhole(root_ + "box.json").c_str()), cJSON_Delete);
    }
    mapi_testing::Machine machine_;
    std::string root_ = machine_.Dir();
};

TEST_F(VelexpressMapiE2eTest, ASeriesKeepsItsCancelledAndMovedOccurrencesInTheMailbox) {
    machine_.Write("calendar.ics", std::string(kCalendarBegin) + kWeeklySeriesEvents + kCalendarEnd);
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << mapi_testing::ReadWhole(root_ + "work/vlmaster.log");
    EXPECT_EQ(WrittenItems(run.output), 1) << run.output;

    const Json box = Mailbox();
    ASSERT_TRUE(box);
    std::vector<const cJSON*> series;
    Messages(box.get(), [&](const cJSON* message) {
        if (Text(message, "0x0037001F") == "Weekly review") series.push_back(message);
    });
    ASSERT_EQ(series.size(), 1u);
    const oxocal::Pattern pattern = oxocal::Decode(FromHex(Text(series[0], kRecurKey)));
    ASSERT_TRUE(pattern.complete);
    EXPECT_EQ(pattern.occurrenceCount, 6u);
    // A moved occurrence is listed among the deleted ones under its original
    // day and among the changed ones under its new day.
    const uint32_t cancelled = DayMinutes(2024y / January / 22), moved = DayMinutes(2024y / January / 29);
    EXPECT_EQ(pattern.deleted, (std::vector<uint32_t>{cancelled, moved}));
    EXPECT_EQ(pattern.modified, (std::vector<uint32_t>{moved}));
    ASSERT_EQ(pattern.exceptions.size(), 1u);
    // Its times are the machine's local ones: 09:00 UTC is 01:00 in Los
    // Angeles, 14:00 UTC 06:00.
    EXPECT_EQ(pattern.exceptions[0].originalStart, moved + 1 * 60);
    EXPECT_EQ(pattern.exceptions[0].start, moved + 6 * 60);
    EXPECT_EQ(pattern.exceptions[0].end, moved + 6 * 60 + 30);

    const ProgramRun again = Run();
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(WrittenItems(again.output), 0) << again.output;
}

class VelexpressMapiWholeDayE2eTest : public VelexpressMapiE2eTest, public ::testing::WithParamInterface<const char*> {};

// A dated event of one day, one of two days over New York's autumn change,
// and one with a start only (its one day).
TEST_P(VelexpressMapiWholeDayE2eTest, DatedEventsSpanTheLocalDays) {
    SetZone(GetParam());
    machine_.Write("calendar.ics",
                   std::string(kCalendarBegin) +
                       "BEGIN:VEVENT\r\nUID:holiday@example.com\r\nDTSTART;VALUE=DATE:20240704\r\n"
                       "DTEND;VALUE=DATE:20240705\r\nSUMMARY:Holiday\r\nEND:VEVENT\r\n"
                       "BEGIN:VEVENT\r\nUID:retreat@example.com\r\nDTSTART;VALUE=DATE:20241102\r\n"
                       "DTEND;VALUE=DATE:20241104\r\nSUMMARY:Retreat\r\nEND:VEVENT\r\n"
                       "BEGIN:VEVENT\r\nUID:note@example.com\r\nDTSTART;VALUE=DATE:20241225\r\n"
                       "SUMMARY:Note\r\nEND:VEVENT\r\n" +
                       kCalendarEnd);
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << mapi_testing::ReadWhole(root_ + "work/vlmaster.log");
    EXPECT_EQ(WrittenItems(run.output), 3) << run.output;
    const Json box = Mailbox();
    ASSERT_TRUE(box);

    const std::string appointment = "{00062002-0000-0000-C000-000000000046}/id:";
    const struct {
        const char* title;
        const char *first, *after;  // local midnights
        int minutes;
    } want[] = {{"Holiday", "2024-07-04 00:00", "2024-07-05 00:00", 1440},
                {"Retreat", "2024-11-02 00:00", "2024-11-04 00:00", 2880},
                {"Note", "2024-12-25 00:00", "2024-12-26 00:00", 1440}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.title);
        const cJSON* found = nullptr;
        Messages(box.get(), [&](const cJSON* message) {
            if (Text(message, "0x0037001F") == w.title) found = message;
        });
        ASSERT_TRUE(found);
        const cJSON* props = cJSON_GetObjectItemCaseSensitive(found, "props");
        EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(props, (appointment + "0x8215/0x000B").c_str())));
        EXPECT_EQ(Text(found, appointment + "0x820D/0x0040"), UtcTextOfLocal(w.first));
        EXPECT_EQ(Text(found, appointment + "0x820E/0x0040"), UtcTextOfLocal(w.after));
        EXPECT_EQ(cJSON_GetNumberValue(cJSON_GetObjectItemCaseSensitive(props, (appointment + "0x8213/0x0003").c_str())),
                  w.minutes);
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, VelexpressMapiWholeDayE2eTest, ::testing::Values("America/New_York", "Asia/Kolkata"),
                         [](const auto& info) { return ZoneTestName(info.param); });

}  // namespace
