// A WorkMail calendar migrated by vlrun into a second mailbox under several
// process zones: every pattern kind, numbered, dated and open ranges, a moved
// and a deleted occurrence, all-day events and meetings with attendees. The
// mock expands both mailboxes' series with libical; the occurrence sets,
// titles, attendees and breakouts agree. The same with meetings written as
// iCalendar content (/D298), which python3-icalendar reads too, and in
// meeting-response mode (/D207).
#include "file_bytes.h"
#include "program_dir.h"
#include "archive_test_files.h"
#include "ews_mock.h"
#include "mock_calendar.h"
#include "mock_program.h"
#include "run_program.h"
#include "workmail_calendar_seed.h"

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

using workmail_calendar::kEvents;
using workmail_calendar::Occurrences;
using workmail_calendar::SourceSeed;

// The calendar items of a mailbox dump by title.
std::map<std::string, ewsmock::MockItem> CalendarItems(const fs::path& Dump) {
    // Parses the dump by wrapping it as the mailbox member of a seed, so the seed parser can be
    // reused. If parsing fails, the map comes back empty and the size assertion in the test
    // reports it.
    ewsmock::Seed seed;
    std::string error;
    std::map<std::string, ewsmock::MockItem> out;
    if (!ewsmock::ParseSeed("{\"mailbox\": " + ReadAll(Dump) + "}", &seed, &error)) return out;
    for (const ewsmock::MockItem& item : seed.mailbox.items) {
        if (item.element != "CalendarItem") continue;
        std::string title = ewsmock::ElementText(item.properties, "t:Subject");
        const std::string mime = ewsmock::ElementText(item.properties, "t:MimeContent CharacterSet=\"UTF-8\"");
        // When an item carries base64 MIME content, the SUMMARY of its first VEVENT replaces the
        // EWS subject as the key, so items written as iCalendar content are still found by title.
        if (!mime.empty())
            if (icalcomponent* calendar = icalparser_parse_string(ewsmock::DecodeBase64(mime).c_str())) {
                icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
                if (event && icalcomponent_get_summary(event)) title = icalcomponent_get_summary(event);
                icalcomponent_free(calendar);
            }
        // Items sharing a title overwrite each other, so the map keeps the last one of each title.
        out[title] = item;
    }
    return out;
}

// The attendees' addresses other than the organizer's, as EWS elements or
// as ATTENDEE properties of MIME content.
std::set<std::string> Attendees(const ewsmock::MockItem& Item) {
    std::set<std::string> out;
    const std::string mime = ewsmock::ElementText(Item.properties, "t:MimeContent CharacterSet=\"UTF-8\"");
    // Without MIME content the EWS XML is scanned for EmailAddress elements; with it, the decoded
    // iCalendar text is scanned for ATTENDEE properties.
    const std::string text = mime.empty() ? Item.properties : ewsmock::DecodeBase64(mime);
    const std::string tag = mime.empty() ? "<t:EmailAddress>" : "ATTENDEE";
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
        if (mime.empty()) {
            const size_t start = at + tag.size();
            // The address is the text between the tag and the next '<', which is the closing tag.
            out.insert(text.substr(start, text.find('<', start) - start));
        } else {
            const size_t mail = text.find(":", text.find("mailto", at) == std::string::npos ? at : text.find("mailto", at));
            const size_t end = text.find_first_of("\r\n", mail);
            out.insert(text.substr(mail + 1, end - mail - 1));
        }
    }
    // The mailbox owner is dropped, so both sides compare only the other attendees.
    out.erase("ann@example.com");
    return out;
}

// One process zone under test: the IANA name becomes TZ for vlrun, and both names go into the
// source seed.
struct ZoneCase {
    const char* iana;
    const char* windows;
};

class CalendarMigrationTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(CalendarMigrationTest, SeriesMeetingsAndAllDayEventsAgree) {
    // The test fails, rather than skips, when the mock binary is not executable.
    if (access((kProgramDir + "/ews-mock").c_str(), X_OK) != 0) FAIL() << "no ews-mock";
    const ZoneCase zone = GetParam();
    const fs::path root = FreshTestDir("workmail-calendar");
    // The source mock is started once and serves all three runs of the loop.
    std::ofstream(root / "source.json") << SourceSeed(zone.iana, zone.windows);
    fs::create_directories(root / "pki-source");
    ewsmock::MockProgram source;
    ASSERT_TRUE(source.Start(kProgramDir + "/ews-mock", (root / "source.json").string(),
                             (root / "pki-source").string(), (root / "source-requests.json").string(),
                             (root / "source-mailbox.json").string()));
    // TZ is saved and restored after the loop so that later tests in the process keep their zone;
    // an unset TZ and an empty one are both restored as unset.
    const char* const oldZone = std::getenv("TZ");
    const std::string keptZone = oldZone ? oldZone : "";
    setenv("TZ", zone.iana, 1);
    int runs = 0;
    // Each run gets a fresh target mailbox: first with no extra switch, then with /D298^ and then
    // /D207^ appended after the calendar-folder switch.
    for (const std::string switches : {"", "/D298^", "/D207^"}) {
        SCOPED_TRACE(std::string(zone.iana) + " " + switches);
        const fs::path run = root / ("run" + std::to_string(++runs));
        fs::create_directories(run / "pki");
        std::ofstream(run / "target.json") << "{\"user\": \"ann@example.com\", \"password\": \"Pw-Ann-2\"}";
        ewsmock::MockProgram target;
        ASSERT_TRUE(target.Start(kProgramDir + "/ews-mock", (run / "target.json").string(), (run / "pki").string(),
                                 (run / "requests.json").string(), (run / "mailbox.json").string()));
        // vlrun reaches both mocks over TLS, so its bundle concatenates the source's CA and this
        // run's target CA.
        std::ofstream(run / "cas.pem") << ReadAll(root / "pki-source/ca.pem") << ReadAll(run / "pki/ca.pem");
        std::ofstream(run / "job.txt")
            << "source.system = 49\nsource.tag = EWSAMZ\nsource.user = ann@example.com\nsource.password = Pw-Ann-1\n"
            << "source.database = https://ews.us-east-1.localhost:" << source.port() << "/EWS/Exchange.asmx\n"
            << "target.system = 49\ntarget.tag = EWSAMZ\ntarget.user = ann@example.com\ntarget.password = Pw-Ann-2\n"
            << "target.database = https://ews.us-east-1.localhost:" << target.port() << "/EWS/Exchange.asmx\n"
            << "datatype = 2\nswitches = /CABUNDLE^" << (run / "cas.pem").string() << "^/CAF^Calendar^" << switches
            << "\nworkdir = " << (run / "work").string() << "\nduplicates = " << (run / "dups.db").string() << "\n";
        const ProgramRun migrated =
            RunProgram(kProgramDir + "/vlrun", {(run / "job.txt").string()}, (run / "vlrun.log").string());
        EXPECT_EQ(migrated.exitCode, 0) << migrated.output;
        // The target is stopped, and must exit with 0, before its mailbox dump is read below.
        ASSERT_EQ(target.Stop(), 0);

        const auto written = CalendarItems(run / "mailbox.json");
        ewsmock::Seed seed;
        std::string error;
        // The expected side is the same seed the source mock was given, parsed again, so each
        // source item is compared with the written item of the same subject.
        ASSERT_TRUE(ewsmock::ParseSeed(SourceSeed(zone.iana, zone.windows), &seed, &error)) << error;
        // One written item per seeded event; a missing or merged title shows up here first.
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
            // Each MIME object is saved as eventN.ics, with N counting from 0, so the Python check
            // gets one file per item.
            objects.push_back((run / ("event" + std::to_string(objects.size()) + ".ics")).string());
            std::ofstream(objects.back(), std::ios::binary) << ewsmock::DecodeBase64(mime);
        }
        // Under /D298^ exactly the two meetings must carry MIME content, and the python3-icalendar
        // check must exit 0 and print "2 calendars parse".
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
    // The test directory is kept when anything failed, so its logs and dumps can be inspected.
    if (!::testing::Test::HasFailure()) fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Zones, CalendarMigrationTest,
                         ::testing::Values(ZoneCase{"America/New_York", "Eastern Standard Time"},
                                           ZoneCase{"Asia/Kolkata", "India Standard Time"},
                                           ZoneCase{"Australia/Lord_Howe", "Lord Howe Standard Time"}),
                         [](const auto& info) {
                             // Test names come from the IANA name with '/' replaced by '_', for
                             // example America/New_York becomes America_New_York, because gtest
                             // parameter names may not contain a slash.
                             std::string name = info.param.iana;
                             for (char& c : name)
                                 if (c == '/') c = '_';
                             return name;
                         });

}  // namespace
