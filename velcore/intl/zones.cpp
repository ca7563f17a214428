// Zone rules come from ICU. A name is looked up in the compiled Windows zone
// table first (ids, aliases, display texts), then taken as an IANA id.
#include "zones.h"

#include "file_zones.h"
#include "filetime.h"
#include "text_buffer.h"
#include "velcore_intl.h"
#include "zone_table.h"

#include <unicode/basictz.h>
#include <unicode/simpletz.h>
#include <unicode/tzrule.h>
#include <unicode/unistr.h>
#include <unicode/vtzone.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace velcore_intl {

namespace {

// Returns null when ICU does not recognise the id. In that case createTimeZone hands back a copy
// of the unknown zone, which the comparison below catches.
std::unique_ptr<icu::BasicTimeZone> IcuZone(std::string_view iana) {
    const icu::UnicodeString id = icu::UnicodeString::fromUTF8(
        icu::StringPiece(iana.data(), static_cast<int32_t>(iana.size())));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
    return std::unique_ptr<icu::BasicTimeZone>(dynamic_cast<icu::BasicTimeZone*>(zone.release()));
}

// The compiled table's first row for the IANA id wins, and ICU's own mapping is the fallback. An
// empty string means neither knows the zone.
std::string WindowsIdOfIana(std::string_view iana) {
    if (const WindowsZone* row = FindWindowsZoneByIana(iana)) return row->id;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString windows;
    icu::TimeZone::getWindowsID(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                    iana.data(), static_cast<int32_t>(iana.size()))),
                                windows, status);
    std::string id;
    if (U_SUCCESS(status)) windows.toUTF8String(id);
    return id;
}

// The process zone's IANA id, from TZ (":Area/City" and zoneinfo paths
// too), else the host's.
std::string ProcessZoneId() {
    const char* tz = std::getenv("TZ");
    std::string_view id = tz ? tz : "";
    // ":Europe/Paris" loses its colon, and "/usr/share/zoneinfo/Europe/Paris" is cut after
    // "zoneinfo/" (9 characters) to "Europe/Paris".
    if (!id.empty() && id.front() == ':') id.remove_prefix(1);
    const size_t zoneinfo = id.find("zoneinfo/");
    if (zoneinfo != std::string_view::npos) id.remove_prefix(zoneinfo + 9);
    // TZ counts only when ICU knows the resulting id. Otherwise ICU's host detection decides, and
    // Etc/UTC is used when that gives no id.
    if (!id.empty() && IcuZone(id)) return std::string(id);
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    std::string hostId;
    if (host) {
        icu::UnicodeString name;
        host->getID(name).toUTF8String(hostId);
    }
    return hostId.empty() ? "Etc/UTC" : hostId;
}

// The process zone is looked up again only when TZ changes.
const icu::BasicTimeZone& ProcessZone() {
    // These are thread-local, so each thread keeps its own zone. The returned reference stays
    // valid until a later call on the same thread finds TZ changed.
    thread_local std::string cachedTz = "\x01";
    thread_local std::unique_ptr<icu::BasicTimeZone> cached;
    const char* tz = std::getenv("TZ");
    const std::string now = tz ? tz : "";
    if (!cached || now != cachedTz) {
        cached = IcuZone(ProcessZoneId());
        // A host id that IcuZone rejects falls back to Etc/UTC.
        if (!cached) cached = IcuZone("Etc/UTC");
        cachedTz = now;
    }
    return *cached;
}


// The day of the month in year that an annual rule as ICU writes it selects
// (BYMONTH, BYDAY with an optional ordinal, an optional BYMONTHDAY list), or
// 0.
int RuleDayInYear(std::string_view rule, int year) {
    // Returns the text after key up to the next ';' or the end, or empty when key is absent.
    // "BYMONTH=" cannot match inside "BYMONTHDAY=" because of its '='.
    auto value = [&](std::string_view key) {
        const size_t at = rule.find(key);
        if (at == std::string_view::npos) return std::string_view();
        std::string_view rest = rule.substr(at + key.size());
        return rest.substr(0, rest.find(';'));
    };
    const std::string_view month = value("BYMONTH="), weekday = value("BYDAY="),
                           monthDays = value("BYMONTHDAY=");
    if (month.empty()) return 0;
    const int monthNumber = std::atoi(std::string(month).c_str());
    if (monthNumber < 1 || monthNumber > 12) return 0;
    int ordinal = 0;
    int wantedWeekday = -1;
    // BYDAY ends in a two-letter weekday code, optionally preceded by a signed ordinal. "-1SU"
    // gives Sunday (0) and -1, "2MO" gives Monday and 2, and "SU" gives ordinal 0.
    if (weekday.size() >= 2) {
        static constexpr std::string_view kCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
        for (int d = 0; d < 7; ++d)
            if (weekday.substr(weekday.size() - 2) == kCodes[d]) wantedWeekday = d;
        ordinal = std::atoi(std::string(weekday.substr(0, weekday.size() - 2)).c_str());
    }
    // Wrapping the list in commas makes the search match whole numbers only: in ",15,16," the text
    // ",1," is not found.
    std::string dayList = ",";
    dayList.append(monthDays).append(",");
    int matches[31];
    int count = 0;
    for (int day = 1; day <= DaysInMonth(year, monthNumber); ++day) {
        const int weekday1601 = static_cast<int>((DaysFromCivil(year, monthNumber, day) + 1) % 7);
        // A day is kept only if it passes both filters: the weekday when one is given and the day
        // list when one is given. With neither, every day of the month matches.
        if (wantedWeekday >= 0 && weekday1601 != wantedWeekday) continue;
        const std::string dayText = std::to_string(day);
        if (!monthDays.empty() && dayList.find("," + dayText + ",") == std::string::npos) continue;
        matches[count++] = day;
    }
    if (count == 0) return 0;
    // Ordinal 2 picks the second match and -1 the last. With five Sundays in the month, "-1SU"
    // returns matches[4]; an ordinal past the count yields 0.
    if (ordinal > 0) return ordinal <= count ? matches[ordinal - 1] : 0;
    if (ordinal < 0) return -ordinal <= count ? matches[count + ordinal] : 0;
    // Without an ordinal the first match is taken. For example, BYMONTHDAY=8,9,10,11,12,13,14 with
    // BYDAY=SU gives the second Sunday.
    return matches[0];
}

// "+020000" as "+0200" when the seconds are zero.
std::string ShortOffset(std::string_view offset) {
    // Only a seven-character offset ending in "00" is shortened: "+053000" becomes "+0530", while
    // "+053015" stays as it is.
    if (offset.size() == 7 && offset.substr(5) == "00") return std::string(offset.substr(0, 5));
    return std::string(offset);
}

// Reshapes ICU's VTIMEZONE the way Windows calendars write theirs: the zone's
// Windows id as TZID, each rule starting in 1601 so that it covers every date,
// offsets without seconds, "\n" line ends, and no ICU-specific lines.
std::string WindowsStyleVTimeZone(const std::string& block, const std::string& id) {
    std::vector<std::string> lines;
    // Splits the block into lines, dropping a trailing '\r' and blank lines, so CRLF and LF input
    // read alike.
    for (size_t pos = 0; pos < block.size();) {
        size_t end = block.find('\n', pos);
        if (end == std::string::npos) end = block.size();
        std::string line = block.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        pos = end + 1;
    }
    std::string out;
    std::vector<std::string> component;
    for (const std::string& line : lines) {
        // X- extension lines and TZNAME lines are dropped everywhere, inside components too.
        if (line.rfind("X-", 0) == 0 || line.rfind("TZNAME:", 0) == 0) continue;
        if (line.rfind("TZID:", 0) == 0) {
            out += "TZID:" + id + "\n";
            continue;
        }
        // A DAYLIGHT or STANDARD component is buffered until its END line, because its DTSTART can
        // be rewritten only once its RRULE and TZOFFSETTO are known.
        if (line == "BEGIN:DAYLIGHT" || line == "BEGIN:STANDARD") {
            component = {line};
            continue;
        }
        // Lines outside a component, such as BEGIN:VTIMEZONE, pass through unchanged.
        if (component.empty()) {
            out += line + "\n";
            continue;
        }
        if (line.rfind("TZOFFSET", 0) == 0) {
            const size_t colon = line.find(':');
            component.push_back(line.substr(0, colon + 1) + ShortOffset(line.substr(colon + 1)));
        } else {
            component.push_back(line);
        }
        if (line.rfind("END:", 0) != 0) continue;
        std::string rule;
        std::string offsetTo;
        for (const std::string& property : component) {
            if (property.rfind("RRULE:", 0) == 0) rule = property;
            if (property.rfind("TZOFFSETTO:", 0) == 0) offsetTo = property.substr(11);
        }
        for (std::string& property : component) {
            // In DTSTART:YYYYMMDDTHHMMSS the month sits at offsets 12-13 and the time at 17-22.
            // With a rule, the month and time stay and the day becomes the rule's day in 1601.
            // Without a rule, the start becomes January 1, 1601 at midnight.
            if (property.rfind("DTSTART:", 0) == 0 && property.size() >= 23) {
                const int month = std::atoi(property.substr(12, 2).c_str());
                const int day = rule.empty() ? 1 : RuleDayInYear(rule, 1601);
                const std::string time = rule.empty() ? "000000" : property.substr(17, 6);
                char start[40];
                std::snprintf(start, sizeof start, "DTSTART:1601%02d%02dT%s",
                              rule.empty() ? 1 : month, day, time.c_str());
                // When RuleDayInYear gives 0, the original DTSTART is kept.
                if (day > 0) property = start;
            }
            // A lone rule without changes: its offset holds from the start.
            if (rule.empty() && property.rfind("TZOFFSETFROM:", 0) == 0)
                property = "TZOFFSETFROM:" + offsetTo;
            out += property + "\n";
        }
        // A component that never reaches an END line stays in the buffer and is never written.
        component.clear();
    }
    return out;
}

}  // namespace

// Lookup order is: the process zone for an empty name, then FileZone, then the compiled Windows
// table, then the name as an IANA id. Zones from FileZone carry no windowsId, and a null zone
// means nothing matched.
NamedZone ZoneByName(std::string_view name) {
    NamedZone result;
    if (name.empty()) {
        // The process zone is cloned, so the result stays valid after a TZ change replaces the
        // cached zone.
        result.zone.reset(ProcessZone().clone());
        std::string id;
        icu::UnicodeString icuId;
        result.zone->getID(icuId).toUTF8String(id);
        result.windowsId = WindowsIdOfIana(id);
        return result;
    }
    if ((result.zone = FileZone(name))) return result;
    if (const WindowsZone* row = FindWindowsZone(name)) {
        result.zone = IcuZone(row->iana);
        result.windowsId = row->id;
        return result;
    }
    result.zone = IcuZone(name);
    if (result.zone) result.windowsId = WindowsIdOfIana(name);
    return result;
}

// utcTicks is read as UTC (local is false). Both parts are whole minutes east, truncated toward
// zero, and an ICU failure gives zero offsets.
ZoneOffsets OffsetsAt(const icu::BasicTimeZone& zone, int64_t utcTicks) {
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(MillisOfTicks(utcTicks), false, raw, dst, status);
    if (U_FAILURE(status)) return {};
    return ZoneOffsets{raw / 60'000, dst / 60'000};
}

ZoneOffsets ProcessZoneOffsets(int64_t utcTicks) { return OffsetsAt(ProcessZone(), utcTicks); }

// Returns the savings of the daylight rule near the date, whether or not the date itself falls in
// daylight time, or 0 without such a rule. The caller owns the rules ICU allocates, hence the
// deletes.
int DaylightShift(const icu::BasicTimeZone& zone, int64_t utcTicks) {
    icu::InitialTimeZoneRule* initial = nullptr;
    icu::AnnualTimeZoneRule* standard = nullptr;
    icu::AnnualTimeZoneRule* daylight = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    zone.getSimpleRulesNear(MillisOfTicks(utcTicks), initial, standard, daylight, status);
    int shift = 0;
    if (U_SUCCESS(status) && daylight) shift = daylight->getDSTSavings() / 60'000;
    delete initial;
    delete standard;
    delete daylight;
    return shift;
}

int64_t LocalToUtc(const icu::BasicTimeZone& zone, int64_t localTicks) {
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // FORMER for both skipped and repeated local times applies the offset that was in force before
    // the change.
    zone.getOffsetFromLocal(MillisOfTicks(localTicks), UCAL_TZ_LOCAL_FORMER,
                            UCAL_TZ_LOCAL_FORMER, raw, dst, status);
    // The millisecond offset becomes whole seconds before conversion to ticks. At UTC-5, raw is
    // -18000000, so 18000 seconds of ticks are added.
    return localTicks - (static_cast<int64_t>(raw) + dst) / 1000 * kTicksPerSecond;
}

}  // namespace velcore_intl

using namespace velcore_intl;

// known is set only once the zone resolves. The return value says whether the date falls in
// daylight time, and daylightOffset receives the zone's daylight shift near the date either way.
int com_TZDateIsDST(const FILETIME* date, const char* zoneName, int* daylightOffset, int* known) {
    if (known) *known = 0;
    if (!date) return 0;
    const NamedZone named = ZoneByName(zoneName ? zoneName : "");
    if (!named.zone) return 0;
    const int64_t ticks = TicksOf(*date);
    if (known) *known = 1;
    if (daylightOffset) *daylightOffset = DaylightShift(*named.zone, ticks);
    return OffsetsAt(*named.zone, ticks).daylightMinutes != 0;
}

int com_GetTZInfo(const char* zoneName, int* bias, int* daylightBias, int* standardBias,
                  const FILETIME* when) {
    // All outputs start at zero, so a failure leaves them zero; standardBias is never set to
    // anything else.
    if (bias) *bias = 0;
    if (daylightBias) *daylightBias = 0;
    if (standardBias) *standardBias = 0;
    const NamedZone named = ZoneByName(zoneName ? zoneName : "");
    if (!named.zone) return 0;
    const int64_t ticks =
        when ? TicksOf(*when) : TicksOfMillis(static_cast<double>(std::time(nullptr)) * 1000.0);
    // Biases follow Windows' sign convention: a zone one hour east of UTC gives -60.
    if (bias) *bias = -OffsetsAt(*named.zone, ticks).standardMinutes;
    if (daylightBias) *daylightBias = -DaylightShift(*named.zone, ticks);
    return 1;
}

int com_GetVTimeZone(const char* zoneName, char* vTimeZone, size_t vTimeZoneCap, char* tzid,
                     size_t tzidCap) {
    return com_GetVTimeZoneAt(zoneName, nullptr, vTimeZone, vTimeZoneCap, tzid, tzidCap);
}

int com_GetVTimeZoneAt(const char* zoneName, const FILETIME* when, char* vTimeZone, size_t vTimeZoneCap,
                       char* tzid, size_t tzidCap) {
    CopyText(vTimeZone, vTimeZoneCap, "");
    CopyText(tzid, tzidCap, "");
    std::string own;
    // A file's block and name are copied whole or not at all: text that does not fit makes the
    // call fail rather than being cut.
    if (zoneName && FileZoneBlock(zoneName, own)) {
        // A file's own zone keeps all of its parts: its dates may fall under
        // any of them.
        if (own.size() >= vTimeZoneCap || std::strlen(zoneName) >= tzidCap) return 0;
        CopyText(vTimeZone, vTimeZoneCap, own);
        CopyText(tzid, tzidCap, zoneName);
        return 1;
    }
    const NamedZone named = ZoneByName(zoneName ? zoneName : "");
    if (!named.zone) return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::VTimeZone> vtz(
        icu::VTimeZone::createVTimeZoneFromBasicTimeZone(*named.zone, status));
    if (U_FAILURE(status) || !vtz) return 0;
    icu::UnicodeString text;
    // writeSimple writes only the rules in effect near the given instant, which is the current
    // time when when is null.
    vtz->writeSimple(when ? MillisOfTicks(TicksOf(*when)) : static_cast<double>(std::time(nullptr)) * 1000.0, text,
                     status);
    if (U_FAILURE(status)) return 0;
    std::string block;
    text.toUTF8String(block);

    std::string id = named.windowsId;
    if (id.empty()) {
        icu::UnicodeString icuId;
        named.zone->getID(icuId).toUTF8String(id);
    }
    const std::string out = WindowsStyleVTimeZone(block, id);
    // Output is all or nothing: if either text is too long, both buffers keep the empty text
    // written above.
    if (out.size() >= vTimeZoneCap || id.size() >= tzidCap) return 0;
    CopyText(vTimeZone, vTimeZoneCap, out);
    CopyText(tzid, tzidCap, id);
    return 1;
}

namespace velcore_intl {
namespace {

// ICU's VTIMEZONE of the zone's changes from Millis on, with Id as its TZID,
// "\n" line ends and no ICU-specific lines; empty when it cannot be written.
std::string HistoryVTimeZone(const icu::BasicTimeZone& zone, double millis, const std::string& id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::VTimeZone> vtz(icu::VTimeZone::createVTimeZoneFromBasicTimeZone(zone, status));
    if (U_FAILURE(status) || !vtz) return "";
    icu::UnicodeString text;
    // write, unlike writeSimple, records the zone's transitions from millis onward.
    vtz->write(millis, text, status);
    if (U_FAILURE(status)) return "";
    std::string block, out;
    text.toUTF8String(block);
    // Unlike WindowsStyleVTimeZone, this leaves offsets and DTSTART lines as ICU writes them; it
    // only filters lines and replaces TZID.
    for (size_t pos = 0; pos < block.size();) {
        size_t end = block.find('\n', pos);
        if (end == std::string::npos) end = block.size();
        std::string line = block.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.rfind("X-", 0) == 0 || line.rfind("LAST-MODIFIED", 0) == 0 ||
            line.rfind("TZURL", 0) == 0)
            continue;
        if (line.rfind("TZID", 0) == 0) line = "TZID:" + id;
        out += line + "\n";
    }
    return out;
}

}  // namespace
}  // namespace velcore_intl

int com_GetVTimeZoneSpan(const char* zoneName, const FILETIME* from, const FILETIME* until, char* vTimeZone,
                         size_t vTimeZoneCap, char* tzid, size_t tzidCap) {
    // Writes the simple block for the span's first date first; a failure there fails the whole
    // call.
    if (!com_GetVTimeZoneAt(zoneName, from, vTimeZone, vTimeZoneCap, tzid, tzidCap)) return 0;
    std::string own;
    // Without both dates, or for a file's own zone, the simple block stands.
    if (!from || !until || FileZoneBlock(zoneName, own)) return 1;
    const NamedZone named = ZoneByName(zoneName);
    if (!named.zone) return 1;
    // The rule of the first date serves when it places every date of the
    // span as the zone does.
    const double start = MillisOfTicks(TicksOf(*from)), end = MillisOfTicks(TicksOf(*until));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::VTimeZone> simple(
        icu::VTimeZone::createVTimeZone(icu::UnicodeString::fromUTF8(vTimeZone), status));
    if (U_SUCCESS(status) && simple && end > start) {
        const bool same = simple->hasEquivalentTransitions(*named.zone, start, end, false, status);
        if (U_SUCCESS(status) && same) return 1;
    }
    // Otherwise the zone's history from a year before the span on: each date
    // falls under the rule of its own year.
    constexpr double kYearMillis = 366.0 * 86400000.0;
    // tzid holds the id GetVTimeZoneAt chose, so the history keeps the same TZID.
    const std::string history = HistoryVTimeZone(*named.zone, start - kYearMillis, tzid);
    // The history replaces the simple block only when it was written and fits. Otherwise the
    // simple block stays, and 1 is returned either way.
    if (!history.empty() && history.size() < vTimeZoneCap) CopyText(vTimeZone, vTimeZoneCap, history);
    return 1;
}
