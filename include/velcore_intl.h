// velcore's character-set, address, date, time-zone and recurrence services.
// C linkage; texts are narrow, NUL-terminated and UTF-8 unless a code page is
// named. A function that writes into a caller's buffer is told its capacity
// (bytes, terminator included) and never writes past it: a text that would
// grow beyond it is cut at a character boundary.
#pragma once

#include "mdat.h"
#include "module.h"
#include "velcore.h"

#include <cstddef>

// Code pages as Windows numbers them; the ones callers name directly.
enum : int {
    CP_WINDOWS_1252 = 1252,
    CP_ISO_8859_1 = 28591,
    CP_UTF8 = 65001,
};

// --- Character sets --------------------------------------------------------

// With CodePage 0: the code page of the charset name in Charset (0 when
// unknown). Otherwise: writes the charset name of CodePage into Charset and
// returns CodePage (0 and an empty text when unknown).
VELCORE_API int com_iso_codepage(int CodePage, char* Charset, size_t CharsetCap);
// Converts Text in place from one code page to another. Returns the new length,
// or -1 when a code page is unknown (Text is then unchanged).
VELCORE_API int com_CodepageToWindows(char* Text, int FromCodePage, int ToCodePage,
                                      size_t TextCap);

// Converts Length bytes from CodePage to UTF-8 into Out (OutCap bytes, no
// terminator added). NUL bytes are text like any other, so UTF-16 passes.
// The bytes are read from the charset's initial state and must end on a
// character boundary. A byte sequence that does not decode, or that the
// code page leaves unassigned, becomes U+FFFD; *Undecodable (when given)
// receives how many did. UTF-8 never grows past three times the input's
// length. Returns the bytes written, or -1 when the code page is unknown or
// the text does not fit.
VELCORE_API long com_BytesToUtf8(const char* Bytes, size_t Length, int CodePage, char* Out, size_t OutCap,
                                 size_t* Undecodable);

// --- MIME header texts -----------------------------------------------------

// Decodes the RFC 2047 encoded words of Text in place into UTF-8; the rest of
// the text is kept as it stands. Returns the code page of the first encoded
// word, or 0 when there is none. Flag is accepted for callers that pass 1; both
// values decode alike.
VELCORE_API int com_Decode_iso(char* Text, int Flag, size_t TextCap);
// Encodes the words of Text (UTF-8) that need it as RFC 2047 words in the
// charset of CodePage (UTF-8 when CodePage is 0 or cannot hold the text) and
// writes that charset's name into Charset. A text too long for its field ends
// at the last whole word that fits. Returns CodePage, or 65001 when it is 0 or
// unknown.
VELCORE_API int com_Encode_iso(char* Text, int CodePage, char* Charset, size_t TextCap,
                               size_t CharsetCap);
// Decodes the text between the '+' and the '-' of a UTF-7 run (modified
// base64 of UTF-16) into UTF-8 in Out. Returns the bytes written, or -1 when
// the run holds a character outside the alphabet or the text does not fit.
VELCORE_API int com_decode_ut7(const char* Run, size_t Length, char* Out, size_t OutCap);
// Decodes base64 Text in place (characters outside the alphabet are skipped);
// returns the number of bytes, which are followed by a NUL.
VELCORE_API int com_Decode_MimeLine(char* Text);
// Decodes the base64 file at Path in place, through a work file in WorkDir.
// Returns 0, or -1 when a file cannot be read or written (Path then unchanged).
VELCORE_API int com_convert_base64(const char* Path, const char* WorkDir);

// --- Addresses -------------------------------------------------------------

// Splits one address text ("Name <addr>", "addr (Name)", "addr") into display
// name and address; a quoted name loses its quotes and escapes.
// Returns 1 when an address or a name was found.
VELCORE_API int com_ExtractMIMEAddr(const char* Text, char* Name, size_t NameCap, char* Address,
                                    size_t AddressCap);
// Takes the next address of a comma- or semicolon-separated list at *Cursor
// into Out (trimmed) and moves *Cursor past it. Returns 0 when it was the last.
VELCORE_API int com_Extract_Adr(const char** Cursor, char* Out, size_t OutCap);
// Splits Name ("First Last" or "Last, First") into First and Last, and builds
// an Internet address from Format, in which /fn, /ln, /fi and /li stand for the
// first and last name and their initials (lower case, blanks removed); Address
// stays empty when Format holds no '@'. With a Record the address also goes to
// its Email. Returns 1 when an address was built.
VELCORE_API int com_NameConvert(const char* Name, const char* Format, char* First,
                                size_t FirstCap, char* Last, size_t LastCap, char* Address,
                                size_t AddressCap, mdat* Record);

// --- Record texts ----------------------------------------------------------

// Makes every text of a mail record (header fields, part names, recipients)
// valid UTF-8: a text that is not is converted from the record's CodePage
// (28591 when 0). Returns the number of texts converted.
VELCORE_API int com_CharConvert(mdat* Record, const char* WorkDir);
// The same for the texts of a contact, calendar entry or task.
VELCORE_API int com_AddrCharConvert(mdat* Record);

// --- Dates -----------------------------------------------------------------

// Builds the FILETIME of a calendar date and time (no zone applied). Returns 1,
// or 0 for a date outside 1601-30827 or a field out of range (Out then zero).
VELCORE_API int com_Create_FileTime(int Month, int Day, int Year, int Hour, int Minute,
                                    int Second, FILETIME* Out);
VELCORE_API void com_OffsetFileTimeVal(FILETIME* Date, int Minutes);
// Shifts by the job's time offset (minutes, 0 unless the job sets one).
VELCORE_API void com_OffsetFileTime(FILETIME* Date);
// Nonzero for no date: zero or a date in the calendar year 1601.
VELCORE_API int com_DateIsNull(const FILETIME* Date);
// UTC to the process zone's standard local time (no daylight shift: callers add
// it when com_DateIsDST says so).
VELCORE_API void com_FileTimeToLocalFileTime(const FILETIME* Utc, FILETIME* Local);
// Minutes from First to Second (negative when Second is earlier).
VELCORE_API int com_FTDifference(const FILETIME* First, const FILETIME* Second);
// Parses an RFC 5322 date (with the obsolete forms and zone names) into the
// record's MsgDate (UTC). Returns 1, or 0 when the text holds no date (MsgDate
// then unchanged).
VELCORE_API int com_Parse_Mime_Date(const char* Text, mdat* Record);

// --- Time zones ------------------------------------------------------------
//
// A zone name is a Windows zone id ("Pacific Standard Time"), a Windows
// display text ("(UTC-08:00) Pacific Time (US & Canada)"), an IANA id or one
// of the other names calendars use for these; an empty name means the
// process zone (TZ). Biases follow the Windows convention: local time = UTC -
// bias, in minutes.

// Nonzero when the UTC Date falls in the process zone's daylight time. With
// StandardOffset, it receives the zone's standard offset from UTC in minutes
// (east positive).
VELCORE_API int com_DateIsDST(const FILETIME* Date, int* StandardOffset);
// Nonzero when the UTC Date falls in the named zone's daylight time. When the
// zone is known, *DaylightOffset (if given) receives its daylight shift in
// minutes (60 for most zones, also outside daylight time) and *Known 1;
// otherwise *DaylightOffset is left as it is, *Known is 0 and the answer 0.
VELCORE_API int com_TZDateIsDST(const FILETIME* Date, const char* ZoneName, int* DaylightOffset,
                                int* Known);
// The zone's rule in force at When (now when When is null): Bias, StandardBias
// (always 0) and DaylightBias (-60 for most zones with daylight time, 0 for
// zones without). Returns 1 when the zone is known, else 0 and zeros.
VELCORE_API int com_GetTZInfo(const char* ZoneName, int* Bias, int* DaylightBias,
                              int* StandardBias, const FILETIME* When);
// One yearly change of a zone's clock as Windows describes it: Month 1-12,
// Week 1-4 or 5 for the last, DayOfWeek 0 (Sunday) to 6, at Hour:Minute of
// the local time in force before the change. Month 0: no change.
struct WindowsZoneRule {
    int Month;
    int Week;
    int DayOfWeek;
    int Hour;
    int Minute;
};

// The process zone (TZ) as Windows describes it at When (now when When is
// null): its Windows zone id, standard name and display text (from the
// Windows zone table; the IANA id where the table has no row), Bias and
// DaylightBias (minutes; local = UTC - Bias, daylight local = UTC - Bias -
// DaylightBias), and the rules that start standard and daylight time (both
// with Month 0 for a zone without daylight time).
struct WindowsZoneInfo {
    char ZoneId[64];
    char StandardName[64];
    char DisplayName[128];
    int Bias;
    int DaylightBias;
    WindowsZoneRule StandardDate;
    WindowsZoneRule DaylightDate;
};
VELCORE_API int com_GetProcessZoneInfo(WindowsZoneInfo* Info, const FILETIME* When);
// UTC to the process zone's local wall time, its daylight shift applied when
// in force (what Windows' SystemTimeToTzSpecificLocalTime gives for the
// machine's zone).
VELCORE_API void com_TimeToLocal(const FILETIME* Utc, FILETIME* Local);
// The process zone's local wall time back to UTC; a time a spring-forward
// change skips (a midnight some zones leave out) is read with the offset in
// force before it, a repeated one as its first occurrence.
VELCORE_API void com_LocalToTime(const FILETIME* Local, FILETIME* Utc);
// UTC to the local wall time of the named zone (its daylight shift applied
// when in force). Returns 1, or 0 for an unknown zone (Local = Utc then).
VELCORE_API int com_TZFileTimeToLocalFileTime(const FILETIME* Utc, const char* ZoneName,
                                              FILETIME* Local);
// Makes the zone of a calendar file's VTIMEZONE block (its text, "\n" or
// "\r\n" line ends) known to these zone services when its changes differ
// from those of the zone its TZID names from its first change to 2038, or
// the TZID names none: under a name of its own (the TZID and a hash of the
// rules) that Name receives. Returns 1 then, else 0 with Name empty (the
// TZID's zone serves, or the block cannot be read).
VELCORE_API int com_DefineFileZone(const char* VTimeZone, const char* Tzid, char* Name, size_t NameCap);
// Makes known the zone of one yearly rule, as a record carries a zone: Bias
// and DaylightBias as Windows counts them (local = UTC - Bias, daylight
// local = UTC - Bias - DaylightBias), StandardDate and DaylightDate the wall
// times of its two changes in any one year (a null DaylightDate for a zone
// without daylight time). Name receives Base (up to a '~') with the rule
// written after a '~': the name describes the zone, so that the zone
// services of any process know it. Returns 1, or 0 with Name empty for a
// rule they cannot take or a Name too small.
VELCORE_API int com_DefineRuleZone(const char* Base, int Bias, int DaylightBias, const FILETIME* StandardDate,
                                   const FILETIME* DaylightDate, char* Name, size_t NameCap);
// One change of a zone's clock: its instant (UTC) and the offsets from UTC
// after it, in minutes east: the whole offset and the daylight part of it.
struct ZoneClockChange {
    FILETIME At;
    int OffsetMinutes;
    int DaylightMinutes;
};
// The named zone's clock changes after From up to Until, in order, at most
// Cap of them. Returns their number, or -1 for an unknown zone.
VELCORE_API int com_GetZoneChanges(const char* ZoneName, const FILETIME* From, const FILETIME* Until,
                                   ZoneClockChange* Out, int Cap);
// 1 when both zones are known and their clocks agree from From to Until
// (offsets at From, and every change), else 0.
VELCORE_API int com_SameZoneChanges(const char* First, const char* Second, const FILETIME* From,
                                    const FILETIME* Until);
// The time a calendar record's zone places its occurrences over: from its
// start to the latest end any occurrence may have (a series ended by a
// count is reckoned at its longest; a series without end runs to the end
// of 2037, as far as calendar files' zone rules are compared, or a year past
// its start when that is later).
VELCORE_API void com_ZoneSpanOf(const mdat* Record, FILETIME* From, FILETIME* Until);
// Writes a VTIMEZONE block ("\n" line ends) for the zone's current rule, with
// the zone's Windows id as TZID, and that TZID. Returns 1, or 0 with empty
// texts when the zone is unknown or a buffer is too small.
VELCORE_API int com_GetVTimeZone(const char* ZoneName, char* VTimeZone, size_t VTimeZoneCap,
                                 char* Tzid, size_t TzidCap);
// The same for the zone's rule in force at When (now when When is null): a
// block that places the times of that year as the zone did.
VELCORE_API int com_GetVTimeZoneAt(const char* ZoneName, const FILETIME* When, char* VTimeZone,
                                   size_t VTimeZoneCap, char* Tzid, size_t TzidCap);
// The same for the dates from From to Until: the rule of From when it places
// all of them as the zone does, else the zone's changes over them (a zone
// whose rules changed within the span, Mexico City's end of daylight time in
// 2022), each date under the rule of its own year.
VELCORE_API int com_GetVTimeZoneSpan(const char* ZoneName, const FILETIME* From, const FILETIME* Until,
                                     char* VTimeZone, size_t VTimeZoneCap, char* Tzid, size_t TzidCap);

// --- Recurrence ------------------------------------------------------------

// The iCalendar RRULE value (without "RRULE:") of the record's recurrence
// fields; empty when the record does not recur. Returns its length.
VELCORE_API int com_Genrrule(const mdat* Record, char* Out, size_t OutCap);
// Expands the record's recurrence into single occurrences, in the wall time of
// the record's zone (TimeZoneName, else the process zone). Deleted breakouts
// are left out, changed ones take their own times, subject and location. Each
// occurrence is handed to OutputMsg as the record itself with its dates set
// and no recurrence (the record is restored afterwards), with *Count as the
// item index; *Count rises by one per occurrence. Without OutputMsg it only
// counts. UpcomingOnly leaves out occurrences that ended before now.
// StartWeekday (0 Sunday) stands in for an empty weekly day mask. A series
// without end stops two years after the later of its start and now. Returns 0,
// or OUTPUT_STOP_JOB when OutputMsg asked to stop.
VELCORE_API int com_ExpandRecur(mdat* Record, OutputMsgProc OutputMsg, int UpcomingOnly,
                                int* Count, int StartWeekday, const char* WorkDir);
