#include "vcs_timezone.h"

#include "vcs_damage.h"
#include "vcs_text.h"
#include "vcs_zones.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <utility>

namespace {

// A VTIMEZONE block longer than this is not a zone anybody wrote.
constexpr size_t kMaxBlockText = 64 * 1024;

// "-0330" as -210 minutes; false for anything else.
bool OffsetMinutes(const char* Text, int& Minutes) {
    if ((Text[0] != '+' && Text[0] != '-') || std::strlen(Text) < 5) return false;
    for (int I = 1; I <= 4; ++I)
        if (!std::isdigit(static_cast<unsigned char>(Text[I]))) return false;
    const int Value = ((Text[1] - '0') * 10 + (Text[2] - '0')) * 60 + (Text[3] - '0') * 10 + (Text[4] - '0');
    Minutes = Text[0] == '-' ? -Value : Value;
    return true;
}

// The wall-clock start of a STANDARD or DAYLIGHT part, as written.
FILETIME WallDate(const char* Value) {
    const std::string Text = std::string(":") + Value + "Z";
    FILETIME Date{};
    VcsDecodeDate(Text.c_str(), VcsSettings{}, VcsZoneState{}, Date);
    return Date;
}

// The name velcore's zone services may know the zone by: the Windows id of a
// name the zone table or the display texts know, else the TZID itself; a
// TZID known nowhere is tried through its abbreviation when that stands for
// a zone of the same standard offset ("US-Eastern" with TZNAME EST).
std::string RuleName(std::string Tzid, const std::string& Abbreviation, const VcsZone& Zone) {
    if (const auto Answer = VcsLookupZone(Tzid)) return Answer->Windows ? Answer->Windows->Id : Tzid;
    if (VcsZoneIdFromDisplayName(Tzid)) return Tzid;
    FILETIME Now{};
    com_Create_FileTime(1, 1, 2024, 12, 0, 0, &Now);
    if (com_GetTZInfo(Tzid.c_str(), nullptr, nullptr, nullptr, &Now)) return Tzid;
    const auto ByAbbreviation = VcsLookupZone(Abbreviation);
    if (ByAbbreviation && ByAbbreviation->Windows &&
        ByAbbreviation->OffsetMinutes == Zone.StandardMinutes)
        return ByAbbreviation->Windows->Id;
    return Tzid;
}

// The yearly change a STANDARD or DAYLIGHT part describes: its DTSTART's
// time of day, and the month and n-th weekday of its RRULE (BYMONTH,
// BYDAY=2SU or -1SU, or BYDAY=SU with BYMONTHDAY=8,...,14); without a rule,
// the month and weekday of the DTSTART itself.
ZoneChange ChangeOf(const FILETIME& Start, const std::string& Rule) {
    const VcsLocalTime At = VcsCivilOf(Start, 0);
    ZoneChange Change{0, At.Month, At.Weekday, (At.Day - 1) / 7 + 1, At.Hour, At.Minute};
    if (Rule.empty()) return Change;
    bool Found = false, Ok = false;
    const std::string Month = VcsParam(Rule.c_str(), "BYMONTH=", ";", &Found);
    if (Found) {
        const int Value = VcsNumber(Month.c_str(), &Ok);
        if (Ok && Value >= 1 && Value <= 12) Change.month = Value;
    }
    const std::string Day = VcsParam(Rule.c_str(), "BYDAY=", ";", &Found);
    if (Found && Day.size() >= 2) {
        static const char* const kDays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
        const std::string Code = Day.substr(Day.size() - 2);
        for (int D = 0; D < 7; ++D)
            if (strcasecmp(Code.c_str(), kDays[D]) == 0) Change.dayOfWeek = D;
        const int Nth = VcsNumber(Day.substr(0, Day.size() - 2).c_str(), &Ok);
        if (Ok && Nth != 0) Change.week = Nth < 0 || Nth > 4 ? 5 : Nth;
    }
    const std::string MonthDay = VcsParam(Rule.c_str(), "BYMONTHDAY=", ";", &Found);
    if (Found) {
        const int First = VcsNumber(MonthDay.c_str(), &Ok);
        if (Ok) Change.week = First < 0 || First > 24 ? 5 : (First - 1) / 7 + 1;
    }
    return Change;
}

// A line of the block as a writer wrote it: a property name, and a part's
// begin or end naming a part there is.
bool ZoneLineReadable(const char* Line, const VcsLineReader& Reader) {
    if (!VcsLineReadable(Line) || Reader.LostText()) return false;
    if (!VcsBegins(Line, "BEGIN:") && !VcsBegins(Line, "END:")) return true;
    const char* Part = VcsValue(Line);
    return strcasecmp(Part, "STANDARD") == 0 || strcasecmp(Part, "DAYLIGHT") == 0;
}

// The block with its STANDARD and DAYLIGHT parts named the other way round.
std::string SwappedParts(const std::string& Block) {
    std::string Out;
    for (size_t At = 0; At < Block.size();) {
        size_t End = Block.find('\n', At);
        if (End == std::string::npos) End = Block.size();
        std::string Line = Block.substr(At, End - At);
        At = End + 1;
        for (const char* Edge : {"BEGIN:", "END:"}) {
            if (strcasecmp(Line.c_str(), (std::string(Edge) + "STANDARD").c_str()) == 0) Line = std::string(Edge) + "DAYLIGHT";
            else if (strcasecmp(Line.c_str(), (std::string(Edge) + "DAYLIGHT").c_str()) == 0) Line = std::string(Edge) + "STANDARD";
        }
        Out += Line + "\n";
    }
    return Out;
}

}  // namespace

std::string VcsReadTimeZone(VcsLineReader& Reader, VcsZoneState& Zones, std::string* Damage) {
    VcsZone Zone;
    std::string Tzid, Abbreviation, StandardRule, DaylightRule;
    std::string Block = "BEGIN:VTIMEZONE\n";
    bool InStandard = false;
    std::string Damaged = "a VTIMEZONE block without its END line";
    while (Reader.Next(false) == 0) {
        const char* Line = Reader.Line();
        if (VcsBegins(Line, "BEGIN:VEVENT") || VcsBegins(Line, "BEGIN:VTODO") ||
            VcsBegins(Line, "BEGIN:VTIMEZONE") || VcsBegins(Line, "END:VCALENDAR")) {
            Reader.Unread();
            break;
        }
        if (Block.size() < kMaxBlockText) Block.append(Line).push_back('\n');
        if (VcsBegins(Line, "END:VTIMEZONE")) {
            if (Damaged.rfind("a VTIMEZONE block without", 0) == 0) Damaged.clear();
            break;
        }
        if (Damaged.rfind("a VTIMEZONE block without", 0) == 0 && !ZoneLineReadable(Line, Reader))
            Damaged = "a VTIMEZONE block with a line that cannot be read, line " +
                      std::to_string(Reader.LineNumber()) + " (" + std::string(Line).substr(0, 40) + ")";
        if (VcsBegins(Line, "TZID:") && std::strlen(VcsValue(Line)) >= 3) {
            Tzid = VcsZoneAlias(VcsValue(Line));
        } else if (VcsBegins(Line, "TZNAME:") && Abbreviation.empty()) {
            Abbreviation = VcsZoneAlias(VcsValue(Line));
        } else if (VcsBegins(Line, "BEGIN:STANDARD")) {
            InStandard = true;
        } else if (VcsBegins(Line, "END:STANDARD")) {
            InStandard = false;
        } else if (VcsBegins(Line, "DTSTART")) {
            (InStandard ? Zone.StandardStart : Zone.DaylightStart) = WallDate(VcsValue(Line));
            if (!InStandard) Zone.HasDaylight = true;
        } else if (VcsBegins(Line, "RRULE:")) {
            (InStandard ? StandardRule : DaylightRule) = VcsValue(Line);
        } else if (VcsBegins(Line, "TZOFFSETTO:")) {
            int Minutes = 0;
            if (OffsetMinutes(VcsValue(Line), Minutes))
                (InStandard ? Zone.StandardMinutes : Zone.DaylightMinutes) = Minutes;
        }
    }
    if (Tzid.empty() || Tzid == "TZID") Tzid = Abbreviation;
    if (!Zone.HasDaylight) Zone.DaylightMinutes = Zone.StandardMinutes;
    // The offsets decide which part is daylight time, whatever the labels: a
    // block written the tzdata way (Dublin: IST +0100 as STANDARD, GMT +0000
    // as DAYLIGHT, a negative saving) is read as the zone it is.
    if (Zone.HasDaylight && Zone.DaylightMinutes < Zone.StandardMinutes) {
        std::swap(Zone.StandardMinutes, Zone.DaylightMinutes);
        std::swap(Zone.StandardStart, Zone.DaylightStart);
        std::swap(StandardRule, DaylightRule);
        Block = SwappedParts(Block);
    }
    Zone.Rules.bias = -Zone.StandardMinutes;
    // Outlook starts both parts in 1601, a date the record's fields take as none.
    if (Zone.HasDaylight) {
        Zone.Rules.daylightBias = Zone.StandardMinutes - Zone.DaylightMinutes;
        Zone.Rules.standard = ChangeOf(Zone.StandardStart, StandardRule);
        Zone.Rules.daylight = ChangeOf(Zone.DaylightStart, DaylightRule);
    }
    Zone.Name = RuleName(Tzid, Abbreviation, Zone);
    Zone.KnownName = Zone.Name;
    // A block whose changes are not those of the zone its name stands for
    // (historic rules, a zone of its own) places times by its own rules, in
    // every reader and writer of the entries that name it.
    char Own[sizeof(mdat::TimeZoneName)];
    // A damaged block is no zone to define: it keeps what its name stands for.
    if (!Tzid.empty() && Damaged.empty() && com_DefineFileZone(Block.c_str(), Zone.Name.c_str(), Own, sizeof Own)) {
        Zone.Name = Own;
        Zone.OwnRules = true;
    }
    if (!Tzid.empty() && (Zones.ByTzid.size() < VcsZoneState::kMaxZones || Zones.ByTzid.count(Tzid)))
        Zones.ByTzid[Tzid] = Zone;
    if (Damage) *Damage = Damaged;
    return Tzid;
}

void VcsSetRecordZone(mdat& Record, const VcsZone& Zone) {
    VcsCopy(Record.TimeZoneName, sizeof Record.TimeZoneName, Zone.Name, sizeof Record.TimeZoneName - 1);
    Record.TZBias = -Zone.StandardMinutes;
    Record.TZStdBias = 0;
    Record.TZDstBias = Zone.StandardMinutes - Zone.DaylightMinutes;
    Record.TZStdDate = Zone.StandardStart;
    Record.TZDstDate = Zone.DaylightStart;
}
