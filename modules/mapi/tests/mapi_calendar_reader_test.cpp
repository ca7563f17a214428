// The calendar reader: the recurring appointment of dist-list.pst against
// pffexport, the recurring .msg files against their JSON decodings, the
// filters and fields of seeded appointments, and the /D179 expansion against
// libical.
#include "mapi_calendar_fixture.h"
#include "mapi_recurrence.h"
#include "velcore_intl.h"

#include <cjson/cJSON.h>
#include <libical/ical.h>

#include <fstream>
#include <algorithm>
#include <array>
#include <regex>
#include <set>

namespace mapi_testing {
namespace {

const std::string kData = std::string(VELMORA_SOURCE_DIR) + "/tests/data/";

class CalendarReaderTest : public ClassFolderTest {};

// "Start time" and "End time" of the exception items pffexport exports for
// the appointment, in UTC text as velcore writes it.
std::vector<std::pair<std::string, std::string>> PffexportExceptions(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> times;
    const std::string top = dir + ".export/Top of Personal Folders/Calendar/Appointment00001/Attachments/";
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::regex line(R"((Start|End) time:\s+(\w{3}) (\d\d), (\d{4}) (\d\d):(\d\d))");
    for (const char* item : {"Attachment00001", "Attachment00002"}) {
        std::ifstream in(top + item + "/Appointment00001/Appointment.txt");
        std::pair<std::string, std::string> t;
        for (std::string text; std::getline(in, text);) {
            std::smatch m;
            if (!std::regex_search(text, m, line)) continue;
            const int month = static_cast<int>(std::find(std::begin(kMonths), std::end(kMonths), m[2].str()) - kMonths) + 1;
            const std::string value = FileTimeText(
                UtcTime(std::stoi(m[4]), month, std::stoi(m[3]), std::stoi(m[5]), std::stoi(m[6])));
            (m[1] == "Start" ? t.first : t.second) = value;
        }
        times.push_back(t);
    }
    return times;
}

// Los Angeles: "Test appointment" is weekly on Tuesdays without end, 9
// August deleted, 23 and 30 August moved to the times pffexport shows for
// its exception items.
TEST_F(CalendarReaderTest, TheRecurringAppointmentOfDistListPst) {
    const std::string pst = kData + "pst/dist-list.pst";
    if (!std::filesystem::exists(pst)) FAIL() << "no " << pst;
    LogOn(pst, "^Calendar {", "America/Los_Angeles");
    Read();
    ASSERT_EQ(HandedOn().size(), 1u) << Log();
    EXPECT_EQ(Calls().statuses, std::vector<int>{ITEM_CONVERTED});
    EXPECT_EQ(items_, 1);
    const Handed& h = HandedOn()[0];
    EXPECT_STREQ(h.fields.ApptTitle, "Test appointment");
    EXPECT_EQ(h.fields.ObjectType, OBJ_APPT);
    EXPECT_EQ(FileTimeText(h.fields.StartDate), FileTimeText(UtcTime(2016, 8, 2, 15, 0)));
    EXPECT_EQ(FileTimeText(h.fields.EndDate), FileTimeText(UtcTime(2016, 8, 2, 15, 30)));
    EXPECT_EQ(h.fields.Recur_Type, RECUR_WEEKLY);
    EXPECT_EQ(h.fields.Interval, 1);
    EXPECT_EQ(h.fields.DaysOfWeek, 4);
    EXPECT_EQ(h.fields.EndType, RECUR_END_NEVER);
    ASSERT_EQ(h.breakouts.size(), 3u);
    EXPECT_EQ(h.breakouts[0].BoType, BO_DELETED);
    EXPECT_EQ(FileTimeText(h.breakouts[0].BoOrig), FileTimeText(UtcTime(2016, 8, 9, 15, 0)));

    std::vector<std::pair<std::string, std::string>> expected = {
        {FileTimeText(UtcTime(2016, 8, 23, 16, 0)), FileTimeText(UtcTime(2016, 8, 23, 16, 30))},
        {FileTimeText(UtcTime(2016, 8, 30, 17, 0)), FileTimeText(UtcTime(2016, 8, 30, 17, 30))}};
    if (std::filesystem::exists("/usr/bin/pffexport")) {
        const std::string exported = machine_->Dir() + "pff";
        std::filesystem::remove_all(exported + ".export");
        ASSERT_EQ(RunProgram("/usr/bin/pffexport", {"-q", "-t", exported, pst}, machine_->Dir() + "pff.out").exitCode, 0);
        expected = PffexportExceptions(exported);
    }
    for (size_t i = 0; i < 2; ++i) {
        const mdat_breakout& b = h.breakouts[i + 1];
        EXPECT_EQ(b.BoType, BO_CHANGED) << i;
        EXPECT_EQ(FileTimeText(b.BoStart), expected[i].first) << i;
        EXPECT_EQ(FileTimeText(b.BoEnd), expected[i].second) << i;
    }
}

const char* const kMachineZones[] = {"UTC", "America/Los_Angeles", "America/St_Johns", "Europe/Berlin", "Asia/Kolkata",
                                     "Asia/Kathmandu", "Asia/Tokyo", "Pacific/Chatham", "Pacific/Kiritimati"};

// Each breakout as "type orig start end" (UTC).
std::vector<std::string> BreakoutTexts(const Handed& h) {
    std::vector<std::string> texts;
    for (const mdat_breakout& b : h.breakouts)
        texts.push_back(std::string(b.BoType == BO_DELETED ? "deleted " : "changed ") + FileTimeText(b.BoOrig) +
                        (b.BoType == BO_DELETED ? "" : " " + FileTimeText(b.BoStart) + " " + FileTimeText(b.BoEnd)));
    return texts;
}

// The pattern holds its occurrences in the series' zone: read on a machine
// in any zone, the deleted and changed ones keep the instants they have in
// the series (New York's Tuesdays at 11:00 of dist-list.pst, Tokyo's
// Fridays at 12:00), and the series ends at the midnight of its own zone.
TEST_F(CalendarReaderTest, DeletedAndChangedOccurrencesKeepTheSeriesTimesInAnyZone) {
    const std::string pst = kData + "pst/dist-list.pst";
    const std::string msg = kData + "msg/Lanch time  every friday  in 2023 chgs1.msg";
    for (const std::string& file : {pst, msg})
        if (!std::filesystem::exists(file)) FAIL() << "no " << file;
    const std::vector<std::string> newYork = {
        "deleted " + FileTimeText(UtcTime(2016, 8, 9, 15, 0)),
        "changed " + FileTimeText(UtcTime(2016, 8, 23, 15, 0)) + " " + FileTimeText(UtcTime(2016, 8, 23, 16, 0)) + " " +
            FileTimeText(UtcTime(2016, 8, 23, 16, 30)),
        "changed " + FileTimeText(UtcTime(2016, 8, 30, 15, 0)) + " " + FileTimeText(UtcTime(2016, 8, 30, 17, 0)) + " " +
            FileTimeText(UtcTime(2016, 8, 30, 17, 30))};
    // 6 January deleted; 13 January moved to 12 January 12:00, subject changed.
    const std::vector<std::string> tokyo = {
        "deleted " + FileTimeText(UtcTime(2023, 1, 6, 3, 0)),
        "changed " + FileTimeText(UtcTime(2023, 1, 13, 3, 0)) + " " + FileTimeText(UtcTime(2023, 1, 12, 3, 0)) + " " +
            FileTimeText(UtcTime(2023, 1, 12, 4, 0))};
    for (const char* zone : kMachineZones) {
        SCOPED_TRACE(zone);
        HandedOn().clear();
        LogOn(pst, "^Calendar {", zone);
        Read();
        Logoff(1);
        ASSERT_EQ(HandedOn().size(), 1u) << Log();
        EXPECT_EQ(BreakoutTexts(HandedOn()[0]), newYork);

        HandedOn().clear();
        Seed("IPF.Appointment", R"({"msg_file": ")" + msg + "\"}", zone);
        Read();
        Logoff(1);
        ASSERT_EQ(HandedOn().size(), 1u) << Log();
        EXPECT_EQ(BreakoutTexts(HandedOn()[0]), tokyo);
        // The pattern ends on 31 December 2023: the end is its last minute in Tokyo.
        EXPECT_EQ(FileTimeText(HandedOn()[0].fields.RecurEnd), FileTimeText(UtcTime(2023, 12, 31, 14, 59)));
    }
}

// A zone definition as Outlook writes it, with one rule: UTC = local +
// bias (+ -60 in daylight time from the daylight change to the standard
// one; each change {month, week, hour} on a Sunday).
std::string Definition(const std::string& key, int bias, std::array<int, 3> standard, std::array<int, 3> daylight) {
    std::string b;
    auto u16 = [&](uint32_t v) { b += static_cast<char>(v & 0xFF), b += static_cast<char>(v >> 8 & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    auto date = [&](std::array<int, 3> c) {
        u16(0), u16(static_cast<uint32_t>(c[0])), u16(0), u16(static_cast<uint32_t>(c[1])),
            u16(static_cast<uint32_t>(c[2])), u16(0), u16(0), u16(0);
    };
    b += "\x02\x01";
    u16(static_cast<uint32_t>(6 + 2 * key.size())), u16(2), u16(static_cast<uint32_t>(key.size()));
    for (char c : key) u16(static_cast<unsigned char>(c));
    u16(1);
    b += "\x02\x01";
    u16(0x3E), u16(2), u16(1601);
    b.append(14, '\0');
    u32(static_cast<uint32_t>(bias)), u32(0), u32(standard[0] ? static_cast<uint32_t>(-60) : 0);
    date(standard), date(daylight);
    return b;
}

// A whole-day appointment from Start to End (UTC) with its start and end
// zone definition.
std::string WholeDay(const std::string& subject, const FILETIME& start, const FILETIME& end, const std::string& zone) {
    auto iso = [](const FILETIME& t) {
        std::string text = FileTimeText(t);
        text[10] = 'T';
        return text + "Z";
    };
    const std::string definition = HexBytes(zone);
    return R"({"props": {"0x0037001F": ")" + subject + R"(", "0x001A001E": "IPM.Appointment", ")" +
           AppointmentKey(0x820D, "0x0040") + R"(": ")" + iso(start) + R"(", ")" + AppointmentKey(0x820E, "0x0040") +
           R"(": ")" + iso(end) + R"(", ")" + AppointmentKey(0x8215, "0x000B") + R"(": true, ")" +
           AppointmentKey(0x825E, "0x0102") + R"(": ")" + definition + R"(", ")" + AppointmentKey(0x825F, "0x0102") +
           R"(": ")" + definition + "\"}}";
}

// The job's local date of a UTC instant and whether it is a midnight there.
std::string JobDay(const FILETIME& utc) {
    FILETIME local{};
    com_TimeToLocal(&utc, &local);
    const std::string text = FileTimeText(local);
    return text.substr(11) == "00:00:00" ? text.substr(0, 10) : text;
}

// Whole-day entries keep the days they have in their own zone on a machine
// in any zone: handed on from the job's midnight of the first day to the
// one after the last, as the writers take them. Tokyo's 2 December 2022 (a
// day that begins on 1 December in UTC), Berlin's two days over the 25-hour
// 30 October and its 23-hour 26 March, and "A daily 1", Tokyo's whole-day
// series of 12 December.
TEST_F(CalendarReaderTest, WholeDaysKeepTheirDaysInAnyZone) {
    const std::string dailyFile = kData + "msg/A daily 1.msg";
    if (!std::filesystem::exists(dailyFile)) FAIL() << "no " << dailyFile;
    const std::string tokyo = Definition("Tokyo Standard Time", -540, {0, 0, 0}, {0, 0, 0});
    const std::string berlin = Definition("W. Europe Standard Time", -60, {10, 5, 3}, {3, 5, 2});
    const std::string messages =
        WholeDay("black friday", UtcTime(2022, 12, 1, 15, 0), UtcTime(2022, 12, 2, 15, 0), tokyo) + "," +
        WholeDay("october", UtcTime(2022, 10, 29, 22, 0), UtcTime(2022, 10, 31, 23, 0), berlin) + "," +
        WholeDay("march", UtcTime(2023, 3, 25, 23, 0), UtcTime(2023, 3, 26, 22, 0), berlin) + "," +
        R"({"msg_file": ")" + dailyFile + "\"}";
    const std::vector<std::vector<std::string>> expected = {{"2022-12-02", "2022-12-03"},
                                                            {"2022-10-30", "2022-11-01"},
                                                            {"2023-03-26", "2023-03-27"},
                                                            {"2022-12-12", "2022-12-13"}};
    for (const char* zone : kMachineZones) {
        SCOPED_TRACE(zone);
        HandedOn().clear();
        Seed("IPF.Appointment", messages, zone);
        Read();
        ASSERT_EQ(HandedOn().size(), expected.size()) << Log();
        for (size_t i = 0; i < expected.size(); ++i) {
            const mdat& r = HandedOn()[i].fields;
            EXPECT_TRUE(IsWholeDay(r)) << i;
            EXPECT_EQ((std::vector<std::string>{JobDay(r.StartDate), JobDay(r.EndDate)}), expected[i]) << i;
        }
        Logoff(1);
    }
}

// Tokyo: the recurring appointments of the .msg files read to the pattern
// their JSON decodes: the type the reader gives the pattern, its deleted
// dates as breakouts and its exceptions at their local times.
TEST_F(CalendarReaderTest, RecurringMsgFilesReadToTheirDecodedPattern) {
    struct Case {
        const char* file;
        short recurType;
        int daysOfWeek, endType;
    } const cases[] = {
        {"A daily 1", RECUR_WEEKLY, 0x3E, RECUR_END_AFTER},
        {"A weekly 1", RECUR_WEEKLY, 0x02, RECUR_END_AFTER},
        {"Lanch time  every friday  in 2023 chgs1", RECUR_WEEKLY, 0x20, RECUR_END_BY_DATE},
        {"Lanch time  every friday  in 2023 org", RECUR_WEEKLY, 0x20, RECUR_END_BY_DATE},
    };
    std::string messages;
    for (const Case& c : cases) {
        const std::string path = kData + "msg/" + c.file + ".msg";
        if (!std::filesystem::exists(path)) FAIL() << "no " << path;
        messages += std::string(messages.empty() ? "" : ",") + R"({"msg_file": ")" + path + "\"}";
    }
    Seed("IPF.Appointment", messages, "Asia/Tokyo");
    Read();
    ASSERT_EQ(HandedOn().size(), std::size(cases)) << Log();
    constexpr int kTokyoMinutes = 540;
    // Two of the files share their subject: the items come in the order seeded.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file);
        std::ifstream in(kData + "msg/" + c.file + ".json");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::unique_ptr<cJSON, void (*)(cJSON*)> held(cJSON_Parse(text.c_str()), cJSON_Delete);
        const cJSON* json = held.get();
        ASSERT_NE(json, nullptr);
        const cJSON* recur = cJSON_GetObjectItem(json, "apptRecur");
        const cJSON* pattern = cJSON_GetObjectItem(recur, "recurrencePattern");
        const Handed* h = &HandedOn()[i];
        EXPECT_STREQ(h->fields.ApptTitle, cJSON_GetObjectItem(json, "subject")->valuestring);
        EXPECT_EQ(h->fields.Recur_Type, c.recurType);
        EXPECT_EQ(h->fields.Interval, static_cast<int>(cJSON_GetObjectItem(pattern, "period")->valuedouble));
        EXPECT_EQ(h->fields.DaysOfWeek, c.daysOfWeek);
        EXPECT_EQ(h->fields.EndType, c.endType);
        EXPECT_EQ(h->fields.Occurrences, cJSON_GetObjectItem(pattern, "occurrenceCount")->valueint);
        // The end: the last minute of the pattern's end date in Tokyo.
        FILETIME end = MinutesToFileTime(
            static_cast<uint32_t>(cJSON_GetObjectItem(pattern, "endDate")->valuedouble) + 1440 - kTokyoMinutes - 1);
        EXPECT_EQ(FileTimeText(h->fields.RecurEnd), FileTimeText(end));
        const cJSON* deleted = cJSON_GetObjectItem(pattern, "deletedInstanceDates");
        ASSERT_EQ(static_cast<int>(h->breakouts.size()), cJSON_GetArraySize(deleted));
        const cJSON* exceptions = cJSON_GetObjectItem(recur, "exceptionInfo");
        std::set<std::string> starts;
        for (const mdat_breakout& b : h->breakouts)
            if (b.BoType == BO_CHANGED)
                starts.insert(FileTimeText(b.BoStart) + " " + FileTimeText(b.BoEnd) + " " + b.BoSubject + "|" +
                              b.BoLocation);
        std::set<std::string> expected;
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, exceptions) {
            auto at = [&](const char* name) {
                return FileTimeText(MinutesToFileTime(
                    static_cast<uint32_t>(cJSON_GetObjectItem(e, name)->valuedouble) - kTokyoMinutes));
            };
            // A changed occurrence keeps its own title and place.
            const auto text = [&](const char* name) {
                const char* value = cJSON_GetStringValue(cJSON_GetObjectItem(e, name));
                return std::string(value ? value : "");
            };
            expected.insert(at("startDateTime") + " " + at("endDateTime") + " " + text("subject") + "|" +
                            text("location"));
        }
        EXPECT_EQ(starts, expected);
    }
}

// A seeded appointment: subject, class and named properties.
std::string Appointment(const std::string& Subject, const std::string& Extra, const char* Class = "IPM.Appointment") {
    return R"({"props": {"0x0037001F": ")" + Subject + R"(", "0x001A001E": ")" + Class + R"(", ")" +
           AppointmentKey(0x820D, "0x0040") + R"(": "2016-08-02T15:00:00Z", ")" + AppointmentKey(0x820E, "0x0040") +
           R"(": "2016-08-02T15:30:00Z")" + Extra + "}";
}

// An attendee row: its flags (0x2 the organizer), role (1 required, 2
// optional, 3 a resource) and response (3 accepted, 4 declined, 2
// tentative, 5 none yet).
std::string Attendee(const std::string& Name, const std::string& Smtp, int Flags, int Role = 1, int Track = 5) {
    return R"({"0x3001001F": ")" + Name + R"(", "0x39FE001E": ")" + Smtp + R"(", "0x0C150003": )" +
           std::to_string(Role) + R"(, "0x5FFD0003": )" + std::to_string(Flags) + R"(, "0x5FFF0003": )" +
           std::to_string(Track) + "}";
}

TEST_F(CalendarReaderTest, FieldsAndFiltersOfSeededAppointments) {
    const std::string allDay =
        Appointment("all day", ", \"" + AppointmentKey(0x8215, "0x000B") + "\": true}, " + R"("recipients": [)" +
                                   Attendee("Org", "org@example.com", 3, 1, 1) + "," +
                                   Attendee("Ann", "ann@example.com", 1, 1, 3) + "," +
                                   Attendee("Bo", "bo@example.com", 1, 2, 2) + "," +
                                   Attendee("Hall", "hall@example.com", 1, 3, 4) + "," +
                                   Attendee("Cy", "cy@example.com", 1, 2, 5) + "]");
    // Outlook keeps a lead on entries without a reminder: it is no alarm.
    const std::string outOfOffice = Appointment(
        "away", ", \"" + AppointmentKey(0x8205, "0x0003") + "\": 3, \"" + CommonKey(0x8503, "0x000B") + "\": false, \"" +
                    CommonKey(0x8501, "0x0003") + "\": 15}");
    const std::string note = Appointment("a note", "}", "IPM.Note");
    const std::string body = Appointment("with notes", R"(, "0x1000001F": "first line\r\nsecond line"})");
    Seed("IPF.Appointment", allDay + "," + outOfOffice + "," + note + "," + body, "America/Los_Angeles");
    Read();
    EXPECT_EQ(Calls().statuses, (std::vector<int>{ITEM_CONVERTED, ITEM_CONVERTED, ITEM_SKIPPED, ITEM_CONVERTED}));
    ASSERT_EQ(HandedOn().size(), 3u);
    EXPECT_EQ(HandedOn()[0].fields.ApptType, APPT_ALLDAY);
    EXPECT_EQ(HandedOn()[0].fields.AllDay, 1);
    EXPECT_EQ(HandedOn()[0].recips,
              (std::vector<std::string>{"31|Org|org@example.com|0", "3|Ann|ann@example.com|1", "11|Bo|bo@example.com|3",
                                        "12|Hall|hall@example.com|2", "11|Cy|cy@example.com|0"}));
    EXPECT_EQ(HandedOn()[1].fields.freetime, FREE_BUSY);
    EXPECT_EQ(HandedOn()[1].fields.Reminder, 0);
    EXPECT_EQ(HandedOn()[1].fields.Reminder_Period, 0);
    EXPECT_EQ(HandedOn()[1].fields.ApptType, APPT_APPOINTMENT);
    EXPECT_EQ(HandedOn()[2].notes, "first line\r\nsecond line");
    EXPECT_NE(Log().find("VL Warning: non-Appointment skipped"), std::string::npos);
}

// PR_IMPORTANCE gives the importance and the priority other systems'
// calendars take; a missing one is normal, not the low of a cleared record.
TEST_F(CalendarReaderTest, TheImportanceIsReadAndNormalWhenMissing) {
    const struct {
        const char* extra;
        int expected;
    } cases[] = {{"}", IMPORTANCE_NORMAL},
                 {R"(, "0x00170003": 0})", IMPORTANCE_LOW},
                 {R"(, "0x00170003": 1})", IMPORTANCE_NORMAL},
                 {R"(, "0x00170003": 2})", IMPORTANCE_HIGH}};
    std::string messages;
    for (const auto& c : cases) messages += (messages.empty() ? "" : ",") + Appointment("importance", c.extra);
    Seed("IPF.Appointment", messages, "America/Los_Angeles");
    Read();
    ASSERT_EQ(HandedOn().size(), std::size(cases)) << Log();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(HandedOn()[i].fields.Importance, cases[i].expected) << i;
        EXPECT_EQ(HandedOn()[i].fields.Priority, cases[i].expected) << i;
    }
}

// A body longer than 16384 bytes is read whole.
TEST_F(CalendarReaderTest, ALongBodyIsReadToItsEnd) {
    std::string json, expected;
    for (int n = 0; expected.size() < 40000; ++n) {
        json += "line " + std::to_string(n) + "\\r\\n";
        expected += "line " + std::to_string(n) + "\r\n";
    }
    Seed("IPF.Appointment", Appointment("long", R"(, "0x1000001F": ")" + json + "\"}"), "America/Los_Angeles");
    Read();
    ASSERT_EQ(HandedOn().size(), 1u);
    EXPECT_EQ(HandedOn()[0].notes.size(), expected.size());
    EXPECT_TRUE(HandedOn()[0].notes == expected);
}

// Item-level failures are reported, not passed over: an appointment whose
// named properties cannot be read gives status 6.
TEST_F(CalendarReaderTest, NamedPropertiesThatCannotBeReadGiveStatusSix) {
    Seed("IPF.Appointment", Appointment("broken", "}") + "," + Appointment("fine", "}"), "America/Los_Angeles");
    mapi::Faults().failNamedIds = 1;
    Read();
    EXPECT_EQ(Calls().statuses, (std::vector<int>{ITEM_SKIPPED, ITEM_CONVERTED}));
    ASSERT_EQ(HandedOn().size(), 1u);
    EXPECT_STREQ(HandedOn()[0].fields.ApptTitle, "fine");
    EXPECT_NE(Log().find("VL Warning: Cannot obtain named properties (3): "), std::string::npos);
}

// A weekly blob of the writer for a seeded appointment.
std::string PatternProps(short Type, int Days, int Index, int EndType, int Occurrences) {
    auto r = std::make_unique<mdat>();
    std::memset(r.get(), 0, sizeof(mdat));
    r->StartDate = UtcTime(2016, 8, 2, 15, 0);
    r->EndDate = UtcTime(2016, 8, 2, 15, 30);
    r->Recur_Type = Type;
    r->Interval = 1;
    r->DaysOfWeek = Days;
    r->Index = Index;
    r->EndType = EndType;
    r->Occurrences = Occurrences;
    const std::string blob = BuildRecurrencePattern(r.get(), r->StartDate).pattern;
    return ", \"" + AppointmentKey(0x8223, "0x000B") + "\": true, \"" + AppointmentKey(0x8216, "0x0102") + "\": \"" +
           HexBytes(blob) + "\"";
}

// Upcoming only: a past single appointment is left out (status 2), a past
// series is read.
TEST_F(CalendarReaderTest, UpcomingOnlyLeavesOutPastSingleAppointments) {
    const std::string past = Appointment("past", "}");
    const std::string series = Appointment("series", PatternProps(RECUR_WEEKLY, 4, 0, RECUR_END_NEVER, 0) + "}");
    Seed("IPF.Appointment", past + "," + series, "America/Los_Angeles");
    Session().upcomingOnly = true;
    Read();
    EXPECT_EQ(Calls().statuses, (std::vector<int>{ITEM_OUT_OF_RANGE, ITEM_CONVERTED}));
    ASSERT_EQ(HandedOn().size(), 1u);
    EXPECT_STREQ(HandedOn()[0].fields.ApptTitle, "series");
    EXPECT_NE(Log().find("VL Warning: calendar entry is in the past"), std::string::npos);

    // "Now" is the platform's clock: fixed before the appointment, it is upcoming.
    const FILETIME before = UtcTime(2016, 1, 1, 0, 0);
    mapi::Faults().fixedClock = static_cast<uint64_t>(before.dwHighDateTime) << 32 | before.dwLowDateTime;
    HandedOn().clear();
    Calls().statuses.clear();
    Read();
    EXPECT_EQ(Calls().statuses, (std::vector<int>{ITEM_CONVERTED, ITEM_CONVERTED}));
}

// Monthly on the last weekday: handed on as one series, except to target
// system 5, which gets its occurrences.
TEST_F(CalendarReaderTest, AMonthlySeriesOnTheLastWeekdayIsExpandedForTargetFive) {
    const std::string series =
        Appointment("monthly", PatternProps(RECUR_MONTHLY_NTH, 62, 5, RECUR_END_AFTER, 6) + "}");
    for (const int target : {6, 5}) {
        SCOPED_TRACE(target);
        HandedOn().clear();
        com_SetGlobal(GLOBAL_CONVERTTO, target, nullptr);
        Seed("IPF.Appointment", series, "America/Los_Angeles");
        Read();
        Logoff(1);
        if (target == 5) {
            ASSERT_EQ(HandedOn().size(), 6u);
            EXPECT_EQ(HandedOn()[0].fields.Recur_Type, RECUR_NONE);
            EXPECT_NE(Log().find("VL Warning: unable to convert monthly recurring calendar entry, expanded instead"),
                      std::string::npos);
        } else {
            ASSERT_EQ(HandedOn().size(), 1u);
            EXPECT_EQ(HandedOn()[0].fields.Recur_Type, RECUR_MONTHLY_NTH);
            EXPECT_EQ(HandedOn()[0].fields.Index, 5);
        }
    }
    com_SetGlobal(GLOBAL_CONVERTTO, 0, nullptr);
}

// /D222: the organizer is the user by the last CN= element of an X.500
// address or by an SMTP address equal to the name.
TEST_F(CalendarReaderTest, TheOrganizerIsTheUserByAddressOrX500Name) {
    auto meeting = [](const std::string& subject, const std::string& address) {
        return Appointment(subject, R"(}, "recipients": [{"0x3001001F": "Organizer", "0x3003001E": ")" + address +
                                        R"(", "0x0C150003": 1, "0x5FFD0003": 3}])");
    };
    Seed("IPF.Appointment",
         meeting("x500", "/o=Example/ou=First/cn=Recipients/cn=jdoe") + "," + meeting("smtp", "JDoe") + "," +
             meeting("other", "/o=Example/ou=First/cn=Recipients/cn=someone"),
         "America/Los_Angeles", "/D222^jdoe^");
    Read();
    ASSERT_EQ(HandedOn().size(), 3u);
    EXPECT_EQ(HandedOn()[0].fields.IsOrganizer, 1);
    EXPECT_EQ(HandedOn()[1].fields.IsOrganizer, 1);
    EXPECT_EQ(HandedOn()[2].fields.IsOrganizer, 0);
}

// An organizer's internationalized address (RFC 6532) arrives as stored.
TEST_F(CalendarReaderTest, AnInternationalizedOrganizerAddressArrivesAsStored) {
    Seed("IPF.Appointment",
         Appointment("intl", R"(, "0x0C1A001F": "J\u00f6rg", "0x0C1F001F": "j\u00f6rg@m\u00fcller.de"})"),
         "America/Los_Angeles", "");
    Read();
    ASSERT_EQ(HandedOn().size(), 1u);
    EXPECT_STREQ(HandedOn()[0].fields.OrganizerEmail, "j\xC3\xB6rg@m\xC3\xBCller.de");
}

// /D179: the occurrences written are those libical expands from the same
// rule, less the deleted ones, on a machine in any zone.
TEST_F(CalendarReaderTest, ExpandedOccurrencesMatchLibical) {
    const std::string file = kData + "msg/Lanch time  every friday  in 2023 chgs1.msg";
    if (!std::filesystem::exists(file)) FAIL() << "no " << file;
    // The series: Fridays at 12:00 Tokyo time from 6 January to 29 December
    // 2023; 6 January deleted, 13 January moved to 12 January (still an
    // occurrence).
    icalrecurrencetype rule = icalrecurrencetype_from_string("FREQ=WEEKLY;BYDAY=FR;UNTIL=20231229T030000Z");
    icaltimetype start = icaltime_from_string("20230106T030000Z");
    icalrecur_iterator* it = icalrecur_iterator_new(rule, start);
    ASSERT_NE(it, nullptr);
    std::vector<std::string> expected;
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
        const FILETIME at = UtcTime(t.year, t.month, t.day, t.hour, t.minute);
        if (FileTimeText(at) == FileTimeText(UtcTime(2023, 1, 6, 3, 0))) continue;
        const bool moved = FileTimeText(at) == FileTimeText(UtcTime(2023, 1, 13, 3, 0));
        expected.push_back(FileTimeText(moved ? UtcTime(2023, 1, 12, 3, 0) : at));
    }
    icalrecur_iterator_free(it);
    ASSERT_EQ(expected.size(), 51u);
    std::sort(expected.begin(), expected.end());
    for (const char* zone : kMachineZones) {
        SCOPED_TRACE(zone);
        HandedOn().clear();
        Seed("IPF.Appointment", R"({"msg_file": ")" + file + "\"}", zone, "/D179^");
        Read();
        Logoff(1);
        std::vector<std::string> starts;
        for (const Handed& h : HandedOn()) {
            EXPECT_EQ(h.fields.Recur_Type, RECUR_NONE);
            starts.push_back(FileTimeText(h.fields.StartDate));
        }
        std::sort(starts.begin(), starts.end());
        EXPECT_EQ(starts, expected);
    }
}

}  // namespace
}  // namespace mapi_testing
