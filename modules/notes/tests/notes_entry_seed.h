// Calendar, contact and to-do notes for the entry readers' tests: items set
// one by one on a new note of a seeded database, and time values of a wall
// clock in a given zone.
#pragma once

#include "notes/notes_api.h"
#include "notes/notes_item_values.h"
#include "mdat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace notes::testing {

// Wall-clock time in a zone (minutes east, daylight flag) as a time value
// carrying that zone.
inline TIMEDATE ZonedTime(int Year, int Month, int Day, int Hour, int Minute, int ZoneEast, bool Dst) {
    TIME parts;
    parts.year = Year, parts.month = Month, parts.day = Day, parts.hour = Hour, parts.minute = Minute;
    parts.zone = ZoneEast;
    parts.dst = Dst;
    EXPECT_EQ(TimeFromParts(&parts), NOERROR);
    return parts.GM;
}

// Whether a New York wall-clock date keeps daylight time (second Sunday of
// March to first Sunday of November).
inline bool NewYorkDst(int Year, int Month, int Day) {
    auto weekday = [](int y, int m, int d) {  // 0 Sunday
        static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
        if (m < 3) --y;
        return (y + y / 4 - y / 100 + y / 400 + offsets[m - 1] + d) % 7;
    };
    const int marchStart = 8 + (7 - weekday(Year, 3, 8)) % 7;
    const int novemberEnd = 1 + (7 - weekday(Year, 11, 1)) % 7;
    if (Month < 3 || Month > 11) return false;
    if (Month > 3 && Month < 11) return true;
    return Month == 3 ? Day >= marchStart : Day < novemberEnd;
}

inline TIMEDATE NewYork(int Year, int Month, int Day, int Hour, int Minute = 0) {
    const bool dst = NewYorkDst(Year, Month, Day);
    return ZonedTime(Year, Month, Day, Hour, Minute, -300, dst);
}

// The UTC FILETIME of a New York wall-clock time.
inline FILETIME NewYorkUtc(int Year, int Month, int Day, int Hour, int Minute = 0) {
    const TIMEDATE t = NewYork(Year, Month, Day, Hour, Minute);
    const long long days = static_cast<long long>(t.Innards[1] & 0xFFFFFF) - 2305814;  // Julian day of 1601-01-01
    const unsigned long long ticks =
        static_cast<unsigned long long>(days) * 864000000000ULL + static_cast<unsigned long long>(t.Innards[0]) * 100000ULL;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

constexpr const char* kNewYorkZone = "Z=5$DO=1$DL=3 2 1 11 1 1$ZX=0$ZN=Eastern";

class SeedNote {
public:
    explicit SeedNote(DBHANDLE Db) { EXPECT_EQ(NSFNoteCreate(Db, &note_), NOERROR); }
    SeedNote(SeedNote&& Other) noexcept : note_(Other.note_) { Other.note_ = nullptr; }
    SeedNote(const SeedNote&) = delete;
    SeedNote& operator=(const SeedNote&) = delete;
    ~SeedNote() {
        if (note_) NSFNoteClose(note_);
    }
    SeedNote& Text(const char* Name, const std::string& Value) {
        NSFItemSetText(note_, Name, Value.data(), static_cast<WORD>(Value.size()));
        return *this;
    }
    SeedNote& Texts(const char* Name, const std::vector<std::string>& Values) {
        std::string value;
        EXPECT_TRUE(MakeTextList(Values, &value));
        return Append(Name, TYPE_TEXT_LIST, value);
    }
    SeedNote& Number(const char* Name, double Value) {
        ItemNumberSet(note_, Name, &Value);
        return *this;
    }
    SeedNote& Time(const char* Name, const TIMEDATE& Value) {
        NSFItemSetTime(note_, Name, &Value);
        return *this;
    }
    SeedNote& Times(const char* Name, const std::vector<TIMEDATE>& Values) {
        return Append(Name, TYPE_TIME_RANGE, MakeTimeList(Values));
    }
    // $REF naming the note Parent of the database (a response to it).
    SeedNote& Reference(DBHANDLE Db, NOTEID Parent) {
        ORIGINATORID oid{};
        EXPECT_EQ(DatabaseNoteInfo(Db, Parent, &oid, nullptr, nullptr), NOERROR);
        std::string value(2 + sizeof(UNID), '\0');
        value[0] = 1;
        std::memcpy(value.data() + 2, &oid, sizeof(UNID));
        return Append("$REF", TYPE_NOTEREF_LIST, value);
    }
    NOTEID Store() {
        EXPECT_EQ(NSFNoteUpdate(note_, 0), NOERROR);
        NOTEID id = 0;
        NoteInfoGet(note_, NOTE_ID, &id);
        NSFNoteClose(note_);
        note_ = nullptr;
        return id;
    }

private:
    SeedNote& Append(const char* Name, WORD Type, const std::string& Value) {
        EXPECT_EQ(NSFItemAppend(note_, ITEM_SUMMARY, Name, static_cast<WORD>(std::strlen(Name)), Type, Value.data(),
                                static_cast<DWORD>(Value.size())),
                  NOERROR);
        return *this;
    }
    NOTEHANDLE note_ = nullptr;
};

}  // namespace notes::testing
