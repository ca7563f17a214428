/*
 * Helpers the parser uses on property lines: finding where a value starts, reading parameters,
 * unescaping text, reading numbers and trimming. VcsValue, VcsParamText and VcsLineParam all use
 * ValueColon, so they agree on where a line's value begins.
 */
#include "vcs_text.h"

#include "reader_text.h"
#include "velcore.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <strings.h>
#include <vector>

bool VcsBegins(const char* Line, const char* Prefix) { return StartsNoCase(Line, Prefix); }

namespace {

// The ':' that begins a line's value.
const char* ValueColon(const char* Line) {
    bool Quoted = false;
    for (const char* P = Line; *P; ++P) {
        // Quotes toggle, so ':' in CN="a:b" is skipped; an unclosed quote falls back to the line's
        // first ':'.
        if (*P == '"') Quoted = !Quoted;
        else if (*P == ':' && !Quoted) return P;
    }
    return std::strchr(Line, ':');
}

}  // namespace

const char* VcsValue(const char* Line) {
    const char* Colon = ValueColon(Line);
    return Colon ? Colon + 1 : "";
}

std::string VcsParamText(const char* Line) {
    const char* Colon = ValueColon(Line);
    // Without a colon the whole line counts as name and parameters.
    return Colon ? std::string(Line, Colon) : std::string(Line);
}

std::string VcsLineParam(const char* Line, const char* Name, bool* Found) {
    if (Found) *Found = false;
    const std::string Params = VcsParamText(Line);
    const size_t NameLength = std::strlen(Name);
    // Each parameter after a ';' outside quotes: NAME=value or NAME="value".
    size_t At = Params.find(';');
    while (At != std::string::npos) {
        size_t End = At + 1;
        // A ';' inside quotes does not end the parameter: CN="a;b" is kept whole.
        for (bool Quoted = false; End < Params.size() && (Quoted || Params[End] != ';'); ++End)
            if (Params[End] == '"') Quoted = !Quoted;
        const std::string Param = Params.substr(At + 1, End - At - 1);
        At = End < Params.size() ? End : std::string::npos;
        // The name must be followed directly by '=': "CN" matches "cn=x" but not "CNAME=x".
        if (Param.size() <= NameLength || Param[NameLength] != '=' ||
            strncasecmp(Param.c_str(), Name, NameLength) != 0)
            continue;
        std::string Value = Param.substr(NameLength + 1);
        // Only a pair of enclosing quotes is removed.
        if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"') Value = Value.substr(1, Value.size() - 2);
        if (Found) *Found = true;
        return Value;
    }
    return "";
}

std::string VcsParam(const char* Line, const char* Name, const char* Stops, bool* Found) {
    // Name may match anywhere in the line, value included.
    const char* At = com_FindNoCase(Line, Name, 0);
    if (Found) *Found = At != nullptr;
    if (!At) return "";
    At += std::strlen(Name);
    return std::string(At, std::strcspn(At, Stops));
}

std::string VcsUnescapeText(const char* Value, size_t MaxBytes) {
    std::string Out;
    for (const char* P = Value; *P; ++P) {
        // A backslash at the end of the text is copied as it is.
        if (*P != '\\' || !P[1]) {
            Out += *P;
        } else if (P[1] == 'n' || P[1] == 'N') {
            Out += '\n';
            ++P;
        } else if (P[1] == 'r' || P[1] == 'R') {
            Out += '\r';
            ++P;
        } else {  // kept for com_DeSlash, so that "\\n" stays a backslash and an n
            // Both characters are copied so that com_DeSlash sees the escape whole.
            Out.append(P, 2);
            ++P;
        }
    }
    std::vector<char> Buffer(Out.begin(), Out.end());
    Buffer.push_back('\0');
    com_DeSlash(Buffer.data(), Buffer.size());
    Out = Buffer.data();
    // The byte limit applies after unescaping, to the final text.
    if (Out.size() > MaxBytes) Out.resize(Utf8Boundary(Out.data(), MaxBytes));
    return Out;
}

void VcsCopy(char* Field, size_t FieldCap, const std::string& Source, size_t MaxBytes) {
    CopyField(Field, FieldCap, Source.c_str(), MaxBytes);
}

int VcsNumber(const char* Text, bool* Ok) {
    const char* P = Text;
    const bool Negative = *P == '-';
    if (*P == '-' || *P == '+') ++P;
    long long Value = 0;
    const char* Digits = P;
    for (; std::isdigit(static_cast<unsigned char>(*P)); ++P) {
        Value = Value * 10 + (*P - '0');
        // Stops once the digits exceed INT_MAX: "99999999999" gives Ok false and 0.
        if (Value > INT_MAX) {
            if (Ok) *Ok = false;
            return 0;
        }
    }
    // A sign alone, or text without leading digits, gives Ok false and 0.
    if (Ok) *Ok = P != Digits;
    return static_cast<int>(Negative ? -Value : Value);
}

std::string VcsTrim(const std::string& Text) {
    const size_t First = Text.find_first_not_of(" \t\r\n");
    // An all-blank text gives "".
    if (First == std::string::npos) return "";
    const size_t Last = Text.find_last_not_of(" \t\r\n");
    return Text.substr(First, Last - First + 1);
}
