// Recurrence patterns of appointments and tasks: the binary pattern Outlook
// keeps in one named property ([MS-OXOCAL] AppointmentRecurrencePattern)
// against the record's recurrence fields and breakouts.
//
// Pattern dates are minutes since 1601-01-01 in the wall time of the
// series' zone; record dates are UTC. The reader converts with the item's
// own zone (ItemZone), the writer with the record's zone where it carries
// one with its rules, else with the process zone (TZ).
#pragma once

#include "mapi/mapi.h"
#include "mapi_item_zone.h"
#include "mdat.h"
#include "whole_days.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Pattern dates count minutes; a day holds this many.
inline constexpr uint32_t kDayMinutes = 1440;

// RecurFrequency codes.
enum : uint16_t {
    RECUR_FREQ_DAILY = 0x200A,
    RECUR_FREQ_WEEKLY = 0x200B,
    RECUR_FREQ_MONTHLY = 0x200C,
    RECUR_FREQ_YEARLY = 0x200D,
};
// PatternType codes the writer uses.
enum : uint16_t {
    PATTERN_DAY = 0,
    PATTERN_WEEK = 1,
    PATTERN_MONTH = 2,
    PATTERN_MONTH_NTH = 3,
};
// EndType codes.
enum : uint32_t {
    PATTERN_END_BY_DATE = 0x2021,
    PATTERN_END_AFTER_COUNT = 0x2022,
    PATTERN_END_NEVER = 0x2023,
    PATTERN_END_NEVER_OLD = 0xFFFFFFFF,
};
// The EndDate of a pattern without end: 4500-12-31 23:59.
inline constexpr uint32_t kPatternNoEndDate = 0x5AE980DF;
// The shortest blob the writer makes; shorter ones are padded with zeros.
inline constexpr size_t kMinPatternBytes = 132;
// Counts of deleted dates from this value on mark a damaged pattern.
inline constexpr uint32_t kInvalidDeletedCount = 5001;

// --- Conversions -----------------------------------------------------------

uint32_t FileTimeToMinutes(const FILETIME& Date, bool RoundToDay);
FILETIME MinutesToFileTime(uint32_t Minutes);
// The record's EndType of a pattern's EndType code.
int EndTypeFromPattern(uint32_t Code);
// The month (1-12) a yearly pattern's FirstDateTime falls in.
int MonthFromMinutes(uint32_t Minutes);
// The day of the week (0 Sunday) of a count of minutes since 1601.
int WeekdayOfMinutes(uint32_t Minutes);
// Clears the time of day.
void TruncateToMidnight(FILETIME* Date);
// Moves a whole-day entry's dates (UTC) onto the machine zone's days: the
// start to the local midnight beginning its day, the end to the local
// midnight after its last day, both as UTC instants. Its days are those
// WholeDaySpanOf gives: midnight to the next midnight, 00:00 to 23:59, noon
// to midnight and an end at the start are one day each. Returns the length
// in minutes, a multiple of a day.
int MakeWholeDays(FILETIME* Start, FILETIME* End);
// Orders two breakouts by their original start.
bool CompareBreakoutOrig(const mdat_breakout* First, const mdat_breakout* Second);

// --- Reading ---------------------------------------------------------------

// Fills the record's recurrence fields and appends its deleted and changed
// occurrences as breakouts, their wall times read in Zone (the item's zone
// structure or definition; without one, the offset the record's start
// shows). The record's StartDate (UTC) must be set; the replace times of
// hidden exception attachments (HiddenExceptionTimes) are taken into
// account. A pattern whose counts run past its bytes or past the record's
// breakouts ends with a warning; nothing is read outside Blob. Returns the
// zone the wall times were read in.
ItemZone ReadRecurrencePattern(const uint8_t* Blob, size_t Length, mdat* Record, const ItemZone& Zone = ItemZone());

// --- Writing ---------------------------------------------------------------

// OverrideFlags of an exception record: the fields it carries besides its
// times.
enum : uint16_t {
    EXCEPTION_SUBJECT = 0x0001,
    EXCEPTION_LOCATION = 0x0010,
    EXCEPTION_SUBTYPE = 0x0080,
};

// A changed occurrence as the pattern holds it: its times on the pattern's
// clock, and its own title and place (empty: the series' own).
struct PatternException {
    int breakout = 0;  // its index in the record's BreakoutList
    FILETIME start{}, end{}, original{};
    std::string subject, location;
    bool timedOfWholeDays = false;  // a timed occurrence of a whole-day series
    uint16_t Flags() const {
        return static_cast<uint16_t>((subject.empty() ? 0 : EXCEPTION_SUBJECT) |
                                     (location.empty() ? 0 : EXCEPTION_LOCATION) |
                                     (timedOfWholeDays ? EXCEPTION_SUBTYPE : 0));
    }
};

// What the writer sets on a new appointment or task.
struct RecurrenceBlobs {
    std::string pattern;     // the pattern blob
    std::string zone;        // the 48-byte zone structure of the pattern's clock
    std::string definition;  // the zone definition of the pattern's clock
    std::string text;        // "every week for 10 occurrences"
    std::string zoneText;    // "(UTC-05:00) Eastern Time (US & Canada)", "(UTC-08:00)" or "UTC"
    int duration = 0;        // minutes from start to end
    int typeCode = 0;        // 1 daily, 2 weekly, 3 monthly, 4 yearly
    std::vector<PatternException> exceptions;  // in the order of the pattern's records
};

// Builds the pattern of the record's recurrence. SeriesStart is the series'
// first start (UTC). The pattern keeps its wall times on the series' own
// zone when the record carries one (TimeZoneName that velcore knows, and
// TZStdDate) and is not whole days, else on the machine's. Changes the
// record as the writer leaves it: breakouts are sorted by BoOrig,
// TimeZoneName is emptied unless the series keeps its own zone, a missing
// RecurEnd, Interval or Occurrences is given a value.
RecurrenceBlobs BuildRecurrencePattern(mdat* Record, const FILETIME& SeriesStart);

// Builds the pattern and sets it with its companion properties on Message:
// the appointment properties with IsAppointment (with the definition of
// the pattern's zone), else the task ones. Returns what it
// built.
RecurrenceBlobs WriteRecurrencePattern(mdat* Record, mapi::IMessage* Message, const FILETIME& SeriesStart,
                            bool IsAppointment);
