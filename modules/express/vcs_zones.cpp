/*
 * Maps the zone names found in calendar files to a standard offset in minutes and, where the name
 * table gives one, a Windows zone. VcsLookupZone runs three checks in turn: the compiled name
 * table, a parser for "GMT" offsets, and the "/ORACLE/OCAL/" form. A later check that succeeds
 * replaces the answer of an earlier one. VcsZoneIdFromDisplayName and VcsZoneAlias work on their
 * own, rewriting a display text or one fixed spelling into a Windows zone id.
 */
#include "vcs_zones.h"

#include "vcs_text.h"
#include "velcore.h"

#include <cstring>
#include <strings.h>

namespace {

// One row of the name table: how Match compares Name with a zone name, the standard offset in
// minutes, and the Windows id that WindowsZoneById resolves.
struct VcsZoneName {
    const char* Match;
    const char* Name;
    int Minutes;
    const char* WindowsId;
};

#include "calendar_zone_names.inc"
#include "express_windows_zones.inc"

// The search ignores case, and the first row with that id is returned; null when no row has it.
const VcsWindowsZone* WindowsZoneById(const char* Id) {
    for (const VcsWindowsZone& Zone : kExpressWindowsZones)
        if (strcasecmp(Zone.Id, Id) == 0) return &Zone;
    return nullptr;
}

// Match is "exact", "prefix", or "prefix-plain" (a prefix for names without a '/'); any other word
// means Name contains Row.Name, ignoring case.
bool Matches(const VcsZoneName& Row, const std::string& Name) {
    const char* Match = Row.Match;
    if (!std::strcmp(Match, "exact")) return strcasecmp(Name.c_str(), Row.Name) == 0;
    if (!std::strcmp(Match, "prefix")) return VcsBegins(Name.c_str(), Row.Name);
    if (!std::strcmp(Match, "prefix-plain"))
        return Name.find('/') == std::string::npos && VcsBegins(Name.c_str(), Row.Name);
    return com_FindNoCase(Name.c_str(), Row.Name, 0) != nullptr;  // "contains"
}

// "GMT-0330", "GMT+01.00", "(GMT+05:30) ...", "GMT": an offset after "GMT".
bool GmtOffset(std::string Name, int& Minutes) {
    if (!Name.empty() && Name.front() == '(') Name.erase(0, 1);
    if (!VcsBegins(Name.c_str(), "GMT")) return false;
    // Only the text after "GMT", up to its first blank or ')', is parsed. An empty rest, as in
    // plain "GMT", means offset zero.
    std::string Text = VcsTrim(Name.substr(3));
    Text = Text.substr(0, Text.find(' '));
    Text = Text.substr(0, Text.find(')'));
    if (Text.empty()) {
        Minutes = 0;
        return true;
    }
    const char Sign = Text[0] == '-' || Text[0] == '+' ? Text[0] : '+';
    if (Text[0] == '-' || Text[0] == '+') Text.erase(0, 1);
    std::string Hours = Text, Rest;
    // With '.' or ':' the hours come before it. Without them the last two digits are minutes, and
    // a text under four characters gets "00" added first: "0330" gives 3 h 30 min, while "1"
    // becomes "100" and gives 1 h.
    const size_t Dot = Text.find_first_of(".:");
    if (Dot != std::string::npos) {
        Hours = Text.substr(0, Dot);
        Rest = Text.substr(Dot + 1);
    } else {
        if (Text.size() < 4) Text += "00";
        Hours = Text.substr(0, Text.size() - 2);
        Rest = Text.substr(Text.size() - 2);
    }
    bool HoursOk = false, MinutesOk = false;
    const int H = VcsNumber(Hours.c_str(), &HoursOk);
    const int M = VcsNumber(Rest.c_str(), &MinutesOk);
    // Hours above 14 or minutes outside 0..59 reject the name; minutes that VcsNumber cannot read
    // count as zero. "+05:30" gives 330 and "-0330" gives -210.
    if (!HoursOk || H > 14 || M < 0 || M > 59) return false;
    Minutes = (H * 60 + (MinutesOk ? M : 0)) * (Sign == '-' ? -1 : 1);
    return true;
}

}  // namespace

// Every table row is tried and the last match wins. An offset parsed from a GMT form then replaces
// it, with no Windows zone. A "/ORACLE/OCAL/" name whose number from character 16 on lies in
// -14..14 replaces that in turn, with the sign flipped: 5 gives -300.
std::optional<VcsZoneAnswer> VcsLookupZone(const std::string& Name) {
    std::optional<VcsZoneAnswer> Answer;
    if (Name.empty()) return Answer;
    for (const VcsZoneName& Row : kCalendarZoneNames) {
        if (!Matches(Row, Name)) continue;
        Answer = VcsZoneAnswer{Row.Minutes, WindowsZoneById(Row.WindowsId)};
    }
    int Minutes = 0;
    if (GmtOffset(Name, Minutes)) Answer = VcsZoneAnswer{Minutes, nullptr};
    if (VcsBegins(Name.c_str(), "/ORACLE/OCAL/") && Name.size() > 16) {
        bool Ok = false;
        const int Hours = VcsNumber(Name.c_str() + 16, &Ok);
        if (Ok && Hours >= -14 && Hours <= 14) Answer = VcsZoneAnswer{-Hours * 60, nullptr};
    }
    return Answer;
}

bool VcsZoneIdFromDisplayName(std::string& Name) {
    std::string Text = Name;
    // "(GMT" is rewritten to "(UTC" so that both spellings compare against the display texts.
    if (VcsBegins(Text.c_str(), "(GMT")) Text = "(UTC" + Text.substr(4);
    for (const VcsWindowsZone& Zone : kExpressWindowsZones) {
        // Places is the display text after its first blank, and a name beginning with it also
        // matches: "Eastern Time (US & Canada)" finds "(UTC-05:00) Eastern Time (US & Canada)".
        // The first such row in table order wins.
        const char* Places = std::strchr(Zone.Display, ' ');
        if (strcasecmp(Zone.Display, Text.c_str()) == 0 ||
            (Places && Places[1] && VcsBegins(Text.c_str(), Places + 1))) {
            Name = Zone.Id;
            return true;
        }
    }
    return false;
}

std::string VcsZoneAlias(const std::string& Name) {
    return strcasecmp(Name.c_str(), "GMT +0100") == 0 ? "W. Europe Standard Time" : Name;
}
