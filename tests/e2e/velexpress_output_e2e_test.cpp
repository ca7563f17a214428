// Whole jobs through vlrun with velexpress as the target of calendars, tasks
// and contacts: a calendar file into a calendar file (as it is, each event
// in its own VCALENDAR (/D301), as an Evolution calendar (/XIMIAN), with the
// companion CSV file (/CSVTASK)), a task file into a VTODO file, and a
// contact CSV file into a contact CSV file and a directory import file.
// libical (parser and restriction check), python3-icalendar and ical.js read
// every calendar and task file, Python's csv module every CSV file; ical.js
// expands the written series to the source's occurrences.
#include "run_program.h"
#include "temp_dir.h"
#include "weekly_series_ics.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <libical/ical.h>


#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kProgramDir = VELMORA_PROGRAM_DIR;
const std::string kSource = VELMORA_SOURCE_DIR;
const std::string kPython = "/usr/bin/python3";
const std::string kNode = "/usr/bin/node";
const fs::path kIcalJs = fs::path(VELMORA_BINARY_DIR) / "peer-node";
const std::string kReader = kSource + "/modules/express/tests/peer/output_files.py";

std::string Text(const cJSON* item, const char* name) {
    const cJSON* value = cJSON_GetObjectItemCaseSensitive(item, name);
    return cJSON_IsString(value) ? value->valuestring : "";
}

// A description over the calendar writer's own buffer, with line ends and
// equals signs.
std::string LongDescription() {
    std::string text;
    for (int i = 0; text.size() < 40000; ++i) text += "step " + std::to_string(i) + " = done\n";
    return text;
}

// The text as an iCalendar TEXT value, folded.
std::string IcsText(const std::string& text) {
    std::string escaped;
    for (char c : text) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::string folded;
    for (size_t at = 0; at < escaped.size(); at += 70) folded += (at ? "\r\n " : "") + escaped.substr(at, 70);
    return folded;
}

const std::string kCalendar = std::string(kCalendarBegin) + kWeeklySeriesEvents +
    "BEGIN:VEVENT\r\nUID:daily@example.com\r\nDTSTART:20240304T070000Z\r\nDTEND:20240304T071500Z\r\n"
    "RRULE:FREQ=DAILY;INTERVAL=2;COUNT=5\r\nSUMMARY:Stand-up\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:monthly@example.com\r\nDTSTART:20240115T160000Z\r\nDTEND:20240115T170000Z\r\n"
    "RRULE:FREQ=MONTHLY;BYDAY=3MO;UNTIL=20240701T000000Z\r\nSUMMARY:Board \"Q\" meeting\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:single@example.com\r\nDTSTART:20240301T120000Z\r\nDTEND:20240301T130000Z\r\n"
    "SUMMARY:Lunch with Bob\r\nDESCRIPTION:" + IcsText(LongDescription()) + "\r\nEND:VEVENT\r\n" + kCalendarEnd;

// Titles and descriptions longer than a line of the task file, in Latin and
// Japanese text, with blanks where a line may break.
const std::string kLongTitle = "Prepare the quarterly report for the finance committee meeting on Friday";
const std::string kJapaneseTitle = "会議の準備をする 会議の準備をする 会議の準備をする 会議の準備をする";
const std::string kJapaneseDescription =
    "財務委員会のための四半期報告書を準備する。 資料は金曜日までに共有すること。 会議室は三階です。";

const std::string kTasks = std::string(kCalendarBegin) +
    "BEGIN:VTODO\r\nUID:t1@example.com\r\nSUMMARY:Pay = bills\r\nDTSTART:20240301T100000Z\r\n"
    "DUE:20240305T100000Z\r\nPRIORITY:1\r\nDESCRIPTION:" + IcsText(LongDescription()) + "\r\nEND:VTODO\r\n"
    "BEGIN:VTODO\r\nUID:t2@example.com\r\nSUMMARY:No due date\r\nCOMPLETED:20240302T100000Z\r\nEND:VTODO\r\n"
    "BEGIN:VTODO\r\nUID:t3@example.com\r\nSUMMARY:" + kLongTitle + "\r\nEND:VTODO\r\n"
    "BEGIN:VTODO\r\nUID:t4@example.com\r\nSUMMARY:" + IcsText(kJapaneseTitle) + "\r\nDESCRIPTION:" +
    IcsText(kJapaneseDescription) + "\r\nEND:VTODO\r\n" + kCalendarEnd;

// The task file as an iCalendar reader is to see it: the soft breaks of its
// quoted-printable values joined, as its vCalendar 1.0 layer does.
std::string SoftBreaksJoined(const std::string& text) {
    std::string out;
    bool qp = false;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (!qp) qp = line.substr(0, line.find(':')).find("ENCODING=QUOTED-PRINTABLE") != std::string::npos;
        const bool soft = qp && line.ends_with("=");
        out += soft ? line.substr(0, line.size() - 1) : line + "\n";
        qp = soft;
    }
    return out;
}

class VelexpressOutputTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        root_ = dir_;
        fs::create_directories(root_ / "in");
        fs::create_directories(root_ / "out");
    }

    // One job of the data type from the source file into the output file,
    // which it makes: a job adds to a file that is there.
    ProgramRun RunJob(int dataType, int adrType, const fs::path& source, const fs::path& output,
                      const std::string& switches) {
        const std::string tag = dataType == 1 ? "CSV" : "VCS";
        const fs::path job = root_ / "job.txt";
        fs::remove_all(root_ / "migrated.db");
        for (const fs::path& made : {output, fs::path(output.string() + ".velmora-keys"), output.parent_path() / "calendar.CSV"})
            if (fs::is_regular_file(made)) fs::remove(made);
        WriteFile(job.string(), "datatype = " + std::to_string(dataType) + "\nsource.system = 16\nsource.adrtype = " +
                          std::to_string(adrType) + "\nsource.tag = " + tag + "\nsource.database = " +
                          source.string() + "\ntarget.system = 16\ntarget.adrtype = " + std::to_string(adrType) +
                          "\ntarget.tag = " + tag + "\ntarget.database = " + output.string() +
                          "\nswitches = " + switches + "\nworkdir = " + (root_ / "work").string() +
                          "/\nduplicates = " + (root_ / "migrated.db").string() + "\n");
        return RunProgram(kProgramDir + "/vlrun", {job.string()}, (root_ / "vlrun.log").string());
    }

    // The reader's JSON output for the file.
    cJSON* PythonReads(const char* kind, const fs::path& file) {
        const ProgramRun run = RunProgram(kPython, {kReader, kind, file.string()}, (root_ / "python.log").string());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return cJSON_Parse(run.output.c_str());
    }

    fs::path root_;
};

// What libical's parser and restriction check find wrong in each VCALENDAR
// of the text.
std::vector<std::string> LibicalErrors(const std::string& text, size_t& items) {
    std::vector<std::string> errors;
    items = 0;
    for (size_t at = text.find("BEGIN:VCALENDAR"); at != std::string::npos; at = text.find("BEGIN:VCALENDAR", at + 1)) {
        const size_t end = text.find("END:VCALENDAR", at);
        if (end == std::string::npos) {
            errors.push_back("a VCALENDAR without its end");
            break;
        }
        icalcomponent* calendar = icalparser_parse_string(text.substr(at, end + 14 - at).c_str());
        if (!calendar) {
            errors.push_back("not parsed");
            continue;
        }
        icalrestriction_check(calendar);
        for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
            if (icalcomponent_isa(c) == ICAL_VEVENT_COMPONENT || icalcomponent_isa(c) == ICAL_VTODO_COMPONENT) ++items;
            for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p;
                 p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY))
                errors.push_back(icalproperty_get_xlicerror(p));
        }
        for (icalproperty* p = icalcomponent_get_first_property(calendar, ICAL_XLICERROR_PROPERTY); p;
             p = icalcomponent_get_next_property(calendar, ICAL_XLICERROR_PROPERTY))
            errors.push_back(icalproperty_get_xlicerror(p));
        icalcomponent_free(calendar);
    }
    return errors;
}

// ical.js's series: each master's title with its first occurrences. Every
// time of the source is UTC; with /D301 the writer gives them as wall times
// of the zone "UTC" (offset 0), which ical.js prints without the "Z".
std::map<std::string, std::vector<std::string>> IcalJsSeries(const fs::path& file, bool& ran) {
    std::map<std::string, std::vector<std::string>> series;
    const ProgramRun run = RunProgram(kNode, {(kIcalJs / "ics_check.mjs").string(), file.string(), "12"},
                                      file.string() + ".icaljs");
    ran = run.exitCode == 0;
    cJSON* root = cJSON_Parse(run.output.c_str());
    const cJSON* entry;
    cJSON_ArrayForEach(entry, root) {
        std::vector<std::string>& starts = series[Text(entry, "summary")];
        auto utc = [](std::string time) { return time.ends_with("Z") ? time : time + "Z"; };
        starts.push_back(utc(Text(entry, "dtstart")));
        const cJSON* item;
        cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(entry, "occurrences"))
            starts.push_back(utc(item->valuestring));
    }
    cJSON_Delete(root);
    return series;
}

TEST_F(VelexpressOutputTest, ACalendarFileIntoCalendarFilesThatEveryPeerReads) {
    const bool withIcalJs = fs::exists(kNode) && fs::exists(kIcalJs / "node_modules/ical.js");
    if (withIcalJs)
        fs::copy_file(kSource + "/tests/peers/ics_check.mjs", kIcalJs / "ics_check.mjs",
                      fs::copy_options::overwrite_existing);
    const fs::path source = root_ / "in" / "calendar.ics";
    WriteFile(source.string(), kCalendar);
    bool ran = false;
    const auto expected = withIcalJs ? IcalJsSeries(source, ran) : decltype(IcalJsSeries(source, ran)){};
    if (withIcalJs) {
        ASSERT_TRUE(ran);
    }
    const struct {
        const char* switches;
        const char* begins;
    } variants[] = {
        {"", "BEGIN:VCALENDAR\nVERSION:1.0\nPRODID:"},
        {"/D301", "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:"},
        {"/XIMIAN", "BEGIN:VCALENDAR\nCALSCALE:GREGORIAN\n"},
        {"/CSVTASK", "BEGIN:VCALENDAR\nVERSION:1.0\nPRODID:"},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.switches);
        const fs::path output = root_ / "out" / "calendar.vcs";
        const ProgramRun run = RunJob(2, 99, source, output, v.switches);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(WrittenItems(run.output), 4) << run.output;
        const std::string text = ReadFile(output.string());
        EXPECT_TRUE(text.starts_with(v.begins)) << text.substr(0, 200);
        EXPECT_TRUE(text.ends_with("END:VCALENDAR\n") || text.ends_with("END:VCALENDAR\n\n"));

        size_t items = 0;
        const std::vector<std::string> errors = LibicalErrors(text, items);
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_EQ(items, 5u);  // four masters and the moved occurrence

        cJSON* python = PythonReads("calendars", output);
        std::map<std::string, std::string> descriptions;
        const cJSON* entry;
        cJSON_ArrayForEach(entry, python) descriptions[Text(entry, "summary")] = Text(entry, "description");
        cJSON_Delete(python);
        EXPECT_EQ(descriptions.size(), 5u);  // the moved occurrence keeps its own title
        EXPECT_EQ(descriptions.count("Weekly review (moved)"), 1u);
        // As much as the calendar reader keeps, beyond the 18 KB of old.
        const std::string& lunch = descriptions["Lunch with Bob"];
        EXPECT_GT(lunch.size(), 16000u);
        EXPECT_TRUE(LongDescription().starts_with(lunch));

        if (withIcalJs) {
            EXPECT_EQ(IcalJsSeries(output, ran), expected);
            EXPECT_TRUE(ran);
        }
    }
    // The companion file beside the last output.
    cJSON* rows = PythonReads("csv", root_ / "out" / "calendar.CSV");
    ASSERT_EQ(cJSON_GetArraySize(rows), 5);
    std::map<std::string, std::string> starts;
    for (int i = 1; i < 5; ++i) {
        const cJSON* row = cJSON_GetArrayItem(rows, i);
        ASSERT_EQ(cJSON_GetArraySize(row), 6);
        starts[cJSON_GetArrayItem(row, 0)->valuestring] = cJSON_GetArrayItem(row, 1)->valuestring;
    }
    cJSON_Delete(rows);
    EXPECT_EQ(starts, (std::map<std::string, std::string>{{"Board \"Q\" meeting", "1/15/2024"},
                                                          {"Lunch with Bob", "3/1/2024"},
                                                          {"Stand-up", "3/4/2024"},
                                                          {"Weekly review", "1/8/2024"}}));
}

// Entries of a calendar file that bears no VCALENDAR around them, beside a
// whole-day yearly series of a file with a Los Angeles zone block whose
// alarm is at 23:30 UTC the evening before its first day, into a calendar
// file by jobs in six zones (both layouts in two), and through the test
// system: every job ends complete, every zone writes the same bytes, and
// ical.js finds each entry's source UID, priority (none for normal),
// privacy, free/busy state and categories, and the day's alarm half an hour
// before the day; python-dateutil expands the day's rule to 1 January and
// finds the alarm's lead.
TEST_F(VelexpressOutputTest, EntriesKeepWhatTheyAreAndTheirAlarmInEveryJobZone) {
    if (!fs::exists(kNode) || !fs::exists(kIcalJs / "node_modules/ical.js"))
        FAIL() << "ical.js is absent: npm install --prefix " << kIcalJs.string() << " ical.js@2.2.1";
    fs::copy_file(kSource + "/tests/peers/ics_entry_state.mjs", kIcalJs / "ics_entry_state.mjs",
                  fs::copy_options::overwrite_existing);
    fs::create_directories(root_ / "zoned");
    fs::copy_file(kSource + "/tests/data/calendars/day-alarm.ics", root_ / "zoned" / "day-alarm.ics");
    WriteFile((root_ / "zoned" / "entries.ics").string(),
              "BEGIN:VEVENT\r\nUID:plain@example.com\r\nDTSTART:20240301T120000Z\r\nDTEND:20240301T130000Z\r\n"
              "SUMMARY:Plain\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:urgent@example.com\r\nDTSTART:20240302T120000Z\r\nDTEND:20240302T130000Z\r\n"
              "SUMMARY:Urgent\r\nPRIORITY:1\r\nCLASS:PRIVATE\r\nTRANSP:TRANSPARENT\r\n"
              "CATEGORIES:Work,Travel\\, abroad\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:dull@example.com\r\nDTSTART:20240303T120000Z\r\nDTEND:20240303T130000Z\r\n"
              "SUMMARY:Dull\r\nPRIORITY:9\r\nX-MICROSOFT-CDO-BUSYSTATUS:OOF\r\nCATEGORIES:Later\r\nEND:VEVENT\r\n");
    const fs::path source = root_ / "zoned" / "*.ics", output = root_ / "out" / "zoned.vcs";
    // ical.js's reading of a written file, one line per entry.
    const auto icalJs = [&](const fs::path& file) {
        const ProgramRun run = RunProgram(kNode, {(kIcalJs / "ics_entry_state.mjs").string(), file.string()},
                                          file.string() + ".icaljs");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::map<std::string, std::string> entries;
        cJSON* root = cJSON_Parse(run.output.c_str());
        const cJSON* entry;
        cJSON_ArrayForEach(entry, root) {
            std::string text = Text(entry, "uid") + " priority " +
                               std::to_string(cJSON_GetObjectItemCaseSensitive(entry, "priority")->valueint);
            for (const char* name : {"class", "transp", "busyStatus"}) text += " " + Text(entry, name);
            // /D301 gives UTC times as wall times of a zone of offset 0.
            std::string start = Text(entry, "start");
            if (start.ends_with("Z")) start.pop_back();
            text += " " + start;
            for (const char* list : {"categories", "occurrences", "alarms"}) {
                text += std::string(" ") + list + ":";
                const cJSON* item;
                cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(entry, list))
                    text += std::string(" ") + item->valuestring;
            }
            entries[Text(entry, "summary")] = text;
        }
        cJSON_Delete(root);
        return entries;
    };
    const std::map<std::string, std::string> expected = {
        {"Plain", "plain@example.com priority 0    2024-03-01T12:00:00 categories: occurrences: alarms:"},
        {"Urgent", "urgent@example.com priority 1 PRIVATE TRANSPARENT  2024-03-02T12:00:00 "
                   "categories: Work Travel, abroad occurrences: alarms:"},
        {"Dull", "dull@example.com priority 9   OOF 2024-03-03T12:00:00 categories: Later occurrences: alarms:"},
        {"New Year's Day", "day-alarm-yearly@example.com priority 0    2012-01-01 categories: "
                           "occurrences: 2012-01-01 2013-01-01 2014-01-01 alarms: 2011-12-31T23:30:00"},
    };
    const auto runIn = [&](const char* zone, const std::string& job) {
        setenv("TZ", zone, 1);
        const ProgramRun run = RunProgram(kProgramDir + "/vlrun", {job}, (root_ / "vlrun.log").string());
        unsetenv("TZ");
        return run;
    };
    std::map<std::string, std::string> first;  // the bytes of each layout
    for (const char* zone : {"UTC", "Asia/Tokyo", "Europe/Berlin", "Asia/Kolkata", "Pacific/Chatham",
                             "America/Los_Angeles"}) {
        for (const std::string layout : {"", "/D301"}) {
            if (!layout.empty() && std::string(zone) != "UTC" && std::string(zone) != "Pacific/Chatham") continue;
            SCOPED_TRACE(std::string(zone) + " " + layout);
            setenv("TZ", zone, 1);
            const ProgramRun run = RunJob(2, 99, source, output, layout);
            unsetenv("TZ");
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(WrittenItems(run.output), 4) << run.output;
            const std::string bytes = ReadFile(output.string());
            if (!first.count(layout)) {
                first[layout] = bytes;
                EXPECT_EQ(icalJs(output), expected) << bytes;
            }
            EXPECT_EQ(bytes, first[layout]);
        }
    }
    EXPECT_NE(first[""].find("TRIGGER:-PT30M\n"), std::string::npos) << first[""];

    cJSON* series = PythonReads("series", output);
    ASSERT_EQ(cJSON_GetArraySize(series), 1);
    const cJSON* day = cJSON_GetArrayItem(series, 0);
    std::string starts;
    const cJSON* item;
    cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(day, "starts")) starts += std::string(item->valuestring) + " ";
    EXPECT_EQ(starts, "2012-01-01T00:00:00 2013-01-01T00:00:00 2014-01-01T00:00:00 ");
    EXPECT_EQ(cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(day, "leads"), 0)->valuedouble, 30.0);
    cJSON_Delete(series);

    // Into the test system and out of it (in one zone: whole days are the
    // job's dates): the records keep the source's UID in UNID and the
    // categories, and the calendar file written from them is read as the
    // direct one.
    const fs::path testSystem = root_ / "test-system";
    const auto job = [&](const std::string& name, const std::string& lines) {
        fs::remove(root_ / (name + ".db"));
        WriteFile((root_ / (name + ".txt")).string(),
                  "datatype = 2\n" + lines + "workdir = " + (root_ / "work").string() + "/\nduplicates = " +
                      (root_ / (name + ".db")).string() + "\n");
        return (root_ / (name + ".txt")).string();
    };
    const ProgramRun in = runIn("Pacific/Chatham", job("in", "source.system = 16\nsource.adrtype = 99\nsource.tag = VCS\n"
                                                       "source.database = " + source.string() + "\ntarget.system = 39\n"
                                                       "target.tag = DUMMY\ntarget.database = " + testSystem.string() + "\n"));
    ASSERT_EQ(in.exitCode, 0) << in.output;
    std::string records;
    for (const auto& e : fs::recursive_directory_iterator(testSystem))
        if (e.path().extension() == ".json") records += ReadFile(e.path().string());
    for (const char* text : {"\"UNID\":\t\"urgent@example.com\"", "\"UNID\":\t\"day-alarm-yearly@example.com\"",
                             "\"Categories\":\t\"Work;Travel, abroad\""})
        EXPECT_NE(records.find(text), std::string::npos) << text << "\n" << records;
    const fs::path back = root_ / "out" / "back.vcs";
    const ProgramRun out = runIn("Pacific/Chatham",
                                 job("out", "source.system = 39\nsource.tag = DUMMY\nsource.database = " +
                                                testSystem.string() + "\ntarget.system = 16\ntarget.adrtype = 99\n"
                                                "target.tag = VCS\ntarget.database = " + back.string() + "\n"));
    ASSERT_EQ(out.exitCode, 0) << out.output;
    EXPECT_EQ(icalJs(back), expected) << ReadFile(back.string());
}

// The task file is read back whole by Python's quopri (after a vCalendar
// 1.0 reader's join of soft breaks), by libical and ical.js given the joined
// file, and by this module's own calendar file reader.
TEST_F(VelexpressOutputTest, ATaskFileIntoAVTodoFile) {
    const fs::path source = root_ / "in" / "tasks.ics", output = root_ / "out" / "tasks.vcs";
    WriteFile(source.string(), kTasks);
    const ProgramRun run = RunJob(3, 100, source, output, "");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), 4) << run.output;
    const std::string text = ReadFile(output.string());
    size_t items = 0;
    // libical knows VERSION on the calendar only; the task file carries it on
    // each VTODO too.
    const std::vector<std::string> errors = LibicalErrors(SoftBreaksJoined(text), items);
    for (const std::string& error : errors)
        EXPECT_EQ(error, "Failed iTIP restrictions for VERSION property. Expected 0 instances of the property and got 1");
    EXPECT_EQ(items, 4u);

    cJSON* python = PythonReads("calendars", output);
    ASSERT_EQ(cJSON_GetArraySize(python), 4);
    const cJSON* first = cJSON_GetArrayItem(python, 0);
    EXPECT_EQ(Text(first, "summary"), "Pay = bills");
    // As much as the task reader keeps, each line end as CR LF.
    std::string expected = LongDescription(), description = Text(first, "description");
    for (size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) expected.insert(at, "\r");
    EXPECT_GT(description.size(), 16000u);
    EXPECT_TRUE(expected.starts_with(description));
    EXPECT_EQ(Text(cJSON_GetArrayItem(python, 1), "summary"), "No due date");
    EXPECT_EQ(Text(cJSON_GetArrayItem(python, 2), "summary"), kLongTitle);
    EXPECT_EQ(Text(cJSON_GetArrayItem(python, 3), "summary"), kJapaneseTitle);
    EXPECT_EQ(Text(cJSON_GetArrayItem(python, 3), "description"), kJapaneseDescription);
    cJSON_Delete(python);
    EXPECT_NE(text.find("DTSTART:20240301T100000Z\nDUE:20240305T100000Z\n"), std::string::npos);
    EXPECT_EQ(text.find("DUE:1601"), std::string::npos);
    EXPECT_NE(text.find("STATUS:COMPLETED"), std::string::npos);

    if (fs::exists(kNode) && fs::exists(kIcalJs / "node_modules/ical.js")) {
        fs::copy_file(kSource + "/tests/peers/ics_check.mjs", kIcalJs / "ics_check.mjs",
                      fs::copy_options::overwrite_existing);
        const fs::path joined = root_ / "out" / "joined.vcs";
        WriteFile(joined.string(), SoftBreaksJoined(text));
        bool ran = false;
        const auto tasks = IcalJsSeries(joined, ran);
        EXPECT_TRUE(ran);
        EXPECT_EQ(tasks.size(), 4u);
    }

    // This module's reader takes the task file as a source: the titles come
    // back as they were written.
    const fs::path again = root_ / "out" / "again.vcs";
    EXPECT_EQ(RunJob(3, 100, output, again, "").exitCode, 0);
    cJSON* back = PythonReads("calendars", again);
    ASSERT_EQ(cJSON_GetArraySize(back), 4);
    EXPECT_EQ(Text(cJSON_GetArrayItem(back, 2), "summary"), kLongTitle);
    EXPECT_EQ(Text(cJSON_GetArrayItem(back, 3), "summary"), kJapaneseTitle);
    EXPECT_EQ(Text(cJSON_GetArrayItem(back, 3), "description"), kJapaneseDescription);
    cJSON_Delete(back);
}

TEST_F(VelexpressOutputTest, AContactFileIntoAContactFileAndADirectoryImportFile) {
    const fs::path source = root_ / "in" / "book.csv";
    WriteFile(source.string(), "First Name,Last Name,E-mail Address,Business Phone,Company\r\n"
                     "Ann,Lee,ann@example.com,555-1,\"Acme, \"\"Best\"\"\"\r\n"
                     "Bob,Ray,bob@example.com,555-2,\r\nCy,Oh,cy@example.com,,\r\n");
    const fs::path contacts = root_ / "out" / "contacts.csv";
    EXPECT_EQ(WrittenItems(RunJob(1, 2, source, contacts, "").output), 3);
    cJSON* rows = PythonReads("csv", contacts);
    ASSERT_EQ(cJSON_GetArraySize(rows), 4);
    const cJSON* header = cJSON_GetArrayItem(rows, 0);
    std::map<std::string, int> column;
    for (int i = 0; i < cJSON_GetArraySize(header); ++i) column[cJSON_GetArrayItem(header, i)->valuestring] = i;
    auto cell = [&](int row, const char* name) {
        return std::string(cJSON_GetArrayItem(cJSON_GetArrayItem(rows, row), column[name])->valuestring);
    };
    EXPECT_EQ(cell(1, "First Name") + " " + cell(1, "Last Name"), "Ann Lee");
    EXPECT_EQ(cell(1, "Company"), "Acme, \"Best\"");
    EXPECT_EQ(cell(2, "E-mail Address"), "bob@example.com");
    EXPECT_EQ(cell(2, "Business Phone"), "555-2");
    EXPECT_EQ(cell(3, "Last Name"), "Oh");
    cJSON_Delete(rows);

    const fs::path directory = root_ / "out" / "directory.csv";
    EXPECT_EQ(WrittenItems(RunJob(1, 2, source, directory, "/ACTDIR").output), 3);
    rows = PythonReads("csv", directory);
    ASSERT_EQ(cJSON_GetArraySize(rows), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cJSON_GetArraySize(cJSON_GetArrayItem(rows, i)), 33) << i;
    const cJSON* ann = cJSON_GetArrayItem(rows, 1);
    EXPECT_STREQ(cJSON_GetArrayItem(ann, 0)->valuestring, "CN=Ann Lee,department,mydomain");
    EXPECT_STREQ(cJSON_GetArrayItem(ann, 8)->valuestring, "ann@example.com");
    EXPECT_STREQ(cJSON_GetArrayItem(ann, 21)->valuestring, "Acme, \"Best\"");
    cJSON_Delete(rows);
}

// The contact file holds persons only: a book with a distribution list goes
// in with the list skipped on purpose and said so, and the job ends clean,
// on its re-run too (the list is skipped again, the persons are not written
// twice). Python's csv module reads the persons back.
TEST_F(VelexpressOutputTest, ABookWithAListIntoAContactFile) {
    const fs::path book = root_ / "in" / "book";
    fs::create_directories(book / "Contacts");
    WriteFile((book / "Contacts" / "taro.json").string(),
              R"({"ObjectType": 1, "entry_type": 0, "FirstName": "太郎", "LastName": "山田", "MiddleName": "中",
                  "DisplayName": "山田 太郎", "Email": "taro@example.jp", "HomeStreet": "1 Rue Haute",
                  "HomeStreet2": "Appartement 5"})");
    WriteFile((book / "Contacts" / "ann.json").string(),
              R"({"ObjectType": 1, "entry_type": 0, "FirstName": "Ann", "LastName": "Lee", "Email": "ann@example.com"})");
    WriteFile((book / "Contacts" / "team.json").string(),
              R"({"ObjectType": 1, "entry_type": 1, "ApptTitle": "Team Zoë",
                  "recipients": [{"name": "Ann Lee", "email": "ann@example.com", "type": "to"}]})");
    const fs::path contacts = root_ / "out" / "contacts.csv";
    const fs::path job = root_ / "book-job.txt";
    WriteFile(job.string(), "datatype = 1\nsource.system = 39\nsource.tag = DUMMY\nsource.database = " + book.string() +
                                "\nconvert = Contacts\ntarget.system = 16\ntarget.adrtype = 2\ntarget.tag = CSV\n"
                                "target.database = " + contacts.string() + "\nworkdir = " + (root_ / "work").string() +
                                "/\nduplicates = " + (root_ / "book.db").string() + "\n");
    for (const char* run : {"first", "again"}) {
        SCOPED_TRACE(run);
        const ProgramRun job_run = RunProgram(kProgramDir + "/vlrun", {job.string()}, (root_ / "vlrun.log").string());
        EXPECT_EQ(job_run.exitCode, 0) << job_run.output;
        EXPECT_NE(job_run.output.find("Job completed"), std::string::npos) << job_run.output;
        EXPECT_NE(job_run.output.find("skipped 1, unreadable 0; written " +
                                      std::string(std::string(run) == "first" ? "2" : "0") + ", failed 0"),
                  std::string::npos)
            << job_run.output;
        EXPECT_NE(ReadFile((root_ / "work" / "vlmaster.log").string())
                      .find("VL Warning: distribution list \"Team Zoë\" skipped: the contact output file holds "
                            "persons only"),
                  std::string::npos);
    }
    cJSON* rows = PythonReads("csv", contacts);
    ASSERT_EQ(cJSON_GetArraySize(rows), 3);
    const cJSON* header = cJSON_GetArrayItem(rows, 0);
    std::map<std::string, int> column;
    for (int i = 0; i < cJSON_GetArraySize(header); ++i) column[cJSON_GetArrayItem(header, i)->valuestring] = i;
    std::map<std::string, std::vector<std::string>> byLast;
    for (int row = 1; row < 3; ++row) {
        const cJSON* cells = cJSON_GetArrayItem(rows, row);
        for (const char* name : {"First Name", "Middle Name", "Home Street", "Home Street 2"})
            byLast[cJSON_GetArrayItem(cells, column["Last Name"])->valuestring].push_back(
                cJSON_GetArrayItem(cells, column[name])->valuestring);
    }
    cJSON_Delete(rows);
    EXPECT_EQ(byLast["山田"], (std::vector<std::string>{"太郎", "中", "1 Rue Haute", "Appartement 5"}));
    EXPECT_EQ(byLast["Lee"], (std::vector<std::string>{"Ann", "", "", ""}));
}

// An address book into Outlook Express, as the README and vlrun's usage name
// it (target.tag = OE, datatype = 1, no writer named), is written into the
// contact file the database names.
TEST_F(VelexpressOutputTest, AnAddressBookIntoOutlookExpressIsAContactFile) {
    const fs::path book = root_ / "in" / "book";
    fs::create_directories(book / "Contacts");
    WriteFile((book / "Contacts" / "ann.json").string(),
              R"({"ObjectType": 1, "entry_type": 0, "FirstName": "Ann", "LastName": "Lee", "Email": "ann@example.com"})");
    const fs::path contacts = root_ / "out" / "oe-contacts.csv";
    const fs::path job = root_ / "oe-book-job.txt";
    WriteFile(job.string(), "datatype = 1\nsource.system = 39\nsource.tag = DUMMY\nsource.database = " + book.string() +
                                "\nconvert = Contacts\ntarget.system = 16\ntarget.tag = OE\ntarget.database = " +
                                contacts.string() + "\nworkdir = " + (root_ / "work").string() + "/\n");
    const ProgramRun run = RunProgram(kProgramDir + "/vlrun", {job.string()}, (root_ / "vlrun.log").string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("written 1, failed 0"), std::string::npos) << run.output;
    ASSERT_TRUE(fs::is_regular_file(contacts));
    cJSON* rows = PythonReads("csv", contacts);
    EXPECT_EQ(cJSON_GetArraySize(rows), 2);
    cJSON_Delete(rows);
}

// The contact file's own values read back whole: a contact of the test
// system with long values and notes that hold a NUL goes into a contact file
// and from it into the test system again. Every value arrives as it went,
// the notes without the NUL but with the text after it.
TEST_F(VelexpressOutputTest, AContactFileReadsBackWhatItWasWritten) {
    const fs::path book = root_ / "in" / "long";
    fs::create_directories(book / "Contacts");
    const std::string company = "Vereinigte Großbäckereien und Konditoreien Norddeutschland GmbH & Co. KG";
    const std::string title = "Stellvertretende Leiterin der Abteilung für Grundsatzfragen";
    const std::string notes = std::string(2500, 'n') + '\0' + std::string(2499, 'm');
    WriteFile((book / "Contacts" / "notes.txt").string(), notes);
    WriteFile((book / "Contacts" / "eva.json").string(),
              R"({"ObjectType": 1, "FirstName": "Eva", "LastName": "Lang", "Email": "eva@example.com",
                  "NamePrefix": "Prof. Dr.", "Suffix": "MdB a.D.", "Company": ")" + company + R"(",
                  "ApptTitle": ")" + title + R"(", "parts": [{"type": "text", "file": "notes.txt"}]})");
    const fs::path contacts = root_ / "out" / "contacts.csv";
    const auto run = [&](const std::string& source, const std::string& target) {
        WriteFile((root_ / "long-job.txt").string(),
                  "datatype = 1\n" + source + target + "workdir = " + (root_ / "work").string() + "/\n");
        return RunProgram(kProgramDir + "/vlrun", {(root_ / "long-job.txt").string()}, (root_ / "vlrun.log").string());
    };
    ProgramRun written = run("source.system = 39\nsource.tag = DUMMY\nconvert = Contacts\nsource.database = " +
                                 book.string() + "\n",
                             "target.system = 16\ntarget.adrtype = 2\ntarget.tag = CSV\ntarget.database = " +
                                 contacts.string() + "\n");
    ASSERT_EQ(written.exitCode, 0) << written.output;
    const fs::path back = root_ / "back";
    written = run("source.system = 16\nsource.adrtype = 2\nsource.tag = CSV\nsource.database = " + contacts.string() +
                      "\n",
                  "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " + back.string() + "\n");
    ASSERT_EQ(written.exitCode, 0) << written.output;
    std::string records, parts;
    for (const auto& e : fs::recursive_directory_iterator(back)) {
        if (!e.is_regular_file()) continue;
        (e.path().extension() == ".json" ? records : parts) += ReadFile(e.path().string());
    }
    for (const std::string& value :
         {std::string("\"Prof. Dr.\""), std::string("\"MdB a.D.\""), "\"" + company + "\"", "\"" + title + "\""})
        EXPECT_NE(records.find(value), std::string::npos) << value << "\n" << records;
    EXPECT_EQ(parts, std::string(2500, 'n') + std::string(2499, 'm'));
    EXPECT_EQ(ReadFile((root_ / "work" / "vlmaster.log").string()).find("longer than the record holds"),
              std::string::npos);
}

// A target path that is a directory is refused at logon; nothing is marked.
TEST_F(VelexpressOutputTest, AnOutputPathThatIsADirectory) {
    const fs::path source = root_ / "in" / "tasks.ics";
    WriteFile(source.string(), kTasks);
    fs::create_directories(root_ / "out" / "tasks.vcs");
    const ProgramRun run = RunJob(3, 100, source, root_ / "out" / "tasks.vcs", "");
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::is_directory(root_ / "out" / "tasks.vcs"));
    EXPECT_NE(ReadFile((root_ / "work" / "vlmaster.log").string()).find("is a directory"), std::string::npos);
}

}  // namespace
