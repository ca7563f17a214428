// A calendar file into a stand-in mailbox through vlrun: its weekly series
// arrives as one appointment whose recurrence holds the cancelled occurrence
// (EXDATE) and the moved one (an override) as the file has them, and a
// second run writes nothing; its dated (whole-day) events span the local
// midnights of their days in each zone the job runs in. And the round trip
// calendar file -> PST -> calendar file in three job zones: a New York
// series over the March change with its own zone, a moved occurrence with
// its own title, whole days with a deleted one, alarms, priorities,
// attendees and UIDs come back the same, as ical.js and python3-icalendar
// read them, in the same bytes from every zone.
#include "mapi_machine.h"
#include "oxocal_decoder.h"
#include "run_program.h"
#include "wall_clock.h"
#include "weekly_series_ics.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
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
    // Its times are on the series' own clock, UTC, not the machine's (Los
    // Angeles).
    EXPECT_EQ(pattern.exceptions[0].originalStart, moved + 9 * 60);
    EXPECT_EQ(pattern.exceptions[0].start, moved + 14 * 60);
    EXPECT_EQ(pattern.exceptions[0].end, moved + 14 * 60 + 30);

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

// A New York series over the March change (2 March deleted, 16 March moved
// to the Tuesday with its own title and place) with attendees of each role
// and response and an alarm before it; Fridays off with one deleted; an
// alarm after the start; the three priorities; Mondays 11:00 in New York to
// an UNTIL in the form Google writes, 02:59 on a fifth Monday, before its
// occurrence (four Mondays). The UIDs have no '@', which the reader
// cuts at.
constexpr char kRoundTripCalendar[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmora tests//EN\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nTZNAME:EDT\r\nDTSTART:19700308T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nTZNAME:EST\r\nDTSTART:19701101T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\nUID:ny-weekly-2026\r\nSUMMARY:NY weekly\r\nLOCATION:Room 1\r\n"
    "DTSTART;TZID=America/New_York:20260223T100000\r\nDTEND;TZID=America/New_York:20260223T110000\r\n"
    "RRULE:FREQ=WEEKLY;COUNT=6\r\nEXDATE;TZID=America/New_York:20260302T100000\r\nPRIORITY:5\r\n"
    "ORGANIZER;CN=Ann:mailto:ann@example.com\r\n"
    "ATTENDEE;CN=Bob;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED:mailto:bob@example.com\r\n"
    "ATTENDEE;CN=Cy;ROLE=OPT-PARTICIPANT;PARTSTAT=TENTATIVE:mailto:cy@example.com\r\n"
    "ATTENDEE;CN=Di;ROLE=REQ-PARTICIPANT;PARTSTAT=DECLINED:mailto:di@example.com\r\n"
    "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nACTION:DISPLAY\r\nDESCRIPTION:Soon\r\nEND:VALARM\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:ny-weekly-2026\r\nRECURRENCE-ID;TZID=America/New_York:20260316T100000\r\n"
    "SUMMARY:NY weekly (moved)\r\nLOCATION:Room 2\r\nDTSTART;TZID=America/New_York:20260317T110000\r\n"
    "DTEND;TZID=America/New_York:20260317T120000\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:day-fridays-2026\r\nSUMMARY:Friday off\r\nDTSTART;VALUE=DATE:20260227\r\n"
    "DTEND;VALUE=DATE:20260228\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\nEXDATE;VALUE=DATE:20260313\r\nPRIORITY:1\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:late-alarm-2026\r\nSUMMARY:Late alarm\r\n"
    "DTSTART;TZID=America/New_York:20260401T090000\r\nDTEND;TZID=America/New_York:20260401T100000\r\n"
    "PRIORITY:9\r\nBEGIN:VALARM\r\nTRIGGER:PT30M\r\nACTION:DISPLAY\r\nDESCRIPTION:After\r\nEND:VALARM\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:normal-2026\r\nSUMMARY:Normal\r\nDTSTART:20260402T150000Z\r\n"
    "DTEND:20260402T160000Z\r\nPRIORITY:5\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:sync-2026\r\nSUMMARY:Sync\r\n"
    "DTSTART;TZID=America/New_York:20260302T110000\r\nDTEND;TZID=America/New_York:20260302T113000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=MO;UNTIL=20260330T065959Z\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// Each entry python3-icalendar reads, one line each: UID, title, place,
// priority, RECURRENCE-ID (UTC), alarm triggers, attendees with role and
// response.
constexpr char kReadEntries[] =
    "import icalendar, sys\n"
    "from datetime import timezone\n"
    "for cal in icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read(), multiple=True):\n"
    "    for e in cal.walk('VEVENT'):\n"
    "        rid = e.decoded('RECURRENCE-ID').astimezone(timezone.utc).isoformat() if e.get('RECURRENCE-ID') else ''\n"
    "        people = e.get('ATTENDEE') or []\n"
    "        people = people if isinstance(people, list) else [people]\n"
    "        print('|'.join([str(e.get('UID')), str(e.get('SUMMARY')), str(e.get('LOCATION', '')),\n"
    "                        str(e.get('PRIORITY', '')), rid,\n"
    "                        ','.join(a.get('TRIGGER').to_ical().decode() for a in e.walk('VALARM')),\n"
    "                        ','.join(str(p) + ' ' + p.params.get('ROLE', '') + ' ' + p.params.get('PARTSTAT', '')\n"
    "                                 for p in people)]))\n";

class VelexpressPstRoundTripE2eTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        setenv("TZ", GetParam(), 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
    // A vlrun job of one calendar folder between the two sides.
    ProgramRun Job(const std::string& Name, const std::string& Sides) {
        const std::string job = root_ + Name + ".txt";
        std::ofstream(job) << "datatype = 2\n" << Sides << "workdir = " << root_ << Name << "-work/\nduplicates = " << root_
                           << Name << ".db\n";
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, root_ + Name + ".log");
    }
    mapi_testing::Machine machine_;
    std::string root_ = machine_.Dir();
};

// ical.js beside the build, with the occurrence checker copied next to it;
// empty without ical.js.
std::filesystem::path PeerNode() {
    const std::filesystem::path peers = std::filesystem::path(VELMORA_BINARY_DIR) / "peer-node";
    if (!std::filesystem::exists(peers / "node_modules/ical.js")) return {};
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/tests/peers/ics_same_occurrences.mjs",
                               peers / "ics_same_occurrences.mjs", std::filesystem::copy_options::overwrite_existing);
    return peers;
}

// The output of the first zone, by layout, that the others must repeat.
std::map<std::string, std::string>& FirstBytes() {
    static std::map<std::string, std::string> bytes;
    return bytes;
}

TEST_P(VelexpressPstRoundTripE2eTest, ACalendarFileComesBackFromAPst) {
    const std::filesystem::path peers = PeerNode();
    if (peers.empty()) FAIL() << "ical.js is absent: npm install --prefix " VELMORA_BINARY_DIR "/peer-node ical.js@2.2.1";
    machine_.Write("source.ics", kRoundTripCalendar);
    // /D230: the reader keeps each UID as it stands.
    const ProgramRun in = Job("in", "source.system = 16\nsource.adrtype = 99\nsource.tag = VCS\nswitches = /D230\n"
                                    "source.database = " + root_ + "source.ics\ntarget.system = 6\n"
                                    "target.tag = OUTLOOK\ntarget.database = " + root_ + "out.pst\n");
    ASSERT_EQ(in.exitCode, 0) << in.output;
    EXPECT_EQ(WrittenItems(in.output), 5) << in.output;

    // The series as the PST holds it: New York's zone, whichever the job's.
    const ProgramRun dump = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapidump", {root_ + "out.pst", root_ + "pst.json"},
                                       root_ + "dump.log");
    ASSERT_EQ(dump.exitCode, 0) << dump.output;
    const Json pst(cJSON_Parse(mapi_testing::ReadWhole(root_ + "pst.json").c_str()), cJSON_Delete);
    const std::string appointment = "{00062002-0000-0000-C000-000000000046}/id:";
    std::map<std::string, const cJSON*> bySubject;
    Messages(pst.get(), [&](const cJSON* m) { bySubject[Text(m, "0x0037001F")] = m; });
    ASSERT_TRUE(bySubject.count("NY weekly") && bySubject.count("Friday off"));
    EXPECT_EQ(Text(bySubject["NY weekly"], appointment + "0x8234/0x001E"), "(UTC-05:00) Eastern Time (US & Canada)");
    EXPECT_EQ(Text(bySubject["NY weekly"], appointment + "0x8233/0x0102").substr(0, 24), "2C01000000000000C4FFFFFF");
    const oxocal::Pattern weekly = oxocal::Decode(FromHex(Text(bySubject["NY weekly"], kRecurKey)));
    ASSERT_TRUE(weekly.complete);
    EXPECT_EQ(weekly.startTimeOffset, 600u);  // 10:00 on New York's clock
    ASSERT_EQ(weekly.exceptions.size(), 1u);
    EXPECT_EQ(weekly.exceptions[0].overrideFlags, 0x0011);  // its own title and place
    const oxocal::Pattern fridays = oxocal::Decode(FromHex(Text(bySubject["Friday off"], kRecurKey)));
    EXPECT_EQ(fridays.deleted, std::vector<uint32_t>{DayMinutes(2026y / March / 13)});
    // The pattern ends on its last Monday, not on the day of the UNTIL.
    ASSERT_TRUE(bySubject.count("Sync"));
    EXPECT_EQ(oxocal::Decode(FromHex(Text(bySubject["Sync"], kRecurKey))).endDate, DayMinutes(2026y / March / 23));
    const auto importance = [&](const char* title) {
        return cJSON_GetNumberValue(
            cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(bySubject[title], "props"), "0x00170003"));
    };
    EXPECT_EQ(importance("Friday off"), 2);
    EXPECT_EQ(importance("Late alarm"), 0);
    EXPECT_EQ(importance("Normal"), 1);

    for (const char* layout : {"", "/D301"}) {
        SCOPED_TRACE(std::string("layout ") + layout);
        const std::string name = std::string("out") + (layout[0] ? "301" : "");
        const ProgramRun out = Job(name, "source.system = 6\nsource.tag = OUTLOOK\nsource.database = " + root_ +
                                             "out.pst\ntarget.system = 16\ntarget.adrtype = 99\ntarget.tag = VCS\n"
                                             "target.database = " + root_ + name + ".ics\n" +
                                             (layout[0] ? std::string("switches = ") + layout + "\n" : ""));
        ASSERT_EQ(out.exitCode, 0) << out.output;
        const std::string bytes = mapi_testing::ReadWhole(root_ + name + ".ics");
        if (!FirstBytes().count(layout)) FirstBytes()[layout] = bytes;
        EXPECT_EQ(bytes, FirstBytes()[layout]);
        const ProgramRun same = RunProgram("/usr/bin/node", {(peers / "ics_same_occurrences.mjs").string(),
                                                             root_ + name + ".ics", root_ + "source.ics"},
                                           root_ + name + "-same.log");
        EXPECT_EQ(same.exitCode, 0) << same.output << bytes;
        if (!layout[0]) continue;
        const ProgramRun read =
            RunProgram("/usr/bin/python3", {"-c", kReadEntries, root_ + name + ".ics"}, root_ + name + "-read.log");
        ASSERT_EQ(read.exitCode, 0) << read.output;
        const std::string people = "mailto:bob@example.com REQ-PARTICIPANT ACCEPTED,"
                                   "mailto:cy@example.com OPT-PARTICIPANT TENTATIVE,"
                                   "mailto:di@example.com REQ-PARTICIPANT DECLINED";
        const std::vector<std::string> entries = {
            "late-alarm-2026|Late alarm||9||PT30M|", "normal-2026|Normal|||||",
            "ny-weekly-2026|NY weekly|Room 1|||-PT15M|" + people,
            "ny-weekly-2026|NY weekly (moved)|Room 2||2026-03-16T14:00:00+00:00||" + people,
            "day-fridays-2026|Friday off||1|||", "sync-2026|Sync|||||"};
        for (const std::string& line : entries)
            EXPECT_NE(read.output.find(line + "\n"), std::string::npos) << line << "\n" << read.output;
    }
}

// Whole days of a file with a calendar zone of its own: a day given by its
// date alone and three days.
constexpr char kWholeDays[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmora tests//EN\r\nX-WR-TIMEZONE:Pacific/Auckland\r\n"
    "BEGIN:VEVENT\r\nUID:holiday@example.com\r\nSUMMARY:Holiday\r\nDTSTART;VALUE=DATE:20260704\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:retreat@example.com\r\nSUMMARY:Retreat\r\nDTSTART;VALUE=DATE:20260801\r\n"
    "DTEND;VALUE=DATE:20260804\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// A PST holds a whole day as the midnights of the zone it was written in; a
// job in a zone west of that one reads it back on the same days, as ical.js
// finds them.
TEST_P(VelexpressPstRoundTripE2eTest, WholeDaysKeepTheirDatesReadInAnotherZone) {
    const std::filesystem::path peers = PeerNode();
    if (peers.empty()) FAIL() << "ical.js is absent: npm install --prefix " VELMORA_BINARY_DIR "/peer-node ical.js@2.2.1";
    machine_.Write("days.ics", kWholeDays);
    const ProgramRun in = Job("in", "source.system = 16\nsource.adrtype = 99\nsource.tag = VCS\nsource.database = " +
                                        root_ + "days.ics\ntarget.system = 6\ntarget.tag = OUTLOOK\ntarget.database = " +
                                        root_ + "days.pst\n");
    ASSERT_EQ(in.exitCode, 0) << in.output;
    setenv("TZ", GetParam() == std::string("America/Los_Angeles") ? "Asia/Tokyo" : "America/Los_Angeles", 1);
    tzset();
    const ProgramRun out = Job("out", "source.system = 6\nsource.tag = OUTLOOK\nsource.database = " + root_ +
                                          "days.pst\ntarget.system = 16\ntarget.adrtype = 99\ntarget.tag = VCS\n"
                                          "target.database = " + root_ + "back.ics\n");
    ASSERT_EQ(out.exitCode, 0) << out.output;
    const ProgramRun same = RunProgram("/usr/bin/node", {(peers / "ics_same_occurrences.mjs").string(),
                                                         root_ + "back.ics", root_ + "days.ics"},
                                       root_ + "days-same.log");
    EXPECT_EQ(same.exitCode, 0) << same.output << mapi_testing::ReadWhole(root_ + "back.ics");
}

INSTANTIATE_TEST_SUITE_P(Zones, VelexpressPstRoundTripE2eTest,
                         ::testing::Values("UTC", "Asia/Tokyo", "America/Los_Angeles"),
                         [](const auto& info) { return ZoneTestName(info.param); });

}  // namespace
