// A WorkMail calendar migrated by vlrun into a second mailbox under several
// process zones: every pattern kind, numbered, dated and open ranges, a moved
// and a deleted occurrence, all-day events and meetings with attendees. The
// mock expands both mailboxes' series with libical; the occurrence sets,
// titles, attendees and breakouts agree. The same with meetings written as
// iCalendar content (/D298), which python3-icalendar reads too, and in
// meeting-response mode (/D207).
#include "archive_test_files.h"
#include "ews_mock.h"
#include "mock_calendar.h"
#include "mock_program.h"
#include "run_program.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kProgramDir = VELMORA_PROGRAM_DIR;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The UTC instant of a local wall time in the IANA zone.
std::time_t Local(const char* Zone, const char* WallTime) {
    icaltimezone* zone = icaltimezone_get_builtin_timezone(Zone);
    icaltimetype t = icaltime_from_string(WallTime);
    t.zone = zone;
    return icaltime_as_timet_with_zone(t, zone);
}

std::string Attendee(const char* Name, const char* Address, const char* Response) {
    return std::string("<t:Attendee><t:Mailbox><t:Name>") + Name + "</t:Name><t:EmailAddress>" + Address +
           "</t:EmailAddress><t:RoutingType>SMTP</t:RoutingType></t:Mailbox><t:ResponseType>" + Response +
           "</t:ResponseType></t:Attendee>";
}

struct Event {
    const char* subject;
    const char* start;  // local wall time, YYYYMMDDTHHMMSS
    int minutes;
    const char* recurrence;  // t:Recurrence content, empty for a single event
    bool allDay = false;
    bool meeting = false;
};

const Event kEvents[] = {
    {"Yearly on a day", "20260214T090000", 60,
     "<t:AbsoluteYearlyRecurrence><t:DayOfMonth>14</t:DayOfMonth><t:Month>February</t:Month>"
     "</t:AbsoluteYearlyRecurrence><t:NumberedRecurrence><t:StartDate>2026-02-14</t:StartDate>"
     "<t:NumberOfOccurrences>4</t:NumberOfOccurrences></t:NumberedRecurrence>"},
    {"Yearly on a weekday", "20261011T100000", 30,
     "<t:RelativeYearlyRecurrence><t:DaysOfWeek>Sunday</t:DaysOfWeek><t:DayOfWeekIndex>Second"
     "</t:DayOfWeekIndex><t:Month>October</t:Month></t:RelativeYearlyRecurrence><t:EndDateRecurrence>"
     "<t:StartDate>2026-10-11</t:StartDate><t:EndDate>2029-12-31</t:EndDate></t:EndDateRecurrence>"},
    {"Monthly on a day", "20260115T083000", 45,
     "<t:AbsoluteMonthlyRecurrence><t:Interval>1</t:Interval><t:DayOfMonth>15</t:DayOfMonth>"
     "</t:AbsoluteMonthlyRecurrence><t:NoEndRecurrence><t:StartDate>2026-01-15</t:StartDate>"
     "</t:NoEndRecurrence>"},
    {"Monthly on the last weekday", "20260130T170000", 60,
     "<t:RelativeMonthlyRecurrence><t:Interval>2</t:Interval><t:DaysOfWeek>Weekday</t:DaysOfWeek>"
     "<t:DayOfWeekIndex>Last</t:DayOfWeekIndex></t:RelativeMonthlyRecurrence><t:NumberedRecurrence>"
     "<t:StartDate>2026-01-30</t:StartDate><t:NumberOfOccurrences>6</t:NumberOfOccurrences>"
     "</t:NumberedRecurrence>"},
    {"Weekly review", "20260302T233000", 60,
     "<t:WeeklyRecurrence><t:Interval>2</t:Interval><t:DaysOfWeek>Monday Wednesday Friday</t:DaysOfWeek>"
     "</t:WeeklyRecurrence><t:NumberedRecurrence><t:StartDate>2026-03-02</t:StartDate>"
     "<t:NumberOfOccurrences>10</t:NumberOfOccurrences></t:NumberedRecurrence>",
     false, true},
    {"Every third day", "20260301T070000", 15,
     "<t:DailyRecurrence><t:Interval>3</t:Interval></t:DailyRecurrence><t:EndDateRecurrence>"
     "<t:StartDate>2026-03-01</t:StartDate><t:EndDate>2026-05-31</t:EndDate></t:EndDateRecurrence>"},
    {"Weekdays", "20260302T000000", 30,
     "<t:WeeklyRecurrence><t:Interval>1</t:Interval><t:DaysOfWeek>Weekday</t:DaysOfWeek>"
     "</t:WeeklyRecurrence><t:NumberedRecurrence><t:StartDate>2026-03-02</t:StartDate>"
     "<t:NumberOfOccurrences>20</t:NumberOfOccurrences></t:NumberedRecurrence>"},
    {"Holiday", "20260704T000000", 1440, "", true},
    {"Offsite & planning <day>", "20260901T000000", 2880, "", true},
    {"Budget meeting", "20260610T140000", 90, "", false, true},
};

// The source calendar: the events in the zone, the weekly meeting with its
// third occurrence moved two hours later and its fifth deleted.
std::string SourceSeed(const char* Zone, const char* WindowsZone) {
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "user", "ann@example.com");
    cJSON_AddStringToObject(root, "password", "Pw-Ann-1");
    cJSON* mailbox = cJSON_AddObjectToObject(root, "mailbox");
    cJSON* folder = cJSON_CreateObject();
    cJSON_AddStringToObject(folder, "id", "f-cal");
    cJSON_AddStringToObject(folder, "name", "Calendar");
    cJSON_AddStringToObject(folder, "class", "IPF.Appointment");
    cJSON_AddItemToArray(cJSON_AddArrayToObject(mailbox, "folders"), folder);
    cJSON* items = cJSON_AddArrayToObject(mailbox, "items");
    int n = 0;
    for (const Event& e : kEvents) {
        const std::time_t start = Local(Zone, e.start);
        std::string p = "<t:Subject>" + ewsmock::Escape(e.subject) + "</t:Subject><t:Body BodyType=\"Text\">Notes of " +
                        ewsmock::Escape(e.subject) + "</t:Body><t:UID>uid-" + std::to_string(++n) +
                        "</t:UID><t:Start>" + ewsmock::UtcText(start) + "</t:Start><t:End>" +
                        ewsmock::UtcText(start + e.minutes * 60) + "</t:End><t:IsAllDayEvent>" +
                        (e.allDay ? "true" : "false") + "</t:IsAllDayEvent><t:LegacyFreeBusyStatus>Busy"
                        "</t:LegacyFreeBusyStatus><t:Location>Room 4</t:Location><t:IsMeeting>" +
                        (e.meeting ? "true" : "false") + "</t:IsMeeting><t:CalendarItemType>" +
                        (e.recurrence[0] ? "RecurringMaster" : "Single") + "</t:CalendarItemType>";
        if (e.meeting)
            p += "<t:Organizer><t:Mailbox><t:Name>Ann Lee</t:Name><t:EmailAddress>ann@example.com</t:EmailAddress>"
                 "</t:Mailbox></t:Organizer><t:RequiredAttendees>" +
                 Attendee("Ann Lee", "ann@example.com", "Organizer") +
                 Attendee("Bob Ray", "bob@example.com", "Accept") + "</t:RequiredAttendees><t:OptionalAttendees>" +
                 Attendee("Cy Dunn", "cy@example.com", "Tentative") + "</t:OptionalAttendees>";
        if (e.recurrence[0]) p += std::string("<t:Recurrence>") + e.recurrence + "</t:Recurrence>";
        p += std::string("<t:StartTimeZone Id=\"") + WindowsZone + "\"/>";
        if (e.meeting && e.recurrence[0]) {
            ewsmock::MockItem series;
            series.properties = p;
            const auto occurrences = ewsmock::ExpandCalendarItem(series, INT64_MAX, false);
            const std::time_t moved = occurrences.at(2).original, deleted = occurrences.at(4).original;
            p += "<t:ModifiedOccurrences><t:Occurrence><t:ItemId Id=\"occ-3\"/><t:Start>" +
                 ewsmock::UtcText(moved + 7200) + "</t:Start><t:End>" + ewsmock::UtcText(moved + 7200 + e.minutes * 60) +
                 "</t:End><t:OriginalStart>" + ewsmock::UtcText(moved) +
                 "</t:OriginalStart></t:Occurrence></t:ModifiedOccurrences><t:DeletedOccurrences>"
                 "<t:DeletedOccurrence><t:Start>" + ewsmock::UtcText(deleted) +
                 "</t:Start></t:DeletedOccurrence></t:DeletedOccurrences>";
        }
        cJSON* i = cJSON_CreateObject();
        cJSON_AddStringToObject(i, "id", ("c-" + std::to_string(n)).c_str());
        cJSON_AddStringToObject(i, "folder", "f-cal");
        cJSON_AddStringToObject(i, "element", "CalendarItem");
        cJSON_AddStringToObject(i, "properties", p.c_str());
        cJSON_AddItemToArray(items, i);
    }
    char* text = cJSON_Print(root);
    std::string out = text;
    cJSON_free(text);
    cJSON_Delete(root);
    return out;
}

// The calendar items of a mailbox dump by title.
std::map<std::string, ewsmock::MockItem> CalendarItems(const fs::path& Dump) {
    ewsmock::Seed seed;
    std::string error;
    std::map<std::string, ewsmock::MockItem> out;
    if (!ewsmock::ParseSeed("{\"mailbox\": " + ReadAll(Dump) + "}", &seed, &error)) return out;
    for (const ewsmock::MockItem& item : seed.mailbox.items) {
        if (item.element != "CalendarItem") continue;
        std::string title = ewsmock::ElementText(item.properties, "t:Subject");
        const std::string mime = ewsmock::ElementText(item.properties, "t:MimeContent CharacterSet=\"UTF-8\"");
        if (!mime.empty())
            if (icalcomponent* calendar = icalparser_parse_string(ewsmock::DecodeBase64(mime).c_str())) {
                icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
                if (event && icalcomponent_get_summary(event)) title = icalcomponent_get_summary(event);
                icalcomponent_free(calendar);
            }
        out[title] = item;
    }
    return out;
}

// The attendees' addresses other than the organizer's, as EWS elements or
// as ATTENDEE properties of MIME content.
std::set<std::string> Attendees(const ewsmock::MockItem& Item) {
    std::set<std::string> out;
    const std::string mime = ewsmock::ElementText(Item.properties, "t:MimeContent CharacterSet=\"UTF-8\"");
    const std::string text = mime.empty() ? Item.properties : ewsmock::DecodeBase64(mime);
    const std::string tag = mime.empty() ? "<t:EmailAddress>" : "ATTENDEE";
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
        if (mime.empty()) {
            const size_t start = at + tag.size();
            out.insert(text.substr(start, text.find('<', start) - start));
        } else {
            const size_t mail = text.find(":", text.find("mailto", at) == std::string::npos ? at : text.find("mailto", at));
            const size_t end = text.find_first_of("\r\n", mail);
            out.insert(text.substr(mail + 1, end - mail - 1));
        }
    }
    out.erase("ann@example.com");
    return out;
}

std::vector<std::pair<std::time_t, std::time_t>> Occurrences(const ewsmock::MockItem& Item) {
    std::vector<std::pair<std::time_t, std::time_t>> out;
    for (const auto& o : ewsmock::ExpandCalendarItem(Item, ewsmock::ParseUtc("2030-01-01T00:00:00Z"), true))
        out.emplace_back(o.start, o.end);
    return out;
}

struct ZoneCase {
    const char* iana;
    const char* windows;
};

class CalendarMigrationTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(CalendarMigrationTest, SeriesMeetingsAndAllDayEventsAgree) {
    if (access((kProgramDir + "/ews-mock").c_str(), X_OK) != 0) GTEST_SKIP() << "no ews-mock";
    const ZoneCase zone = GetParam();
    const fs::path root = FreshTestDir("workmail-calendar");
    std::ofstream(root / "source.json") << SourceSeed(zone.iana, zone.windows);
    fs::create_directories(root / "pki-source");
    ewsmock::MockProgram source;
    ASSERT_TRUE(source.Start(kProgramDir + "/ews-mock", (root / "source.json").string(),
                             (root / "pki-source").string(), (root / "source-requests.json").string(),
                             (root / "source-mailbox.json").string()));
    const char* const oldZone = std::getenv("TZ");
    const std::string keptZone = oldZone ? oldZone : "";
    setenv("TZ", zone.iana, 1);
    int runs = 0;
    for (const std::string switches : {"", "/D298^", "/D207^"}) {
        SCOPED_TRACE(std::string(zone.iana) + " " + switches);
        const fs::path run = root / ("run" + std::to_string(++runs));
        fs::create_directories(run / "pki");
        std::ofstream(run / "target.json") << "{\"user\": \"ann@example.com\", \"password\": \"Pw-Ann-2\"}";
        ewsmock::MockProgram target;
        ASSERT_TRUE(target.Start(kProgramDir + "/ews-mock", (run / "target.json").string(), (run / "pki").string(),
                                 (run / "requests.json").string(), (run / "mailbox.json").string()));
        std::ofstream(run / "cas.pem") << ReadAll(root / "pki-source/ca.pem") << ReadAll(run / "pki/ca.pem");
        std::ofstream(run / "job.txt")
            << "source.system = 49\nsource.tag = WORKMAIL\nsource.user = ann@example.com\nsource.password = Pw-Ann-1\n"
            << "source.database = https://ews.us-east-1.localhost:" << source.port() << "/EWS/Exchange.asmx\n"
            << "target.system = 49\ntarget.tag = WORKMAIL\ntarget.user = ann@example.com\ntarget.password = Pw-Ann-2\n"
            << "target.database = https://ews.us-east-1.localhost:" << target.port() << "/EWS/Exchange.asmx\n"
            << "datatype = 2\nswitches = /CABUNDLE^" << (run / "cas.pem").string() << "^/CAF^Calendar^" << switches
            << "\nworkdir = " << (run / "work").string() << "\nduplicates = " << (run / "dups.db").string() << "\n";
        const ProgramRun migrated =
            RunProgram(kProgramDir + "/vlrun", {(run / "job.txt").string()}, (run / "vlrun.log").string());
        EXPECT_EQ(migrated.exitCode, 0) << migrated.output;
        ASSERT_EQ(target.Stop(), 0);

        const auto written = CalendarItems(run / "mailbox.json");
        ewsmock::Seed seed;
        std::string error;
        ASSERT_TRUE(ewsmock::ParseSeed(SourceSeed(zone.iana, zone.windows), &seed, &error)) << error;
        ASSERT_EQ(written.size(), std::size(kEvents)) << migrated.output;
        for (const ewsmock::MockItem& item : seed.mailbox.items) {
            const std::string title = ewsmock::ElementText(item.properties, "t:Subject");
            SCOPED_TRACE(title);
            const auto target = written.find(title);
            ASSERT_NE(target, written.end()) << migrated.output;
            EXPECT_EQ(Occurrences(target->second), Occurrences(item));
            EXPECT_EQ(Attendees(target->second), Attendees(item));
        }
        // The iCalendar objects sent as MIME content parse with a second
        // implementation.
        std::vector<std::string> objects;
        for (const auto& [title, item] : written) {
            const std::string mime = ewsmock::ElementText(item.properties, "t:MimeContent CharacterSet=\"UTF-8\"");
            if (mime.empty()) continue;
            objects.push_back((run / ("event" + std::to_string(objects.size()) + ".ics")).string());
            std::ofstream(objects.back(), std::ios::binary) << ewsmock::DecodeBase64(mime);
        }
        if (switches == "/D298^") {
            ASSERT_EQ(objects.size(), 2u);  // the meetings
            std::vector<std::string> args = {std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/check_ics_objects.py"};
            args.insert(args.end(), objects.begin(), objects.end());
            const ProgramRun check = RunProgram("/usr/bin/python3", args, (run / "ics-check.log").string());
            EXPECT_EQ(check.exitCode, 0) << check.output;
            EXPECT_NE(check.output.find("2 calendars parse"), std::string::npos) << check.output;
        }
        // The breakouts are the series' own, not a re-expansion.
        const std::string weekly = written.at("Weekly review").properties;
        if (switches != "/D298^") {
            EXPECT_NE(weekly.find("<t:DeletedOccurrence>"), std::string::npos);
            EXPECT_NE(weekly.find("<t:OriginalStart>"), std::string::npos);
        }
    }
    if (keptZone.empty()) unsetenv("TZ");
    else setenv("TZ", keptZone.c_str(), 1);
    EXPECT_EQ(source.Stop(), 0);
    if (!::testing::Test::HasFailure()) fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Zones, CalendarMigrationTest,
                         ::testing::Values(ZoneCase{"America/New_York", "Eastern Standard Time"},
                                           ZoneCase{"Asia/Kolkata", "India Standard Time"},
                                           ZoneCase{"Australia/Lord_Howe", "Lord Howe Standard Time"}),
                         [](const auto& info) {
                             std::string name = info.param.iana;
                             for (char& c : name)
                                 if (c == '/') c = '_';
                             return name;
                         });

}  // namespace
