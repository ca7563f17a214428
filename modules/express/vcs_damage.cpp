/*
 * Checks whether parts of a calendar line are well formed enough to read: the line's shape, a date
 * value, the parameter text and a recurrence rule, each test returning true when readable.
 */
#include "vcs_damage.h"

#include "vcs_text.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <strings.h>

namespace {

bool NameCharacter(char C) {
    return std::isalnum(static_cast<unsigned char>(C)) || C == '-' || C == '_' || C == '.';
}

bool Digits(const char* Text, size_t Count) {
    for (size_t I = 0; I < Count; ++I)
        if (!std::isdigit(static_cast<unsigned char>(Text[I]))) return false;
    return true;
}

// The parts of an iCalendar rule (RFC 5545 3.3.10).
constexpr const char* kRuleParts[] = {"FREQ",     "UNTIL",     "COUNT",    "INTERVAL",   "BYSECOND",
                                      "BYMINUTE", "BYHOUR",    "BYDAY",    "BYMONTHDAY", "BYYEARDAY",
                                      "BYWEEKNO", "BYMONTH",   "BYSETPOS", "WKST"};

// The characters of a rule part's value: numbers and lists of them, day
// codes with their ordinals, an UNTIL date.
bool RuleValue(const std::string& Value) {
    if (Value.empty()) return false;
    for (const char C : Value)
        if (!std::isalnum(static_cast<unsigned char>(C)) && C != ',' && C != '+' && C != '-') return false;
    return true;
}

}  // namespace

// An empty line passes; otherwise a name of letters, digits, '-', '_' or '.' must be followed by
// ':' or ';' with a ':' at or after it, so ";X:1" and "DTSTART" fail.
bool VcsLineReadable(const char* Line) {
    if (!*Line) return true;
    const char* P = Line;
    while (NameCharacter(*P)) ++P;
    return P != Line && (*P == ':' || *P == ';') && std::strchr(P, ':') != nullptr;
}

bool VcsDateReadable(const char* Text) {
    const char* Value = nullptr;
    // The value starts after the last ':' followed by a digit, so colons inside earlier parameters
    // are passed over.
    for (const char* P = std::strchr(Text, ':'); P; P = std::strchr(P + 1, ':'))
        if (std::isdigit(static_cast<unsigned char>(P[1]))) Value = P + 1;
    if (!Value) return false;
    const size_t Length = std::strcspn(Value, ";");
    if (Length < 8 || !Digits(Value, 8)) return false;
    if (Length == 8) return true;
    if (Value[8] != 'T' && Value[8] != 't') return false;
    // Length is at least 9 here, as Value[8] is 'T'. Eight digits, 'T', four digits and 'Z' give
    // Time 4 and pass; "T12" gives 2 and fails.
    size_t Time = Length - 9;
    if (Time > 0 && (Value[Length - 1] == 'Z' || Value[Length - 1] == 'z')) --Time;
    // Writers that miscount the time's digits are read as far as they go.
    return Time >= 4 && Digits(Value + 9, Time);
}

bool VcsParamsPrintable(const char* Line) {
    const std::string Params = VcsParamText(Line);
    for (const char* P = Params.c_str(); *P; ++P)
        if (static_cast<unsigned char>(*P) < 0x20 || static_cast<unsigned char>(*P) > 0x7e) return false;
    return true;
}

bool VcsRuleReadable(const char* Value) {
    if (!*Value) return false;
    // A value without "FREQ=" needs only printable ASCII, so "COUNT=5" alone passes this way.
    if (!strcasestr(Value, "FREQ=")) {
        for (const char* P = Value; *P; ++P)
            if (static_cast<unsigned char>(*P) < 0x20 || static_cast<unsigned char>(*P) > 0x7e) return false;
        return true;
    }
    unsigned Seen = 0;
    const std::string Rule = Value;
    // An empty part between two ';' has no '=' and fails, while a trailing ';' ends the loop.
    for (size_t At = 0; At <= Rule.size();) {
        size_t End = Rule.find(';', At);
        if (End == std::string::npos) End = Rule.size();
        const std::string Part = Rule.substr(At, End - At);
        At = End + 1;
        // A rule that ends in ';' has an empty last part.
        if (Part.empty() && End == Rule.size()) break;
        const size_t Equals = Part.find('=');
        if (Equals == std::string::npos || !RuleValue(Part.substr(Equals + 1))) return false;
        const std::string Name = Part.substr(0, Equals);
        bool Known = false;
        for (unsigned I = 0; I < std::size(kRuleParts); ++I) {
            if (strcasecmp(Name.c_str(), kRuleParts[I]) != 0) continue;
            // A bit per known name rejects one given twice, as in "FREQ=DAILY;FREQ=WEEKLY".
            if (Seen & (1u << I)) return false;
            Seen |= 1u << I;
            Known = true;
        }
        // X- names are a writer's own.
        if (!Known && strncasecmp(Name.c_str(), "X-", 2) != 0) return false;
    }
    // Bit 0 is FREQ, so a parsed rule must name it.
    return (Seen & 1u) != 0;
}
