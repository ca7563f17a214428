// Recurrence patterns: the conversions, the reader against a pattern Outlook
// wrote (dist-list.pst) and against damaged blobs, and a table of patterns
// written by the writer, decoded by an independent [MS-OXOCAL] decoder and
// read back into the same record.
#include "hex_bytes.h"
#include "mapi_attachments.h"
#include "mapi_recurrence.h"
#include "mapi_session.h"
#include "oxocal_decoder.h"
#include "process_zone.h"
#include "velcore.h"
#include "velcore_console.h"
#include "velcore_intl.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

FILETIME Utc(int year, int month, int day, int hour, int minute) {
    FILETIME t{};
    com_Create_FileTime(month, day, year, hour, minute, 0, &t);
    return t;
}

uint32_t Minutes(int year, int month, int day, int hour, int minute) {
    return FileTimeToMinutes(Utc(year, month, day, hour, minute), false);
}

std::string Text(const FILETIME& t) {
    char text[64];
    com_FileTimeToText(&t, text, sizeof text);
    return text;
}

struct Record {
    Record() : r(std::make_unique<mdat>()) { std::memset(r.get(), 0, sizeof(mdat)); }
    ~Record() { com_Deallocate(r.get(), ""); }
    mdat_breakout& Add(int type, const FILETIME& orig, const FILETIME& start = {}, const FILETIME& end = {}) {
        mdat_breakout* b = com_AllocBreakout(r.get());
        b->BoType = type;
        b->BoOrig = orig;
        b->BoStart = start;
        b->BoEnd = end;
        ++r->breakouts;
        return *b;
    }
    mdat* operator->() { return r.get(); }
    std::unique_ptr<mdat> r;
};

// The zone structure of Los Angeles as Outlook writes it: UTC = local + 480,
// daylight (-60) from the second Sunday of March to the first Sunday of
// November, both at 2:00.
std::string LosAngelesStruct() {
    std::string b;
    auto u16 = [&](uint32_t v) { b += static_cast<char>(v & 0xFF), b += static_cast<char>(v >> 8 & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    u32(480), u32(0), u32(static_cast<uint32_t>(-60));
    u16(0), u16(0), u16(11), u16(0), u16(1), u16(2), u16(0), u16(0), u16(0);
    u16(0), u16(0), u16(3), u16(0), u16(2), u16(2), u16(0), u16(0), u16(0);
    return b;
}

ItemZone ZoneOf(const std::string& structure) {
    ItemZone zone;
    EXPECT_TRUE(zone.ReadStruct(reinterpret_cast<const uint8_t*>(structure.data()), structure.size()));
    return zone;
}

void Read(const std::string& blob, mdat* record, const ItemZone& zone = ItemZone()) {
    ReadRecurrencePattern(reinterpret_cast<const uint8_t*>(blob.data()), blob.size(), record, zone);
}

// Runs under a process zone with the job's offsets taken from it, as the
// logon takes them.
class RecurrenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mapi-recurrence-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work_ = std::string(pattern) + "/";
        com_Initialize(work_.c_str(), work_.c_str(), "", VELMORA_PROGRAM_DIR "/");
        // Other fixtures of the program name a master log of their own.
        com_SetGlobal(GLOBAL_MASTERLOG, 0, (work_ + "vlmaster.log").c_str());
        HiddenExceptionTimes().clear();
        Zone("America/Los_Angeles");
    }
    void TearDown() override {
        zone_.reset();
        com_Terminate();
        std::filesystem::remove_all(work_);
    }
    void Zone(const char* tz) {
        zone_.reset();
        zone_ = std::make_unique<ScopedProcessZone>(tz);
        char offsets[64] = "";
        com_GetGlobal(GLOBAL_TZOFFSETS, offsets, sizeof offsets);
        ASSERT_EQ(std::sscanf(offsets, "%d %d", &Session().dstOffset, &Session().zoneOffset), 2);
    }
    std::string Log() const {
        std::ifstream in(work_ + "vlmaster.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string work_;
    std::unique_ptr<ScopedProcessZone> zone_;
};

TEST_F(RecurrenceTest, Conversions) {
    EXPECT_EQ(EndTypeFromPattern(PATTERN_END_NEVER), RECUR_END_NEVER);
    EXPECT_EQ(EndTypeFromPattern(PATTERN_END_NEVER_OLD), RECUR_END_NEVER);
    EXPECT_EQ(EndTypeFromPattern(PATTERN_END_BY_DATE), RECUR_END_BY_DATE);
    EXPECT_EQ(EndTypeFromPattern(PATTERN_END_AFTER_COUNT), RECUR_END_AFTER);
    EXPECT_EQ(EndTypeFromPattern(0), RECUR_END_AFTER);
    const struct {
        uint32_t minutes;
        int month;
    } months[] = {{0, 1}, {44639, 1}, {44640, 2}, {84960, 3}, {480959, 11}, {480960, 12}, {525599, 12}};
    for (const auto& m : months) EXPECT_EQ(MonthFromMinutes(m.minutes), m.month) << m.minutes;
    const FILETIME t = Utc(2016, 8, 23, 9, 17);
    EXPECT_EQ(Text(MinutesToFileTime(FileTimeToMinutes(t, false))), Text(t));
    EXPECT_EQ(Text(MinutesToFileTime(FileTimeToMinutes(t, true))), Text(Utc(2016, 8, 23, 0, 0)));
    FILETIME midnight = t;
    TruncateToMidnight(&midnight);
    EXPECT_EQ(Text(midnight), Text(Utc(2016, 8, 23, 0, 0)));
}

// The pattern of "Test appointment" (dist-list.pst) and its decoding, made
// with an independent reader, in the shared test data.
class DistListPattern : public RecurrenceTest {
protected:
    void SetUp() override {
        RecurrenceTest::SetUp();
        const std::string path =
            std::string(VELMORA_SOURCE_DIR) + "/tests/data/oxocal-blobs/dist-list-weekly-tuesday.json";
        std::ifstream in(path);
        if (!in) FAIL() << "no " << path;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        json_ = cJSON_Parse(text.c_str());
        ASSERT_NE(json_, nullptr);
        blob_ = FromHex(cJSON_GetObjectItem(json_, "hex")->valuestring);
    }
    void TearDown() override {
        cJSON_Delete(json_);
        RecurrenceTest::TearDown();
    }
    std::string Field(const char* name) const {
        const cJSON* item = cJSON_GetObjectItem(cJSON_GetObjectItem(json_, "decoded"), name);
        if (cJSON_IsString(item)) return item->valuestring;
        return item ? std::to_string(static_cast<long long>(item->valuedouble)) : "";
    }
    static std::string Hex(uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", v);
        return text;
    }
    static std::string Date(uint32_t minutes) {
        char text[32];
        const FILETIME t = MinutesToFileTime(minutes);
        com_FileTimeToText(&t, text, sizeof text);
        return text;
    }
    cJSON* json_ = nullptr;
    std::string blob_;
};

// The test decoder agrees with the shared decoding, field by field.
TEST_F(DistListPattern, TheTestDecoderAgreesWithTheSharedDecoding) {
    const oxocal::Pattern p = oxocal::Decode(blob_);
    ASSERT_TRUE(p.complete);
    EXPECT_EQ(p.consumed, blob_.size());
    EXPECT_EQ(Hex(p.recurFrequency), Field("RecurFrequency"));
    EXPECT_EQ(Hex(p.patternType), Field("PatternType"));
    EXPECT_EQ(std::to_string(p.firstDateTime), Field("FirstDateTime"));
    EXPECT_EQ(std::to_string(p.period), Field("Period"));
    ASSERT_EQ(p.specific.size(), 1u);
    EXPECT_EQ(Hex(p.specific[0]), Field("PatternTypeSpecific.WeekDays"));
    EXPECT_EQ(Hex(p.endType), Field("EndType"));
    EXPECT_EQ(std::to_string(p.occurrenceCount), Field("OccurrenceCount"));
    EXPECT_EQ(p.deleted.size(), 3u);
    EXPECT_EQ(p.modified.size(), 2u);
    EXPECT_EQ(Hex(p.writerVersion2), Field("WriterVersion2"));
    EXPECT_EQ(std::to_string(p.startTimeOffset), Field("StartTimeOffset"));
    EXPECT_EQ(std::to_string(p.endTimeOffset), Field("EndTimeOffset"));
    ASSERT_EQ(p.exceptions.size(), 2u);
    EXPECT_EQ(Date(p.exceptions[1].start), Date(Minutes(2016, 8, 30, 10, 0)));
    EXPECT_EQ(Hex(p.exceptions[1].overrideFlags), "0x200");
}

// In the zone of Los Angeles: weekly on Tuesdays without end, 9 August
// deleted, 23 and 30 August moved to 9:00 and 10:00 (PDT), all in UTC.
TEST_F(DistListPattern, ReadsAsWeeklyWithItsDeletedAndChangedOccurrences) {
    Record r;
    r->StartDate = Utc(2016, 8, 2, 15, 0);
    r->EndDate = Utc(2016, 8, 2, 15, 30);
    Read(blob_, r.r.get(), ZoneOf(LosAngelesStruct()));
    EXPECT_EQ(r->Recur_Type, RECUR_WEEKLY);
    EXPECT_EQ(r->Interval, 1);
    EXPECT_EQ(r->DaysOfWeek, 4);
    EXPECT_EQ(r->EndType, RECUR_END_NEVER);
    ASSERT_EQ(r->breakouts, 3);
    const struct {
        int type;
        FILETIME orig, start, end;
    } expected[] = {
        {BO_DELETED, Utc(2016, 8, 9, 15, 0), {}, {}},
        {BO_CHANGED, Utc(2016, 8, 23, 15, 0), Utc(2016, 8, 23, 16, 0), Utc(2016, 8, 23, 16, 30)},
        {BO_CHANGED, Utc(2016, 8, 30, 15, 0), Utc(2016, 8, 30, 17, 0), Utc(2016, 8, 30, 17, 30)},
    };
    for (int i = 0; i < 3; ++i) {
        const mdat_breakout& b = *r->BreakoutList[i];
        EXPECT_EQ(b.BoType, expected[i].type) << i;
        EXPECT_EQ(Text(b.BoOrig), Text(expected[i].orig)) << i;
        EXPECT_EQ(Text(b.BoStart), Text(expected[i].start)) << i;
        EXPECT_EQ(Text(b.BoEnd), Text(expected[i].end)) << i;
    }
    // No end: the day after 4500-12-31, at midnight of the zone's standard clock.
    EXPECT_EQ(Text(r->RecurEnd), Text(Utc(4501, 1, 1, 7, 59)));
}

// Every shortened copy of the blob is read without reading past it; one cut
// inside the counted parts is reported.
TEST_F(DistListPattern, AShortenedBlobEndsTheReadingWithAWarning) {
    for (size_t length = 0; length < blob_.size(); ++length) {
        Record r;
        r->StartDate = Utc(2016, 8, 2, 15, 0);
        const std::string cut = blob_.substr(0, length);
        Read(cut, r.r.get());
        EXPECT_LE(r->breakouts, 3);
    }
    EXPECT_NE(Log().find("VL Warning: Invalid recur block found, breakout count="), std::string::npos);
}

// A weekly pattern with the given deleted dates and exception records.
std::string WeeklyBlob(uint32_t deletedCount, const std::vector<uint32_t>& deleted,
                       const std::vector<std::string>& exceptionRecords) {
    std::string b;
    auto u16 = [&](uint32_t v) { b += static_cast<char>(v & 0xFF), b += static_cast<char>(v >> 8 & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    u16(0x3004), u16(0x3004), u16(RECUR_FREQ_WEEKLY), u16(PATTERN_WEEK), u16(0);
    u32(8640), u32(1), u32(0), u32(4);
    u32(PATTERN_END_NEVER), u32(10), u32(0);
    u32(deletedCount);
    for (uint32_t d : deleted) u32(d);
    u32(0);  // modified
    u32(Minutes(2016, 8, 2, 0, 0)), u32(kPatternNoEndDate), u32(0x3006), u32(0x3009), u32(480), u32(510);
    u16(static_cast<uint32_t>(exceptionRecords.size()));
    for (const std::string& e : exceptionRecords) b += e;
    return b;
}

TEST_F(RecurrenceTest, CountsBeyondTheBlobOrTheBreakoutsAreBounded) {
    {
        // 5001 deleted dates and more: a damaged pattern, no exceptions kept.
        Record r;
        r->StartDate = Utc(2016, 8, 2, 15, 0);
        Read(WeeklyBlob(kInvalidDeletedCount, {Minutes(2016, 8, 9, 0, 0)}, {}), r.r.get());
        EXPECT_EQ(r->Recur_Type, RECUR_WEEKLY);
        EXPECT_EQ(r->breakouts, 0);
        EXPECT_TRUE(com_DateIsNull(&r->RecurEnd));
    }
    {
        // 600 deleted dates: the first 512 are kept, the end stays unset.
        std::vector<uint32_t> dates;
        for (uint32_t week = 0; week < 600; ++week) dates.push_back(Minutes(2016, 8, 9, 0, 0) + week * 10080);
        Record r;
        r->StartDate = Utc(2016, 8, 2, 15, 0);
        Read(WeeklyBlob(600, dates, {}), r.r.get());
        EXPECT_EQ(r->breakouts, MAX_BREAKOUTS);
        EXPECT_TRUE(com_DateIsNull(&r->RecurEnd));
    }
    {
        // A count of deleted dates far beyond the bytes that follow: the
        // eight words left in the blob are all it reads.
        Record r;
        r->StartDate = Utc(2016, 8, 2, 15, 0);
        Read(WeeklyBlob(4000, {Minutes(2016, 8, 9, 0, 0)}, {}), r.r.get());
        EXPECT_EQ(r->breakouts, 8);
        EXPECT_TRUE(com_DateIsNull(&r->RecurEnd));
    }
    EXPECT_NE(Log().find("VL Warning: Invalid recur block found, breakout count=0"), std::string::npos);
}

// Subject, location and attachment fields (flags 0x0051) are read in that
// order before the next exception record: the subject and location become
// the occurrence's own (8-bit, in the item's code page, when the pattern
// ends before the Unicode ones).
TEST_F(RecurrenceTest, OptionalExceptionFieldsAreReadInTheirOrder) {
    auto record = [](uint32_t start, uint32_t orig, uint16_t flags, const std::string& extra) {
        std::string b;
        for (uint32_t v : {start, start + 30, orig})
            for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i) & 0xFF);
        b += static_cast<char>(flags & 0xFF);
        b += static_cast<char>(flags >> 8);
        return b + extra;
    };
    const std::string subject = std::string("\x06\x00\x05\x00", 4) + "Lunch";
    const std::string location = std::string("\x04\x00\x03\x00", 4) + "Bar";
    const std::string attachment("\x01\x00\x00\x00", 4);
    const uint32_t day9 = Minutes(2016, 8, 9, 0, 0), day16 = Minutes(2016, 8, 16, 0, 0);
    Record r;
    r->StartDate = Utc(2016, 8, 2, 15, 0);
    r->CodePage = 1252;
    Read(WeeklyBlob(2, {day9, day16},
                    {record(day9 + 540, day9 + 480, 0x0051, subject + location + attachment),
                     record(day16 + 600, day16 + 480, 0x0010, std::string("\x05\x00\x04\x00", 4) + "Caf\xE9")}),
         r.r.get());
    ASSERT_EQ(r->breakouts, 2);
    EXPECT_EQ(r->BreakoutList[0]->BoType, BO_CHANGED);
    EXPECT_EQ(Text(r->BreakoutList[0]->BoStart), Text(Utc(2016, 8, 9, 16, 0)));
    EXPECT_STREQ(r->BreakoutList[0]->BoSubject, "Lunch");
    EXPECT_STREQ(r->BreakoutList[0]->BoLocation, "Bar");
    EXPECT_EQ(r->BreakoutList[1]->BoType, BO_CHANGED);
    EXPECT_EQ(Text(r->BreakoutList[1]->BoStart), Text(Utc(2016, 8, 16, 17, 0)));
    EXPECT_STREQ(r->BreakoutList[1]->BoSubject, "");
    EXPECT_STREQ(r->BreakoutList[1]->BoLocation, "Caf\u00e9");
    EXPECT_EQ(Log().find("Invalid recur block"), std::string::npos);
}

// The extended exceptions after the records give each changed occurrence
// its title and place in Unicode, in place of the 8-bit texts (which an
// 8-bit code page cannot hold); an occurrence that changes neither keeps
// the series' own (an empty text).
TEST_F(RecurrenceTest, ChangedOccurrencesTakeTheirUnicodeTitleAndPlace) {
    std::string b;
    auto u16 = [&](uint32_t v) { b += static_cast<char>(v & 0xFF), b += static_cast<char>(v >> 8 & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    auto wide = [&](const std::u16string& text) {
        u16(static_cast<uint32_t>(text.size()));
        for (char16_t c : text) u16(c);
    };
    auto narrow = [&](const std::string& text) {
        u16(static_cast<uint32_t>(text.size() + 1)), u16(static_cast<uint32_t>(text.size()));
        b += text;
    };
    const uint32_t day8 = Minutes(2024, 1, 8, 0, 0), day15 = Minutes(2024, 1, 15, 0, 0),
                   day22 = Minutes(2024, 1, 22, 0, 0);
    const struct {
        uint32_t day;
        uint16_t flags;
        std::u16string subject, location;
    } exceptions[] = {{day8, 0x0011, u"Monday Lunch", u"Awesome coffee shop"},
                      {day15, 0x0010, u"", u"Caf\u00e9 \u6771\u4eac"},
                      {day22, 0x0008, u"", u""}};  // its reminder alone
    u16(0x3004), u16(0x3004), u16(RECUR_FREQ_WEEKLY), u16(PATTERN_WEEK), u16(0);
    u32(8640), u32(1), u32(0), u32(2);
    u32(PATTERN_END_AFTER_COUNT), u32(4), u32(0);
    u32(3), u32(day8), u32(day15), u32(day22);
    u32(3), u32(day8), u32(day15), u32(day22);
    u32(Minutes(2024, 1, 1, 0, 0)), u32(day22), u32(0x3006), u32(0x3009), u32(720), u32(780);
    u16(3);
    for (const auto& e : exceptions) {
        u32(e.day + 780), u32(e.day + 840), u32(e.day + 720), u16(e.flags);
        if (e.flags & 0x0001) narrow("?");
        if (e.flags & 0x0008) u32(1);
        if (e.flags & 0x0010) narrow("?");
    }
    u32(0);  // the first reserved block
    for (const auto& e : exceptions) {
        u32(4), u32(0);  // the change highlight
        u32(0);
        if (e.flags & 0x0011) {
            u32(e.day + 780), u32(e.day + 840), u32(e.day + 720);
            if (e.flags & 0x0001) wide(e.subject);
            if (e.flags & 0x0010) wide(e.location);
            u32(0);
        }
    }
    u32(0);  // the second reserved block
    Record r;
    r->StartDate = Utc(2024, 1, 1, 12, 0);
    r->CodePage = 1252;
    Read(b, r.r.get());
    ASSERT_EQ(r->breakouts, 3);
    const struct {
        const char *subject, *location;
    } expected[] = {{"Monday Lunch", "Awesome coffee shop"}, {"", "Caf\u00e9 \u6771\u4eac"}, {"", ""}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r->BreakoutList[i]->BoType, BO_CHANGED);
        EXPECT_EQ(Text(r->BreakoutList[i]->BoStart), Text(MinutesToFileTime(exceptions[i].day + 780)));
        EXPECT_STREQ(r->BreakoutList[i]->BoSubject, expected[i].subject);
        EXPECT_STREQ(r->BreakoutList[i]->BoLocation, expected[i].location);
    }
    EXPECT_EQ(Log().find("Invalid recur block"), std::string::npos);
}

// A deleted occurrence in winter of a series in Los Angeles that starts in
// summer keeps the series' wall time (8:00 PST is 16:00 UTC), on a machine
// in any zone. Without its zone structure the item's own start gives the
// offset (PDT) and no clock change.
TEST_F(RecurrenceTest, ADeletedOccurrenceTakesTheItemZoneWhateverTheMachine) {
    const std::string blob = WeeklyBlob(2, {Minutes(2016, 8, 9, 0, 0), Minutes(2016, 12, 6, 0, 0)}, {});
    for (const char* machine : {"UTC", "America/Los_Angeles", "America/St_Johns", "Europe/Berlin", "Asia/Kolkata",
                                "Asia/Kathmandu", "Asia/Tokyo", "Pacific/Chatham", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(machine);
        Zone(machine);
        for (const bool withStruct : {true, false}) {
            Record r;
            r->StartDate = Utc(2016, 8, 2, 15, 0);
            Read(blob, r.r.get(), withStruct ? ZoneOf(LosAngelesStruct()) : ItemZone());
            ASSERT_EQ(r->breakouts, 2);
            EXPECT_EQ(Text(r->BreakoutList[0]->BoOrig), Text(Utc(2016, 8, 9, 15, 0)));
            EXPECT_EQ(Text(r->BreakoutList[1]->BoOrig), Text(Utc(2016, 12, 6, withStruct ? 16 : 15, 0)));
            EXPECT_EQ(Text(r->RecurEnd), Text(Utc(4501, 1, 1, withStruct ? 7 : 6, 59)));
        }
    }
}

// Wall times of a zone structure to UTC and back, north and south of the
// equator, on both sides of each change and in the hour a spring-forward
// change skips (read with the offset before it).
TEST_F(RecurrenceTest, ZoneStructuresTurnWallTimesIntoUtc) {
    std::string sydney;
    {
        auto u16 = [&](uint32_t v) {
            sydney += static_cast<char>(v & 0xFF), sydney += static_cast<char>(v >> 8 & 0xFF);
        };
        auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
        u32(static_cast<uint32_t>(-600)), u32(0), u32(static_cast<uint32_t>(-60));
        u16(0), u16(0), u16(4), u16(0), u16(1), u16(3), u16(0), u16(0), u16(0);   // first Sunday of April, 3:00
        u16(0), u16(0), u16(10), u16(0), u16(1), u16(2), u16(0), u16(0), u16(0);  // first Sunday of October, 2:00
    }
    const struct {
        const char* name;
        std::string zone;
        FILETIME local, utc;
    } cases[] = {
        {"LA winter", LosAngelesStruct(), Utc(2016, 1, 5, 8, 0), Utc(2016, 1, 5, 16, 0)},
        {"LA summer", LosAngelesStruct(), Utc(2016, 8, 2, 8, 0), Utc(2016, 8, 2, 15, 0)},
        {"LA before the spring change", LosAngelesStruct(), Utc(2016, 3, 13, 1, 59), Utc(2016, 3, 13, 9, 59)},
        {"LA in the skipped hour", LosAngelesStruct(), Utc(2016, 3, 13, 2, 30), Utc(2016, 3, 13, 10, 30)},
        {"LA after the spring change", LosAngelesStruct(), Utc(2016, 3, 13, 3, 0), Utc(2016, 3, 13, 10, 0)},
        {"LA after the autumn change", LosAngelesStruct(), Utc(2016, 11, 6, 2, 0), Utc(2016, 11, 6, 10, 0)},
        {"Sydney summer (January)", sydney, Utc(2017, 1, 10, 9, 0), Utc(2017, 1, 9, 22, 0)},
        {"Sydney winter (July)", sydney, Utc(2017, 7, 10, 9, 0), Utc(2017, 7, 9, 23, 0)},
        {"Sydney after the October change", sydney, Utc(2017, 10, 1, 3, 0), Utc(2017, 9, 30, 16, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemZone zone = ZoneOf(c.zone);
        const int64_t local = FileTimeToMinutes(c.local, false), utc = FileTimeToMinutes(c.utc, false);
        EXPECT_EQ(zone.ToUtc(local), utc);
        if (std::string(c.name).find("skipped") == std::string::npos) {
            EXPECT_EQ(zone.ToLocal(utc), local);
        }
    }
    // A structure too short or with a bias beyond any zone is refused.
    ItemZone zone;
    EXPECT_FALSE(zone.ReadStruct(reinterpret_cast<const uint8_t*>(sydney.data()), 47));
    std::string far = sydney;
    far[1] = 0x7F;
    EXPECT_FALSE(zone.ReadStruct(reinterpret_cast<const uint8_t*>(far.data()), far.size()));
    EXPECT_FALSE(zone.HasStruct());
}

// --- Writing ---------------------------------------------------------------

struct BreakoutCase {
    int type;
    FILETIME orig, start, end;
    const char* subject = "";  // its own title and place; empty: the series'
    const char* location = "";
    uint16_t Flags() const { return static_cast<uint16_t>((*subject ? 0x0001 : 0) | (*location ? 0x0010 : 0)); }
};

struct PatternCase {
    const char* name;
    short recurType;
    int interval, daysOfWeek, day, month, index;
    int endType, occurrences;
    FILETIME recurEnd;
    std::vector<BreakoutCase> breakouts;
    // What the blob holds.
    uint16_t frequency, patternType;
    uint32_t period;
    std::vector<uint32_t> specific;
    uint32_t endCode, occurrenceCount;
    const char* text;
    // What reads back where it differs from the record.
    short readType;
    int readDays;
};

// Series that start at 8:00 PDT on Tuesday 2 August 2016 and last 30
// minutes, in Los Angeles.
std::vector<PatternCase> PatternTable() {
    const FILETIME byDate = Utc(2016, 12, 1, 8, 0);  // midnight PST: the day after 30 November
    const FILETIME none{};
    return {
        {"daily", RECUR_DAILY, 2, 0, 0, 0, 0, RECUR_END_AFTER, 5, none, {},
         RECUR_FREQ_DAILY, PATTERN_DAY, 2880, {}, PATTERN_END_AFTER_COUNT, 5, "every 2 days for 5 occurrences",
         RECUR_DAILY, 0},
        {"every weekday", RECUR_WEEKDAYS, 1, 0, 0, 0, 0, RECUR_END_BY_DATE, 0, byDate, {},
         RECUR_FREQ_DAILY, PATTERN_WEEK, 1, {0x3E}, PATTERN_END_BY_DATE, 10, "every weekday for 1 occurrences",
         RECUR_WEEKLY, 0x3E},
        {"weekly", RECUR_WEEKLY, 2, 0x0A, 0, 0, 0, RECUR_END_AFTER, 10, none, {},
         RECUR_FREQ_WEEKLY, PATTERN_WEEK, 2, {0x0A}, PATTERN_END_AFTER_COUNT, 10,
         "every 2 weeks for 10 occurrences", RECUR_WEEKLY, 0x0A},
        {"weekly with exceptions", RECUR_WEEKLY, 1, 0x04, 0, 0, 0, RECUR_END_NEVER, 0, none,
         {{BO_CHANGED, Utc(2016, 8, 23, 15, 0), Utc(2016, 8, 23, 16, 0), Utc(2016, 8, 23, 16, 30),
           "Review (m\u00fcde)", "Room 2"},
          {BO_DELETED, Utc(2016, 8, 9, 15, 0), {}, {}},
          {BO_CHANGED, Utc(2016, 8, 30, 15, 0), Utc(2016, 8, 31, 17, 0), Utc(2016, 8, 31, 17, 30), "",
           "Caf\u00e9 \u6771\u4eac"},
          {BO_DELETED, Utc(2016, 12, 6, 16, 0), {}, {}}},
         RECUR_FREQ_WEEKLY, PATTERN_WEEK, 1, {0x04}, PATTERN_END_NEVER, 0, "every week until 12/31/2099",
         RECUR_WEEKLY, 0x04},
        {"monthly on a day", RECUR_MONTHLY, 1, 0, 2, 0, 0, RECUR_END_NEVER, 0, none, {},
         RECUR_FREQ_MONTHLY, PATTERN_MONTH, 1, {2}, PATTERN_END_NEVER, 10, "every month until 12/31/2099",
         RECUR_MONTHLY, 0},
        {"monthly on the n-th weekday", RECUR_MONTHLY_NTH, 3, 0x04, 0, 0, 1, RECUR_END_BY_DATE, 0, byDate, {},
         RECUR_FREQ_MONTHLY, PATTERN_MONTH_NTH, 3, {0x04, 1}, PATTERN_END_BY_DATE, 10,
         "every 3 months for 1 occurrences", RECUR_MONTHLY_NTH, 0x04},
        {"yearly", RECUR_YEARLY, 1, 0, 2, 8, 0, RECUR_END_AFTER, 4, none, {},
         RECUR_FREQ_YEARLY, PATTERN_MONTH, 12, {2}, PATTERN_END_AFTER_COUNT, 4, "yearly for 4 occurrences",
         RECUR_YEARLY, 0},
        {"yearly on the n-th weekday", RECUR_YEARLY_NTH, 1, 0x04, 0, 8, 1, RECUR_END_NEVER, 0, none, {},
         RECUR_FREQ_YEARLY, PATTERN_MONTH_NTH, 12, {0x04, 1}, PATTERN_END_NEVER, 0, "yearly until 12/31/2099",
         RECUR_YEARLY_NTH, 0x04},
    };
}

void Fill(Record& r, const PatternCase& c) {
    r->StartDate = Utc(2016, 8, 2, 15, 0);
    r->EndDate = Utc(2016, 8, 2, 15, 30);
    r->Recur_Type = c.recurType;
    r->Interval = c.interval;
    r->DaysOfWeek = c.daysOfWeek;
    r->Day = c.day;
    r->Month = c.month;
    r->Index = c.index;
    r->EndType = c.endType;
    r->Occurrences = c.occurrences;
    r->RecurEnd = c.recurEnd;
    for (const BreakoutCase& b : c.breakouts) {
        mdat_breakout& added = r.Add(b.type, b.orig, b.start, b.end);
        std::strcpy(added.BoSubject, b.subject);
        std::strcpy(added.BoLocation, b.location);
    }
}

// The local wall time of a UTC date in minutes.
uint32_t LocalMinutes(const FILETIME& utc) {
    FILETIME local{};
    com_TimeToLocal(&utc, &local);
    return FileTimeToMinutes(local, false);
}

TEST_F(RecurrenceTest, WrittenPatternsDecodeAndReadBackToTheirRecord) {
    for (const PatternCase& c : PatternTable()) {
        SCOPED_TRACE(c.name);
        Record written;
        Fill(written, c);
        const RecurrenceBlobs blobs = BuildRecurrencePattern(written.r.get(), written->StartDate);
        EXPECT_EQ(blobs.text, c.text);
        EXPECT_EQ(blobs.duration, 30);

        const oxocal::Pattern p = oxocal::Decode(blobs.pattern);
        ASSERT_TRUE(p.complete);
        EXPECT_TRUE(p.trailingZerosOnly);
        EXPECT_GE(blobs.pattern.size(), kMinPatternBytes);
        EXPECT_EQ(p.readerVersion, 0x3004);
        EXPECT_EQ(p.writerVersion2, 0x3009u);
        EXPECT_EQ(p.recurFrequency, c.frequency);
        EXPECT_EQ(p.patternType, c.patternType);
        EXPECT_EQ(p.period, c.period);
        EXPECT_EQ(p.specific, c.specific);
        EXPECT_EQ(p.endType, c.endCode);
        EXPECT_EQ(p.occurrenceCount, c.occurrenceCount);
        EXPECT_EQ(p.firstDow, 0u);
        // The series starts at 8:00 on the local date 2016-08-02.
        EXPECT_EQ(p.startDate, Minutes(2016, 8, 2, 0, 0));
        EXPECT_EQ(p.startTimeOffset, 480u);
        EXPECT_EQ(p.endTimeOffset, 510u);
        // FirstDateTime as [MS-OXOCAL] defines it for daily and weekly
        // patterns: the start (of its week, for weekly ones) modulo the period.
        if (c.patternType == PATTERN_DAY) {
            EXPECT_EQ(p.firstDateTime, p.startDate % p.period);
        }
        if (c.frequency == RECUR_FREQ_WEEKLY) {
            EXPECT_EQ(p.firstDateTime, (p.startDate - 2 * 1440) % (p.period * 10080));
        }
        if (c.endCode == PATTERN_END_NEVER) {
            EXPECT_EQ(p.endDate, kPatternNoEndDate);
        }
        // A pattern ended by a date ends on the day of its last occurrence:
        // Wednesday 30 November for the weekdays, 1 November (the first
        // Tuesday, every third month from August) for the monthly one.
        if (c.endCode == PATTERN_END_BY_DATE) {
            EXPECT_EQ(p.endDate,
                      c.recurType == RECUR_WEEKDAYS ? Minutes(2016, 11, 30, 0, 0) : Minutes(2016, 11, 1, 0, 0));
        }
        // Deleted dates hold every breakout's original local date in order,
        // the exceptions the changed ones' local times.
        std::vector<uint32_t> deleted, modified;
        std::vector<oxocal::Exception> exceptions;
        std::vector<BreakoutCase> sorted = c.breakouts;
        std::sort(sorted.begin(), sorted.end(),
                  [](const BreakoutCase& a, const BreakoutCase& b) { return Text(a.orig) < Text(b.orig); });
        for (const BreakoutCase& b : sorted) {
            deleted.push_back(LocalMinutes(b.orig) / 1440 * 1440);
            if (b.type == BO_DELETED) continue;
            modified.push_back(LocalMinutes(b.start) / 1440 * 1440);
            exceptions.push_back({LocalMinutes(b.start), LocalMinutes(b.end), LocalMinutes(b.orig), b.Flags()});
        }
        EXPECT_EQ(p.deleted, deleted);
        EXPECT_EQ(p.modified, modified);
        ASSERT_EQ(p.exceptions.size(), exceptions.size());
        for (size_t e = 0; e < exceptions.size(); ++e) {
            EXPECT_EQ(p.exceptions[e].start, exceptions[e].start) << e;
            EXPECT_EQ(p.exceptions[e].end, exceptions[e].end) << e;
            EXPECT_EQ(p.exceptions[e].originalStart, exceptions[e].originalStart) << e;
            EXPECT_EQ(p.exceptions[e].overrideFlags, exceptions[e].overrideFlags) << e;
        }

        Record back;
        back->StartDate = Utc(2016, 8, 2, 15, 0);
        Read(blobs.pattern, back.r.get(), ZoneOf(blobs.zone));
        EXPECT_EQ(back->Recur_Type, c.readType);
        EXPECT_EQ(back->Interval, c.readType == RECUR_YEARLY || c.readType == RECUR_YEARLY_NTH ? 1 : c.interval);
        EXPECT_EQ(back->DaysOfWeek, c.readDays);
        EXPECT_EQ(back->Day, c.day);
        EXPECT_EQ(back->Index, c.index);
        if (c.readType == RECUR_YEARLY || c.readType == RECUR_YEARLY_NTH) {
            EXPECT_EQ(back->Month, c.month);
        }
        EXPECT_EQ(back->EndType, c.endType);
        if (c.endType == RECUR_END_AFTER) {
            EXPECT_EQ(back->Occurrences, c.occurrences);
        }
        if (c.endType == RECUR_END_BY_DATE) {
            // The end reads back as the last minute of its last day.
            FILETIME lastMinute = c.recurType == RECUR_WEEKDAYS ? c.recurEnd : Utc(2016, 11, 2, 7, 0);
            com_OffsetFileTimeVal(&lastMinute, -1);
            EXPECT_EQ(Text(back->RecurEnd), Text(lastMinute));
        }
        ASSERT_EQ(back->breakouts, static_cast<int>(sorted.size()));
        for (size_t i = 0; i < sorted.size(); ++i) {
            const mdat_breakout& b = *back->BreakoutList[i];
            EXPECT_EQ(b.BoType, sorted[i].type) << i;
            EXPECT_EQ(Text(b.BoOrig), Text(sorted[i].orig)) << i;
            if (b.BoType == BO_DELETED) continue;
            EXPECT_EQ(Text(b.BoStart), Text(sorted[i].start)) << i;
            EXPECT_EQ(Text(b.BoEnd), Text(sorted[i].end)) << i;
            EXPECT_STREQ(b.BoSubject, sorted[i].subject) << i;
            EXPECT_STREQ(b.BoLocation, sorted[i].location) << i;
        }
    }
}

// A series ended by a count is written with the date of its last
// occurrence: Mondays, Wednesdays and Fridays four times from Monday 1
// August end on Monday 8 August.
TEST_F(RecurrenceTest, ACountedSeriesEndsOnItsLastOccurrence) {
    Record r;
    r->StartDate = Utc(2016, 8, 1, 15, 0);
    r->EndDate = Utc(2016, 8, 1, 16, 0);
    r->Recur_Type = RECUR_WEEKLY;
    r->Interval = 1;
    r->DaysOfWeek = 0x2A;
    r->EndType = RECUR_END_AFTER;
    r->Occurrences = 4;
    const oxocal::Pattern p = oxocal::Decode(BuildRecurrencePattern(r.r.get(), r->StartDate).pattern);
    EXPECT_EQ(p.endDate, Minutes(2016, 8, 8, 0, 0));
}

// A whole-day series keeps its deleted and changed days, on the local
// dates of the job's midnights; a pattern holds at least 132 bytes and grows
// with its exceptions.
TEST_F(RecurrenceTest, ExceptionsAndTheLengthOfTheWrittenPattern) {
    {
        Record r;
        r->AllDay = 1;
        r->StartDate = Utc(2026, 2, 27, 8, 0);  // Fridays, midnight in Los Angeles
        r->EndDate = Utc(2026, 2, 28, 8, 0);
        r->Recur_Type = RECUR_WEEKLY;
        r->Interval = 1;
        r->DaysOfWeek = 0x20;
        r->Occurrences = 5;
        r.Add(BO_DELETED, Utc(2026, 3, 13, 7, 0));
        r.Add(BO_CHANGED, Utc(2026, 3, 20, 7, 0), Utc(2026, 3, 21, 7, 0), Utc(2026, 3, 22, 7, 0));
        const oxocal::Pattern p = oxocal::Decode(BuildRecurrencePattern(r.r.get(), r->StartDate).pattern);
        ASSERT_TRUE(p.complete);
        EXPECT_EQ(p.deleted, (std::vector<uint32_t>{Minutes(2026, 3, 13, 0, 0), Minutes(2026, 3, 20, 0, 0)}));
        EXPECT_EQ(p.modified, (std::vector<uint32_t>{Minutes(2026, 3, 21, 0, 0)}));
        ASSERT_EQ(p.exceptions.size(), 1u);
        EXPECT_EQ(p.exceptions[0].start, Minutes(2026, 3, 21, 0, 0));
        EXPECT_EQ(p.exceptions[0].end, Minutes(2026, 3, 22, 0, 0));
        EXPECT_EQ(p.startTimeOffset, 0u);
        EXPECT_EQ(p.endTimeOffset, 1440u);
    }
    {
        Record r;
        Fill(r, PatternTable()[2]);
        EXPECT_EQ(BuildRecurrencePattern(r.r.get(), r->StartDate).pattern.size(), kMinPatternBytes);
    }
    {
        Record r;
        Fill(r, PatternTable()[3]);
        r->breakouts = 0;
        for (int week = 0; week < MAX_BREAKOUTS; ++week) {
            FILETIME orig = Utc(2016, 8, 9, 15, 0), start = Utc(2016, 8, 9, 16, 0), end = Utc(2016, 8, 9, 16, 30);
            for (FILETIME* t : {&orig, &start, &end}) com_OffsetFileTimeVal(t, week * 10080);
            r.Add(BO_CHANGED, orig, start, end);
        }
        const std::string blob = BuildRecurrencePattern(r.r.get(), r->StartDate).pattern;
        const oxocal::Pattern p = oxocal::Decode(blob);
        ASSERT_TRUE(p.complete);
        EXPECT_EQ(p.exceptions.size(), static_cast<size_t>(MAX_BREAKOUTS));
        Record back;
        back->StartDate = r->StartDate;
        Read(blob, back.r.get());
        EXPECT_EQ(back->breakouts, MAX_BREAKOUTS);
    }
}

// A series that carries its own zone (as the readers give it: Tokyo's
// Fridays at 12:00, 13 January deleted) is written on that zone's clock on
// a machine in any zone: the same pattern, Tokyo's zone structure, and it
// reads back to the same instants.
TEST_F(RecurrenceTest, ASeriesWithItsOwnZoneIsWrittenOnItsClock) {
    std::string written;
    for (const char* machine : {"UTC", "America/Los_Angeles", "Asia/Kolkata", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(machine);
        Zone(machine);
        Record r;
        r->StartDate = Utc(2023, 1, 6, 3, 0);
        r->EndDate = Utc(2023, 1, 6, 4, 0);
        r->Recur_Type = RECUR_WEEKLY;
        r->Interval = 1;
        r->DaysOfWeek = 0x20;
        r->EndType = RECUR_END_AFTER;
        r->Occurrences = 10;
        std::strcpy(r->TimeZoneName, "Tokyo Standard Time");
        r->TZBias = -540;
        r->TZStdDate = Utc(2023, 1, 1, 0, 0);
        r.Add(BO_DELETED, Utc(2023, 1, 13, 3, 0));
        const RecurrenceBlobs blobs = BuildRecurrencePattern(r.r.get(), r->StartDate);
        EXPECT_STREQ(r->TimeZoneName, "Tokyo Standard Time");
        EXPECT_EQ(blobs.zoneText, "(UTC+09:00) Osaka, Sapporo, Tokyo");
        EXPECT_EQ(blobs.definition.substr(8, 38), std::string("T\0o\0k\0y\0o\0 \0S\0t\0a\0n\0d\0a\0r\0d\0 \0T\0i\0m\0e\0", 38));
        const oxocal::Pattern p = oxocal::Decode(blobs.pattern);
        ASSERT_TRUE(p.complete);
        EXPECT_EQ(p.startDate, Minutes(2023, 1, 6, 0, 0));
        EXPECT_EQ(p.startTimeOffset, 720u);
        EXPECT_EQ(p.specific, std::vector<uint32_t>{0x20});
        EXPECT_EQ(p.deleted, std::vector<uint32_t>{Minutes(2023, 1, 13, 0, 0)});
        if (written.empty()) written = blobs.pattern + blobs.zone;
        EXPECT_TRUE(blobs.pattern + blobs.zone == written);

        Record back;
        back->StartDate = Utc(2023, 1, 6, 3, 0);
        Read(blobs.pattern, back.r.get(), ZoneOf(blobs.zone));
        ASSERT_EQ(back->breakouts, 1);
        EXPECT_EQ(Text(back->BreakoutList[0]->BoOrig), Text(Utc(2023, 1, 13, 3, 0)));
    }
}

// A weekly series on Mondays from Start, an hour long, in the zone Name;
// with New York's rules (from 2007) for any zone but UTC.
void MondaysIn(Record& r, const char* Name, const FILETIME& Start) {
    r->StartDate = Start;
    r->EndDate = Start;
    com_OffsetFileTimeVal(&r->EndDate, 60);
    r->Recur_Type = RECUR_WEEKLY;
    r->Interval = 1;
    r->DaysOfWeek = 0x02;
    std::strcpy(r->TimeZoneName, Name);
    if (std::string(Name) == "UTC") return;
    r->TZBias = 300;
    r->TZDstBias = -60;
    r->TZStdDate = Utc(2026, 11, 1, 2, 0);
    r->TZDstDate = Utc(2026, 3, 8, 2, 0);
}

// A zone velcore does not know by name is kept by the rules the record
// gives (New York's, under another name), on a machine in Tokyo; a series
// in UTC stays on UTC.
TEST_F(RecurrenceTest, ASeriesKeepsAZoneKnownByItsRulesAndUtc) {
    Zone("Asia/Tokyo");
    const struct {
        const char* name;
        FILETIME start, deleted;
        uint32_t offset;
        const char* text;
    } cases[] = {{"Nowhere Standard Time", Utc(2026, 2, 23, 15, 0), Utc(2026, 3, 16, 14, 0), 600, "(UTC-05:00)"},
                 {"UTC", Utc(2026, 2, 23, 15, 0), Utc(2026, 3, 16, 15, 0), 900, "(UTC) Coordinated Universal Time"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record r;
        MondaysIn(r, c.name, c.start);
        r->Occurrences = 6;
        r.Add(BO_DELETED, c.deleted);
        const RecurrenceBlobs blobs = BuildRecurrencePattern(r.r.get(), r->StartDate);
        EXPECT_EQ(blobs.zoneText, c.text);
        const oxocal::Pattern p = oxocal::Decode(blobs.pattern);
        ASSERT_TRUE(p.complete);
        EXPECT_EQ(p.startTimeOffset, c.offset);
        EXPECT_EQ(p.deleted, std::vector<uint32_t>{Minutes(2026, 3, 16, 0, 0)});
        Record back;
        back->StartDate = c.start;
        Read(blobs.pattern, back.r.get(), ZoneOf(blobs.zone));
        ASSERT_EQ(back->breakouts, 1);
        EXPECT_EQ(Text(back->BreakoutList[0]->BoOrig), Text(c.deleted));
    }
    EXPECT_EQ(Log().find("not known"), std::string::npos);
}

// Mondays 11:00 in New York (its zone known by name, or only by the rules
// the record gives) ended by a date: the pattern ends on the day of the
// last occurrence on the series' clock, on a machine in any zone. An end at
// 02:59 on a Monday, before that day's occurrence, as Google writes UNTIL,
// ends it on the Monday before; an end at the occurrence's own start takes
// it in.
TEST_F(RecurrenceTest, ASeriesEndedByADateEndsOnTheDayOfItsLastOccurrence) {
    const struct {
        const char* zone;
        FILETIME end;
        uint32_t lastDay;
    } cases[] = {{"Eastern Standard Time", Utc(2026, 3, 30, 6, 59), Minutes(2026, 3, 23, 0, 0)},
                 {"Nowhere Standard Time", Utc(2026, 3, 30, 6, 59), Minutes(2026, 3, 23, 0, 0)},
                 {"Eastern Standard Time", Utc(2026, 3, 30, 15, 0), Minutes(2026, 3, 30, 0, 0)}};
    for (const char* machine : {"UTC", "Asia/Tokyo", "America/Los_Angeles", "Pacific/Kiritimati"})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(machine) + " " + c.zone + " " + Text(c.end));
            Zone(machine);
            Record r;
            MondaysIn(r, c.zone, Utc(2026, 3, 2, 16, 0));
            r->EndType = RECUR_END_BY_DATE;
            r->RecurEnd = c.end;
            const oxocal::Pattern p = oxocal::Decode(BuildRecurrencePattern(r.r.get(), r->StartDate).pattern);
            ASSERT_TRUE(p.complete);
            EXPECT_EQ(p.endType, static_cast<uint32_t>(PATTERN_END_BY_DATE));
            EXPECT_EQ(p.endDate, c.lastDay);
        }
}

TEST_F(RecurrenceTest, TheZoneTextAndStructureOfTheMachinesZone) {
    const struct {
        const char* tz;
        const char* text;
        int32_t bias;
    } cases[] = {{"Asia/Kolkata", "(UTC+05:30)", -330}, {"Etc/UTC", "UTC", 0}, {"America/Los_Angeles", "(UTC-08:00)", 480}};
    for (const auto& c : cases) {
        Zone(c.tz);
        Record r;
        Fill(r, PatternTable()[2]);
        // A zone with daylight time that the record gives no rules for.
        std::strcpy(r->TimeZoneName, "Central Europe Standard Time");
        const RecurrenceBlobs blobs = BuildRecurrencePattern(r.r.get(), r->StartDate);
        EXPECT_EQ(blobs.zoneText, c.text);
        EXPECT_STREQ(r->TimeZoneName, "");
        ASSERT_EQ(blobs.zone.size(), 48u);
        int32_t bias = 0;
        std::memcpy(&bias, blobs.zone.data(), 4);
        EXPECT_EQ(bias, c.bias) << c.tz;
    }
    // Los Angeles: daylight time from the second Sunday of March at 2:00 to
    // the first Sunday of November at 2:00.
    Record r;
    Fill(r, PatternTable()[2]);
    const std::string zone = BuildRecurrencePattern(r.r.get(), r->StartDate).zone;
    auto word = [&](size_t at) {
        return static_cast<int>(static_cast<unsigned char>(zone[at]) | static_cast<unsigned char>(zone[at + 1]) << 8);
    };
    EXPECT_EQ(word(8), 0xFFC4);                                    // DaylightBias -60, low half
    EXPECT_EQ((std::vector<int>{word(16), word(18), word(20), word(22)}), (std::vector<int>{11, 0, 1, 2}));
    EXPECT_EQ((std::vector<int>{word(34), word(36), word(38), word(40)}), (std::vector<int>{3, 0, 2, 2}));
}

}  // namespace
