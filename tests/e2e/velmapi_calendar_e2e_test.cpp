// velmapi's calendar reader through vlrun: the calendar of a public PST
// migrates into the HTML archive; and the zone table: Outlook items (the
// Tokyo .msg files, the Pacific series of dist-list.pst), a Notes stand-in
// calendar (New York entries), and calendar files (libical's corpus and three
// of our own) migrate into calendar files of both layouts under ten process
// zones, the Google and Denver files also through the test system: each
// output is the same byte for byte in every zone, and ical.js finds the
// sources' occurrences in it, the deleted ones left out, the changed ones
// moved, series on their weekdays at their wall times, whole days on their
// own days; a reader of vCalendar 1.0's TZ and DAYLIGHT lines finds the
// instants zoneinfo gives. A changed occurrence keeps its own title in a
// calendar file and in the test system. Floating times are the exception to
// the same bytes: they arrive at their wall times on the clock of each zone
// the job runs in.
#include "mapi_machine.h"
#include "notes_entries_seed.h"
#include "run_program.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(VELMORA_SOURCE_DIR) + "/tests/data/";

TEST(VelmapiCalendarE2eTest, TheCalendarOfDistListPstMigratesIntoTheHtmlArchive) {
    const std::string pst = kData + "pst/dist-list.pst";
    if (!fs::exists(pst)) FAIL() << "no " << pst;
    mapi_testing::Machine machine;
    const std::string out = machine.Dir() + "out/", work = machine.Dir() + "work/";
    fs::create_directories(out);
    fs::create_directories(work);
    const std::string job = machine.Dir() + "job.txt";
    std::ofstream(job) << "workdir = " << work << "\nsource.system = 6\nsource.tag = OUTLOOK\n"
                       << "source.database = " << pst << "\ndatatype = 2\n"
                       << "target.system = 12\ntarget.tag = HTML\ntarget.database = " << out << "\n";
    setenv("TZ", "America/Los_Angeles", 1);
    const ProgramRun run =
        RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, machine.Dir() + "vlrun.out");
    unsetenv("TZ");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Personal Folders^Calendar: 1 items; converted 1"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("written 1, failed 0"), std::string::npos) << run.output;
    const std::string page = mapi_testing::ReadWhole(out + "Personal Folders.Calendar0.htm");
    EXPECT_NE(page.find("This is a complete test"), std::string::npos) << page;
}

// A calendar file of our own: a Berlin series over the spring change with a
// date-only EXDATE, every Sunday of each month, a series with RDATE values
// and a second RRULE, and whole days on both daylight changes and over the
// spring one.
constexpr char kOwnCalendar[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmora tests//EN\r\n"
    "BEGIN:VEVENT\r\nUID:berlin-weekly\r\nSUMMARY:Berlin weekly\r\n"
    "DTSTART;TZID=Europe/Berlin:20240305T090000\r\nDTEND;TZID=Europe/Berlin:20240305T100000\r\n"
    "RRULE:FREQ=WEEKLY;COUNT=6\r\nEXDATE;VALUE=DATE:20240402\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:sundays\r\nSUMMARY:Sundays\r\nDTSTART;TZID=Europe/Berlin:20240303T180000\r\n"
    "DTEND;TZID=Europe/Berlin:20240303T190000\r\nRRULE:FREQ=MONTHLY;BYDAY=SU;COUNT=6\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:extra\r\nSUMMARY:Extra\r\nDTSTART;TZID=Europe/Berlin:20240304T090000\r\n"
    "DTEND;TZID=Europe/Berlin:20240304T100000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"
    "RRULE:FREQ=MONTHLY;BYDAY=1FR;COUNT=2\r\nRDATE;TZID=Europe/Berlin:20240306T090000,20240311T090000\r\n"
    "EXDATE;TZID=Europe/Berlin:20240405T090000\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:spring-day\r\nSUMMARY:Spring day\r\nDTSTART;VALUE=DATE:20240331\r\n"
    "DTEND;VALUE=DATE:20240401\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:autumn-day\r\nSUMMARY:Autumn day\r\nDTSTART;VALUE=DATE:20241027\r\n"
    "DTEND;VALUE=DATE:20241028\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:holidays\r\nSUMMARY:Holidays\r\nDTSTART;VALUE=DATE:20240329\r\n"
    "DTEND;VALUE=DATE:20240330\r\nRRULE:FREQ=DAILY;COUNT=4\r\nEND:VEVENT\r\n"
    // Google's end of a whole-day series: the UTC midnight of its last day.
    "BEGIN:VEVENT\r\nUID:google-days\r\nSUMMARY:Google days\r\nDTSTART;VALUE=DATE:20250911\r\n"
    "DTEND;VALUE=DATE:20250912\r\nRRULE:FREQ=DAILY;UNTIL=20250915T000000Z\r\nEND:VEVENT\r\n"
    // A whole-day series with a day moved, its own title and place, an
    // alarm the evening before at a time, and an extra date.
    "BEGIN:VEVENT\r\nUID:day-series\r\nSUMMARY:Day series\r\nDTSTART;VALUE=DATE:20240902\r\n"
    "DTEND;VALUE=DATE:20240903\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nRDATE;VALUE=DATE:20240904\r\n"
    "BEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20240901T180000Z\r\nACTION:DISPLAY\r\nDESCRIPTION:Eve\r\n"
    "END:VALARM\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:day-series\r\nRECURRENCE-ID;VALUE=DATE:20240909\r\nSUMMARY:Day series (moved)\r\n"
    "LOCATION:Hall\r\nDTSTART;VALUE=DATE:20240910\r\nDTEND;VALUE=DATE:20240911\r\nEND:VEVENT\r\n"
    // A meeting moved within its series, with a title and place of its own,
    // and an alarm half an hour after the start; an entry without a UID.
    "BEGIN:VEVENT\r\nUID:team-sync\r\nSUMMARY:Team sync\r\nLOCATION:Room 1\r\n"
    "DTSTART;TZID=Europe/Berlin:20240603T100000\r\nDTEND;TZID=Europe/Berlin:20240603T110000\r\n"
    "RRULE:FREQ=WEEKLY;COUNT=3\r\nBEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20240603T083000Z\r\n"
    "ACTION:DISPLAY\r\nDESCRIPTION:Late\r\nEND:VALARM\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:team-sync\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240610T100000\r\n"
    "SUMMARY:Team sync (moved)\r\nLOCATION:Room 2\r\nDTSTART;TZID=Europe/Berlin:20240611T140000\r\n"
    "DTEND;TZID=Europe/Berlin:20240611T150000\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nSUMMARY:Without UID\r\nDTSTART:20240701T080000Z\r\nDTEND:20240701T090000Z\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// The differences ical.js finds between the occurrences of a migrated
// calendar file and of its sources; empty when there are none.
std::string OccurrenceDifferences(const std::string& output, const std::vector<std::string>& sources,
                                  const std::string& dir) {
    const fs::path checker = fs::path(VELMORA_BINARY_DIR) / "peer-node/ics_same_occurrences.mjs";
    std::vector<std::string> args{checker.string(), output};
    args.insert(args.end(), sources.begin(), sources.end());
    const ProgramRun run = RunProgram("/usr/bin/node", args, dir + "same.out");
    return run.exitCode == 0 ? "" : run.output + " (exit " + std::to_string(run.exitCode) + ")";
}

// The differences a reader of vCalendar 1.0 (tests/peers, with
// python-dateutil), placing times by each entry's TZ and DAYLIGHT lines
// alone, finds between the instants of a migrated calendar file and those
// zoneinfo gives for its sources; empty when there are none.
std::string Vcal10InstantDifferences(const std::string& output, const std::vector<std::string>& sources,
                                     const std::string& dir) {
    std::vector<std::string> args{kData + "../peers/vcal10_same_instants.py", output};
    args.insert(args.end(), sources.begin(), sources.end());
    const ProgramRun run = RunProgram("/usr/bin/python3", args, dir + "vcal10.out");
    return run.exitCode == 0 ? "" : run.output + " (exit " + std::to_string(run.exitCode) + ")";
}

// Each entry ical.js reads in a calendar file, as "summary: first occurrences".
std::vector<std::string> IcalJsOccurrences(const std::string& file, const std::string& dir) {
    const fs::path checker = fs::path(VELMORA_BINARY_DIR) / "peer-node/ics_check.mjs";
    const ProgramRun run = RunProgram("/usr/bin/node", {checker.string(), file, "60"}, dir + "ical.out");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> entries;
    cJSON* root = cJSON_Parse(run.output.c_str());
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, root) {
        const cJSON* summary = cJSON_GetObjectItem(entry, "summary");
        std::string text = std::string(cJSON_IsString(summary) ? summary->valuestring : "") + ":";
        const cJSON* start = cJSON_GetObjectItem(entry, "dtstart");
        const cJSON* occurrences = cJSON_GetObjectItem(entry, "occurrences");
        if (cJSON_GetArraySize(occurrences) == 0 && cJSON_IsString(start)) text += std::string(" ") + start->valuestring;
        const cJSON* at = nullptr;
        cJSON_ArrayForEach(at, occurrences) text += std::string(" ") + at->valuestring;
        entries.push_back(text);
    }
    cJSON_Delete(root);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The occurrences of the entry whose text begins with Summary.
std::string Entry(const std::vector<std::string>& entries, const std::string& summary) {
    for (const std::string& e : entries)
        if (e.rfind(summary + ":", 0) == 0) return e;
    return "";
}

// A time ical.js printed, as a wall time of the zone: one in UTC ("Z")
// converted, any other as it stands (the job zone's wall time).
std::string JobWallTime(const std::string& text, const char* zone) {
    if (text.size() < 20 || text[19] != 'Z') return text.substr(0, 19);
    std::tm utc{};
    strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &utc);
    const time_t at = timegm(&utc);
    setenv("TZ", zone, 1);
    tzset();
    std::tm local{};
    localtime_r(&at, &local);
    unsetenv("TZ");
    tzset();
    char wall[32];
    std::strftime(wall, sizeof wall, "%Y-%m-%dT%H:%M:%S", &local);
    return wall;
}

// Each entry python3-icalendar and dateutil read in a calendar file (naive
// times on the zone's clock), as "uid: first occurrences" in ical.js's
// text form, UTC times with a "Z".
std::vector<std::string> PythonOccurrences(const std::string& file, const std::string& dir, const char* zone) {
    const std::string script = std::string(VELMORA_SOURCE_DIR) + "/modules/express/tests/peer/ics_entries.py";
    setenv("TZ", zone, 1);
    const ProgramRun run = RunProgram("/usr/bin/python3", {script, "60", file}, dir + "python.out");
    unsetenv("TZ");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const auto iso = [](const std::string& text) {
        // 20240610T1000Z
        return text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2) + "T" + text.substr(9, 2) + ":" +
               text.substr(11, 2) + ":00Z";
    };
    std::vector<std::string> entries;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        cJSON* root = cJSON_Parse(line.c_str());
        if (!root) continue;
        const cJSON* uid = cJSON_GetObjectItem(root, "uid");
        const cJSON* start = cJSON_GetObjectItem(root, "start");
        const cJSON* occurrences = cJSON_GetObjectItem(root, "occurrences");
        std::string text = std::string(cJSON_IsString(uid) ? uid->valuestring : "") + ":";
        if (cJSON_GetArraySize(occurrences) == 0 && cJSON_IsString(start)) text += " " + iso(start->valuestring);
        const cJSON* at = nullptr;
        cJSON_ArrayForEach(at, occurrences) text += " " + iso(at->valuestring);
        entries.push_back(text);
        cJSON_Delete(root);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The floating entries at their wall times on the job's clock, across the
// clock changes of Europe and North America.
void ExpectFloatingOnTheJobClock(const std::vector<std::string>& entries, const char* zone) {
    SCOPED_TRACE(std::string("floating in ") + zone);
    std::vector<std::string> walls;
    for (const std::string& entry : entries) {
        std::string wall = entry.substr(0, entry.find(':') + 1);
        for (size_t at = entry.find(": ") + 2; at < entry.size(); at = entry.find(' ', at) + 1) {
            wall += " " + JobWallTime(entry.substr(at, entry.find(' ', at) - at), zone);
            if (entry.find(' ', at) == std::string::npos) break;
        }
        walls.push_back(wall);
    }
    // python3-icalendar's entries are named by their UIDs.
    for (std::string& wall : walls) {
        if (wall.rfind("floating-", 0) != 0) continue;
        wall[0] = 'F';
        wall[8] = ' ';
    }
    std::sort(walls.begin(), walls.end());
    EXPECT_EQ(walls, (std::vector<std::string>{
                         "Floating call: 2024-11-03T01:30:00",
                         "Floating lunch: 2024-06-10T12:00:00 2024-06-17T12:00:00 2024-06-24T12:00:00",
                         "Floating weekly: 2024-10-21T09:00:00 2024-10-28T09:00:00 2024-11-04T09:00:00"}));
}

TEST(VelmapiCalendarE2eTest, CalendarsGiveTheSameOccurrencesInEveryProcessZone) {
    const std::string distList = kData + "pst/dist-list.pst";
    const std::vector<std::string> msgs = {"Lanch time  every friday  in 2023 chgs1", "A daily 1", "A weekly 1",
                                           "Appointment sample EST"};
    // The last two: a Google calendar (New York and Los Angeles blocks of
    // today's rules from 1970) and a Denver block of dated changes of
    // 2003-2006 only, whose series also go through the test system.
    const std::vector<std::string> corpus = {kData + "libical/test-data/2446.ics",
                                             kData + "calendars/zone-cases.ics",
                                             kData + "calendars/historic-zone.ics",
                                             kData + "calendars/google-new-york.ics",
                                             kData + "calendars/denver-rdates.ics"};
    if (!fs::exists(kData + "calendars/floating.ics")) FAIL() << "no floating.ics";
    for (const std::string& file : corpus)
        if (!fs::exists(file)) FAIL() << "no " << file;
    if (!fs::exists(distList)) FAIL() << "no " << distList;
    for (const std::string& m : msgs)
        if (!fs::exists(kData + "msg/" + m + ".msg")) FAIL() << "no " << m << ".msg";
    if (!fs::exists("/usr/bin/node")) FAIL() << "node is absent (scripts/install-deps.sh installs it)";
    const fs::path icalJs = fs::path(VELMORA_BINARY_DIR) / "peer-node";
    if (!fs::exists(icalJs / "node_modules/ical.js"))
        FAIL() << "ical.js is absent: npm install --prefix " << icalJs.string() << " ical.js@2.2.1";
    for (const char* script : {"ics_check.mjs", "ics_same_occurrences.mjs"})
        fs::copy_file(kData + "../peers/" + script, icalJs / script, fs::copy_options::overwrite_existing);

    mapi_testing::Machine machine;
    const std::string dir = machine.Dir();
    std::string messages;
    for (const std::string& m : msgs)
        messages += std::string(messages.empty() ? "" : ",") + R"({"msg_file": ")" + kData + "msg/" + m + ".msg\"}";
    machine.Write("tokyo.json", R"({"display_name": "Personal Folders", "folders": [{"name": "Calendar", )"
                                R"("class": "IPF.Appointment", "messages": [)" + messages + "]}]}");
    const ProgramRun seed = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapiseed",
                                       {dir + "tokyo.json", dir + "tokyo.pst"}, dir + "seed.out");
    ASSERT_EQ(seed.exitCode, 0) << seed.output;
    // The calendar files go in as one job, a file pattern.
    std::vector<std::string> calendars = {dir + "calendars/own.ics"};
    fs::create_directories(dir + "calendars");
    machine.Write("calendars/own.ics", kOwnCalendar);
    for (const std::string& file : corpus) {
        calendars.push_back(dir + "calendars/" + fs::path(file).filename().string());
        fs::copy_file(file, calendars.back());
    }
    fs::create_directories(dir + "floating");
    fs::copy_file(kData + "calendars/floating.ics", dir + "floating/floating.ics");
    // The zone files into the test system, in a zone of their own.
    const std::vector<std::string> zoneFiles = {calendars[4], calendars[5]};
    fs::create_directories(dir + "zones");
    for (const std::string& file : zoneFiles) fs::copy_file(file, dir + "zones/" + fs::path(file).filename().string());
    machine.Write("seed-job.txt", "workdir = " + dir + "seed-work/\ndatatype = 2\nsource.system = 16\n"
                                  "source.adrtype = 99\nsource.tag = VCS\nsource.database = " + dir + "zones/*.ics\n"
                                  "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " + dir + "test-system\n"
                                  "duplicates = " + dir + "seed.db\n");
    fs::create_directories(dir + "seed-work");
    setenv("TZ", "Asia/Tokyo", 1);
    const ProgramRun intoTestSystem =
        RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {dir + "seed-job.txt"}, dir + "seed-vlrun.out");
    unsetenv("TZ");
    ASSERT_EQ(intoTestSystem.exitCode, 0) << intoTestSystem.output;
    const ProgramRun notesSeed = notes_entries::SeedDatabases(dir);
    ASSERT_EQ(notesSeed.exitCode, 0) << notesSeed.output;
    const std::string notes = notes_entries::SourceLines(dir, "mail.nsf", 2, "Calendar");

    // Source system and file of each migration into a calendar file, and
    // whether it runs in every zone below or in five of them (the second
    // job of records that went through the test system).
    const struct {
        const char* name;
        std::string source;
        bool everyZone = true;
    } migrations[] = {
        {"tokyo", "source.system = 6\nsource.tag = OUTLOOK\nsource.database = " + dir + "tokyo.pst\n"},
        {"pacific", "source.system = 6\nsource.tag = OUTLOOK\nsource.database = " + distList + "\n"},
        {"calendars", "source.system = 16\nsource.adrtype = 99\nsource.tag = VCS\nsource.database = " + dir +
                          "calendars/*.ics\n"},
        {"notes", notes},
        // Floating times are wall times of the job's clock: the one output
        // that differs by zone.
        {"floating", "source.system = 16\nsource.adrtype = 99\nsource.tag = VCS\nsource.database = " + dir +
                         "floating/floating.ics\n"},
        {"test-system", "source.system = 39\nsource.tag = DUMMY\nsource.database = " + dir + "test-system\n", false},
    };
    // The default layout (vCalendar 1.0, UTC times, series in their zones'
    // wall time) and the one that wraps each entry with its VTIMEZONE.
    const char* const layouts[] = {"", "/D301"};
    const char* const zones[] = {"UTC",           "America/Los_Angeles", "America/New_York",
                                 "America/Denver", "Europe/Berlin",      "Asia/Kolkata",
                                 "Asia/Tokyo",     "Pacific/Chatham",    "Pacific/Kiritimati",
                                 "Australia/Lord_Howe"};
    for (const char* layout : layouts) {
        SCOPED_TRACE(std::string("layout ") + (layout[0] ? layout : "default"));
        std::map<std::string, std::string> firstBytes;
        std::map<std::string, std::vector<std::string>> first;
        for (const char* zone : zones) {
            for (const auto& m : migrations) {
                const std::string here = zone;
                if (!m.everyZone && here != "UTC" && here != "America/New_York" && here != "Europe/Berlin" &&
                    here != "Asia/Tokyo" && here != "America/Los_Angeles")
                    continue;
                SCOPED_TRACE(std::string(m.name) + " in " + zone);
                const std::string out = dir + m.name + ".vcs", work = dir + "work/";
                fs::remove(out);
                fs::remove_all(work);
                fs::remove(dir + "migrated.db");
                fs::create_directories(work);
                std::string source = m.source;
                if (source.find("switches = ") != std::string::npos)
                    source.replace(source.find("switches = "), 11, std::string("switches = ") + layout + (layout[0] ? "^" : ""));
                else if (layout[0])
                    source += std::string("switches = ") + layout + "\n";
                machine.Write("job.txt", "workdir = " + work + "\ndatatype = 2\n" + source +
                                             "target.system = 16\ntarget.adrtype = 99\ntarget.tag = VCS\n"
                                             "target.database = " + out + "\nduplicates = " + dir + "migrated.db\n");
                setenv("TZ", zone, 1);
                const ProgramRun run = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {dir + "job.txt"},
                                                  dir + "vlrun.out");
                unsetenv("TZ");
                ASSERT_EQ(run.exitCode, 0) << run.output;
                const std::string bytes = mapi_testing::ReadWhole(out);
                if (std::string(m.name) == "floating") {
                    ExpectFloatingOnTheJobClock(IcalJsOccurrences(out, dir), zone);
                    // python3-icalendar does not know the Windows zone ids
                    // /D301 names; it reads the other layout's wall times on
                    // the process clock.
                    if (!layout[0]) ExpectFloatingOnTheJobClock(PythonOccurrences(out, dir, zone), zone);
                    continue;
                }
                if (!firstBytes.count(m.name)) {
                    firstBytes[m.name] = bytes;
                    first[m.name] = IcalJsOccurrences(out, dir);
                    // The file whose zones ical.js knows (libical's holds
                    // rules a record cannot keep whole, ours names zones
                    // without VTIMEZONE; their entries are checked below).
                    if (std::string(m.name) == "calendars") {
                        EXPECT_EQ(OccurrenceDifferences(out, {calendars[2], calendars[3], calendars[4], calendars[5]},
                                                        dir),
                                  "");
                    }
                    // The series in wall time of the vCalendar 1.0 layout
                    // at the instants of their zones (ical.js reads them as
                    // floating times), in the wrapped one by their VTIMEZONE.
                    if (std::string(m.name) == "calendars" || std::string(m.name) == "test-system") {
                        if (layout[0]) {
                            EXPECT_EQ(OccurrenceDifferences(out, zoneFiles, dir), "");
                        } else {
                            EXPECT_EQ(Vcal10InstantDifferences(out, zoneFiles, dir), "");
                        }
                    }
                }
                EXPECT_EQ(bytes, firstBytes[m.name]);
            }
        }

        // What the sources hold. Tokyo's Fridays at 12:00: 6 January deleted,
        // 13 January moved to 12 January 12:00 (03:00 UTC), 51 in all.
        const std::string friday = Entry(first["tokyo"], "Lanch time, every friday, in 2023");
        size_t fridays = 0;
        for (size_t at = friday.find(" 2023-"); at != std::string::npos; at = friday.find(" 2023-", at + 1)) ++fridays;
        EXPECT_EQ(fridays, 51u) << friday;
        EXPECT_EQ(friday.find("2023-01-06"), std::string::npos) << friday;
        EXPECT_EQ(friday.find("2023-01-13"), std::string::npos) << friday;
        EXPECT_NE(friday.find("2023-01-12T03:00:00Z"), std::string::npos) << friday;
        EXPECT_NE(friday.find("2023-12-29T12:00:00"), std::string::npos) << friday;
        EXPECT_EQ(Entry(first["tokyo"], "A daily 1"), "A daily 1: 2022-12-12");
        EXPECT_NE(Entry(first["tokyo"], "A weekly 1").find("A weekly 1: 2022-12-12T16:00"), std::string::npos);
        EXPECT_EQ(Entry(first["tokyo"], "Appointment sample EST"), "Appointment sample EST: 2022-12-04T13:00:00Z");
        // dist-list.pst's Tuesdays at 8:00 Pacific time (15:00 UTC), on both
        // sides of every clock change: 9 August deleted, 23 and 30 August
        // moved to 16:00 and 17:00 UTC.
        const std::string tuesday = Entry(first["pacific"], "Test appointment");
        EXPECT_EQ(tuesday.substr(0, tuesday.find(" 2016-09-13")),
                  "Test appointment: 2016-08-02T08:00:00 2016-08-16T08:00:00 2016-08-23T16:00:00Z "
                  "2016-08-30T17:00:00Z 2016-09-06T08:00:00")
            << tuesday;
        for (size_t at = tuesday.find(": ") + 1; at != std::string::npos; at = tuesday.find(' ', at + 1)) {
            if (tuesday[at + 20] != 'Z') {
                EXPECT_EQ(tuesday.substr(at + 12, 8), "08:00:00") << tuesday;
            }
        }
        // The calendar files: the excluded 2 April gone over the spring
        // change, every Sunday, and whole days on their own days.
        EXPECT_EQ(Entry(first["calendars"], "Berlin weekly"),
                  "Berlin weekly: 2024-03-05T09:00:00 2024-03-12T09:00:00 2024-03-19T09:00:00 2024-03-26T09:00:00 "
                  "2024-04-09T09:00:00");
        EXPECT_EQ(Entry(first["calendars"], "Sundays"),
                  "Sundays: 2024-03-03T18:00:00 2024-03-10T18:00:00 2024-03-17T18:00:00 2024-03-24T18:00:00 "
                  "2024-03-31T18:00:00 2024-04-07T18:00:00");
        EXPECT_EQ(Entry(first["calendars"], "Spring day"), "Spring day: 2024-03-31");
        EXPECT_EQ(Entry(first["calendars"], "Autumn day"), "Autumn day: 2024-10-27");
        EXPECT_EQ(Entry(first["calendars"], "Holidays"), "Holidays: 2024-03-29 2024-03-30 2024-03-31 2024-04-01");
        // A zone the file gives its own (historic) rules keeps them: 15, 22
        // and 29 March 2007 and 29 October 2007 are in its standard time,
        // today's rules of its name notwithstanding (the instants themselves
        // are compared with the source's above).
        EXPECT_EQ(Entry(first["calendars"], "Thursday morning in Denver"),
                  "Thursday morning in Denver: 2007-03-08T09:00:00 2007-03-15T09:00:00 2007-03-22T09:00:00 "
                  "2007-03-29T09:00:00 2007-04-05T09:00:00 2007-04-12T09:00:00 2007-04-19T09:00:00 "
                  "2007-04-26T09:00:00");
        EXPECT_EQ(Entry(first["calendars"], "Autumn Mondays in Denver"),
                  "Autumn Mondays in Denver: 2006-10-30T14:00:00 2007-10-29T14:00:00");
        // Google's whole-day series keeps its last day; the moved day of a
        // whole-day series stays days, with its own title and place; a
        // changed meeting keeps its own too.
        EXPECT_EQ(Entry(first["calendars"], "Google days"),
                  "Google days: 2025-09-11 2025-09-12 2025-09-13 2025-09-14 2025-09-15");
        EXPECT_EQ(Entry(first["calendars"], "Day series"), "Day series: 2024-09-02 2024-09-10 2024-09-16");
        const std::string written = firstBytes["calendars"];
        for (const char* text : {"SUMMARY:Day series (moved)", "LOCATION:Hall", "SUMMARY:Team sync (moved)",
                                 "LOCATION:Room 2", "TRIGGER:PT30M", "TRIGGER:-PT360M", "UID:day-series-20240904"})
            EXPECT_NE(written.find(text), std::string::npos) << text << "\n" << written;
        EXPECT_NE(Entry(first["calendars"], "Team sync").find(" 2024-06-11T12:00:00Z "), std::string::npos)
            << Entry(first["calendars"], "Team sync");
        // The test system hands the New York series on in a zone the
        // writers know: Thursdays at 9:30 over the spring change, 12 March
        // deleted, 19 March moved to Friday 11:00.
        EXPECT_EQ(Entry(first["test-system"], "New York stand-up"),
                  "New York stand-up: 2026-02-26T09:30:00 2026-03-05T09:30:00 2026-03-20T15:00:00Z "
                  "2026-03-26T09:30:00 2026-04-02T09:30:00");
        // Notes: the weekly Mondays at 10:00 New York (the 9 March one moved to
        // the Tuesday, 16 March deleted), the whole day of 3 April, and the
        // dates of no pattern as entries of their own (10:00 New York, in UTC
        // in the default layout).
        const bool utc = !layout[0];
        EXPECT_EQ(first["notes"], (std::vector<std::string>{
                                      "Company holiday: 2026-04-03", "Dentist visit: 2026-03-10T13:00:00Z",
                                      "Team sync: 2026-03-02T10:00:00 2026-03-10T14:00:00Z 2026-03-23T10:00:00",
                                      utc ? "Workshop: 2026-03-03T15:00:00Z" : "Workshop: 2026-03-03T10:00:00",
                                      utc ? "Workshop: 2026-03-19T14:00:00Z" : "Workshop: 2026-03-19T10:00:00",
                                      utc ? "Workshop: 2026-04-07T14:00:00Z" : "Workshop: 2026-04-07T10:00:00"}));
    }
}

}  // namespace

namespace {

// The Tokyo series' changed occurrence (13 January moved to 12 January, its
// title changed) keeps its own title on the way into a calendar file, as
// python3-icalendar reads it, and into the test system's record.
TEST(VelmapiCalendarE2eTest, AChangedOccurrenceKeepsItsOwnTitle) {
    const std::string msg = kData + "msg/Lanch time  every friday  in 2023 chgs1.msg";
    if (!fs::exists(msg)) FAIL() << "no " << msg;
    mapi_testing::Machine machine;
    const std::string dir = machine.Dir();
    machine.Write("tokyo.json", R"({"display_name": "Personal Folders", "folders": [{"name": "Calendar", )"
                                R"("class": "IPF.Appointment", "messages": [{"msg_file": ")" + msg + "\"}]}]}");
    const ProgramRun seed = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapiseed",
                                       {dir + "tokyo.json", dir + "tokyo.pst"}, dir + "seed.out");
    ASSERT_EQ(seed.exitCode, 0) << seed.output;
    const std::string changed = "Lanch time, every friday, in 2023 [rescheduled!]";
    const std::string source = "datatype = 2\nsource.system = 6\nsource.tag = OUTLOOK\nsource.database = " + dir +
                               "tokyo.pst\n";
    const struct {
        const char* name;
        std::string target;
    } targets[] = {
        {"ics", "target.system = 16\ntarget.adrtype = 99\ntarget.tag = VCS\ntarget.database = " + dir + "out.ics\n"},
        {"dummy", "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " + dir + "dummy/\n"},
    };
    for (const auto& t : targets) {
        fs::create_directories(dir + t.name + "-work");
        machine.Write(std::string(t.name) + ".txt", "workdir = " + dir + t.name + "-work/\n" + source + t.target +
                                                        "duplicates = " + dir + t.name + ".db\n");
        const ProgramRun run = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {dir + t.name + ".txt"},
                                          dir + t.name + ".out");
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    // python3-icalendar is a Debian package: the system's interpreter has it.
    const ProgramRun read = RunProgram(
        "/usr/bin/python3",
        {"-c",
         "import icalendar, sys\n"
         "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
         "for e in cal.walk('VEVENT'):\n"
         "    if e.get('RECURRENCE-ID'): print(e.decoded('RECURRENCE-ID').isoformat(), str(e.get('SUMMARY')))\n",
         dir + "out.ics"},
        dir + "ics-read.out");
    ASSERT_EQ(read.exitCode, 0) << read.output;
    EXPECT_NE(read.output.find("2023-01-13T12:00:00 " + changed), std::string::npos) << read.output;

    std::string record;
    for (const auto& e : fs::recursive_directory_iterator(dir + "dummy"))
        if (e.path().extension() == ".json") record = mapi_testing::ReadWhole(e.path().string());
    std::unique_ptr<cJSON, void (*)(cJSON*)> json(cJSON_Parse(record.c_str()), cJSON_Delete);
    ASSERT_NE(json, nullptr) << record;
    std::vector<std::string> subjects;
    const cJSON* breakout = nullptr;
    cJSON_ArrayForEach(breakout, cJSON_GetObjectItem(json.get(), "breakouts")) {
        const char* type = cJSON_GetStringValue(cJSON_GetObjectItem(breakout, "type"));
        const char* subject = cJSON_GetStringValue(cJSON_GetObjectItem(breakout, "subject"));
        subjects.push_back(std::string(type ? type : "") + " " + (subject ? subject : ""));
    }
    EXPECT_EQ(subjects, (std::vector<std::string>{"deleted ", "changed " + changed}));
}

}  // namespace
