// Internet message dates (RFC 5322 and its obsolete forms). The reading is
// that of Python's email.utils: a missing day name, a two-digit year
// (69-99 is 19xx, the rest 20xx), day and month swapped, an RFC 850 date
// ("12-Jan-01"), a zone glued to the time, '.' between time fields, and the
// zone names UT, UTC, GMT, Z and the North American ones. A date without a
// known zone, or with -0000, is taken as UTC.
#include "filetime.h"
#include "text_buffer.h"
#include "velcore_intl.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velcore_intl {

namespace {

constexpr std::string_view kMonths[] = {
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec",
    "january", "february", "march", "april", "may", "june", "july", "august", "september",
    "october", "november", "december"};
constexpr std::string_view kDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

struct NamedZoneOffset {
    std::string_view Name;
    int Hhmm;
};
constexpr NamedZoneOffset kZoneNames[] = {
    {"UT", 0},     {"UTC", 0},    {"GMT", 0},    {"Z", 0},      {"AST", -400}, {"ADT", -300},
    {"EST", -500}, {"EDT", -400}, {"CST", -600}, {"CDT", -500}, {"MST", -700}, {"MDT", -600},
    {"PST", -800}, {"PDT", -700}};

std::vector<std::string> SplitBlanks(std::string_view Text) {
    std::vector<std::string> Words;
    size_t Pos = 0;
    while (true) {
        Pos = Text.find_first_not_of(" \t\r\n\f\v", Pos);
        if (Pos == std::string_view::npos) break;
        size_t End = Text.find_first_of(" \t\r\n\f\v", Pos);
        if (End == std::string_view::npos) End = Text.size();
        Words.emplace_back(Text.substr(Pos, End - Pos));
        Pos = End;
    }
    return Words;
}

std::vector<std::string> Split(std::string_view Text, char Separator) {
    std::vector<std::string> Parts;
    size_t Pos = 0;
    while (true) {
        const size_t End = Text.find(Separator, Pos);
        Parts.emplace_back(Text.substr(Pos, End == std::string_view::npos ? End : End - Pos));
        if (End == std::string_view::npos) break;
        Pos = End + 1;
    }
    return Parts;
}

std::optional<long> ToInt(std::string_view Text) {
    if (Text.empty()) return std::nullopt;
    bool Negative = false;
    if (Text.front() == '+' || Text.front() == '-') {
        Negative = Text.front() == '-';
        Text.remove_prefix(1);
    }
    if (Text.empty() || Text.size() > 9) return std::nullopt;
    long Value = 0;
    for (const char C : Text) {
        if (C < '0' || C > '9') return std::nullopt;
        Value = Value * 10 + (C - '0');
    }
    return Negative ? -Value : Value;
}

int MonthIndex(std::string_view Name) {
    for (size_t I = 0; I < std::size(kMonths); ++I)
        if (EqualsNoCase(kMonths[I], Name)) return static_cast<int>(I % 12) + 1;
    return 0;
}

bool IsDayName(std::string_view Word) {
    for (const std::string_view Day : kDays)
        if (EqualsNoCase(Day, Word)) return true;
    return false;
}

void DropTrailingComma(std::string& Word) {
    if (!Word.empty() && Word.back() == ',') Word.pop_back();
}

// The zone's offset from UTC in minutes; none for an unknown zone or -0000.
std::optional<int> ZoneMinutes(std::string_view Zone) {
    std::optional<long> Hhmm;
    for (const NamedZoneOffset& Named : kZoneNames)
        if (EqualsNoCase(Named.Name, Zone)) Hhmm = Named.Hhmm;
    if (!Hhmm) Hhmm = ToInt(Zone);
    if (!Hhmm || (*Hhmm == 0 && !Zone.empty() && Zone.front() == '-')) return std::nullopt;
    const long Magnitude = *Hhmm < 0 ? -*Hhmm : *Hhmm;
    const long Minutes = (Magnitude / 100) * 60 + Magnitude % 100;
    return static_cast<int>(*Hhmm < 0 ? -Minutes : Minutes);
}

std::optional<int64_t> ParseDate(std::string_view Text) {
    std::vector<std::string> Words = SplitBlanks(Text);
    if (Words.empty()) return std::nullopt;
    // The day name, with or without its comma; or a comma glued to the day.
    if ((!Words[0].empty() && Words[0].back() == ',') || IsDayName(Words[0])) {
        Words.erase(Words.begin());
    } else {
        const size_t Comma = Words[0].rfind(',');
        if (Comma != std::string::npos) Words[0].erase(0, Comma + 1);
    }
    if (Words.size() == 3) {
        std::vector<std::string> Parts = Split(Words[0], '-');
        if (Parts.size() == 3) {
            Parts.insert(Parts.end(), Words.begin() + 1, Words.end());
            Words = std::move(Parts);
        }
    }
    if (Words.size() == 4) {
        // A zone glued to the time: "12:00:00+0100".
        const std::string Last = Words[3];
        size_t Sign = Last.find('+');
        if (Sign == std::string::npos) Sign = Last.find('-');
        if (Sign != std::string::npos && Sign > 0) {
            Words[3] = Last.substr(0, Sign);
            Words.push_back(Last.substr(Sign));
        } else {
            Words.emplace_back();
        }
    }
    if (Words.size() < 5) return std::nullopt;
    std::string Day = Words[0], Month = Words[1], Year = Words[2], Time = Words[3], Zone = Words[4];
    if (Day.empty() || Month.empty() || Year.empty()) return std::nullopt;
    int MonthNumber = MonthIndex(Month);
    if (MonthNumber == 0) {
        std::swap(Day, Month);
        MonthNumber = MonthIndex(Month);
        if (MonthNumber == 0) return std::nullopt;
    }
    DropTrailingComma(Day);
    if (const size_t Colon = Year.find(':'); Colon != std::string::npos && Colon > 0)
        std::swap(Year, Time);
    if (!Year.empty() && Year.back() == ',') {
        Year.pop_back();
        if (Year.empty()) return std::nullopt;
    }
    if (Year.empty() || Year[0] < '0' || Year[0] > '9') std::swap(Year, Zone);
    if (!Time.empty() && Time.back() == ',') {
        Time.pop_back();
        if (Time.empty()) return std::nullopt;
    }
    std::vector<std::string> Fields = Split(Time, ':');
    if (Fields.size() == 1 && Time.find('.') != std::string::npos) Fields = Split(Time, '.');
    if (Fields.size() == 2) Fields.emplace_back("0");
    if (Fields.size() != 3) return std::nullopt;

    const auto YearValue = ToInt(Year), DayValue = ToInt(Day), Hour = ToInt(Fields[0]),
               Minute = ToInt(Fields[1]), Second = ToInt(Fields[2]);
    if (!YearValue || !DayValue || !Hour || !Minute || !Second) return std::nullopt;
    long FullYear = *YearValue;
    if (FullYear >= 0 && FullYear < 100) FullYear += FullYear > 68 ? 1900 : 2000;
    FILETIME Date;
    if (!com_Create_FileTime(MonthNumber, static_cast<int>(*DayValue), static_cast<int>(FullYear),
                             static_cast<int>(*Hour), static_cast<int>(*Minute),
                             static_cast<int>(*Second), &Date))
        return std::nullopt;
    return TicksOf(Date) - ZoneMinutes(Zone).value_or(0) * kTicksPerMinute;
}

}  // namespace

}  // namespace velcore_intl

using namespace velcore_intl;

int com_Parse_Mime_Date(const char* Text, mdat* Record) {
    if (!Text || !Record) return 0;
    const std::optional<int64_t> Ticks = ParseDate(Text);
    if (!Ticks) return 0;
    Record->MsgDate = FileTimeOf(*Ticks);
    return 1;
}
