// Address texts of Internet headers: splitting a list into addresses, an
// address into name and mailbox, and building a mailbox for a bare name.
#include "text_buffer.h"
#include "velcore_intl.h"

#include <cctype>
#include <string>
#include <string_view>

namespace velcore_intl {

namespace {

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The position of the first C outside quotes, angle brackets and comments
// at or after from, or npos.
size_t FindOutside(std::string_view text, std::string_view chars, size_t from = 0) {
    bool quoted = false;
    int comment = 0;
    bool angle = false;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
            continue;
        }
        if (comment > 0) {
            if (c == '\\') ++i;
            else if (c == '(') ++comment;
            else if (c == ')') --comment;
            continue;
        }
        if (chars.find(c) != std::string_view::npos && !angle) return i;
        if (c == '"') quoted = true;
        else if (c == '(') comment = 1;
        else if (c == '<') angle = true;
        else if (c == '>') angle = false;
    }
    return std::string_view::npos;
}

// A quoted display name without its quotes and escapes.
std::string Unquoted(std::string_view name) {
    if (name.size() < 2 || name.front() != '"' || name.back() != '"') return std::string(name);
    std::string out;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
        if (name[i] == '\\' && i + 2 < name.size()) ++i;
        out += name[i];
    }
    return out;
}

std::string Lowered(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '"' && c != '\'')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Initial(std::string_view name) {
    return name.empty() ? std::string() : Lowered(name.substr(0, 1));
}

}  // namespace

}  // namespace velcore_intl

using namespace velcore_intl;

int com_ExtractMIMEAddr(const char* text, char* name, size_t NameCap, char* address,
                        size_t addressCap) {
    CopyText(name, NameCap, "");
    CopyText(address, addressCap, "");
    if (!text) return 0;
    const std::string_view whole = Trim(text);
    std::string_view NamePart;
    std::string_view AddressPart;
    const size_t Open = FindOutside(whole, "<");
    const size_t Paren = FindOutside(whole, "(");
    if (Open != std::string_view::npos) {
        const size_t Close = whole.find('>', Open);
        AddressPart = whole.substr(Open + 1, (Close == std::string_view::npos ? whole.size() : Close) - Open - 1);
        NamePart = whole.substr(0, Open);
    } else if (Paren != std::string_view::npos) {
        AddressPart = whole.substr(0, Paren);
        const size_t Close = whole.rfind(')');
        const size_t end = Close == std::string_view::npos || Close < Paren ? whole.size() : Close;
        NamePart = whole.substr(Paren + 1, end - Paren - 1);
    } else if (whole.find('@') == std::string_view::npos &&
               whole.find_first_of(" \t\"") != std::string_view::npos) {
        // A bare display name, as some systems write a recipient without mailbox.
        NamePart = whole;
    } else {
        AddressPart = whole;
    }
    NamePart = Trim(NamePart);
    AddressPart = Trim(AddressPart);
    CopyText(name, NameCap, Unquoted(NamePart));
    CopyText(address, addressCap, AddressPart);
    return !NamePart.empty() || !AddressPart.empty();
}

int com_Extract_Adr(const char** cursor, char* out, size_t outCap) {
    CopyText(out, outCap, "");
    if (!cursor || !*cursor) return 0;
    const std::string_view Rest(*cursor);
    size_t end = FindOutside(Rest, ",;");
    if (end == std::string_view::npos) end = Rest.size();
    std::string_view address = Rest.substr(0, end);
    // A group "Team: a@b, c@d;" lists its members: the group's name goes.
    const size_t colon = FindOutside(address, ":");
    if (colon != std::string_view::npos) address = address.substr(colon + 1);
    CopyText(out, outCap, Trim(address));
    *cursor += end < Rest.size() ? end + 1 : end;
    return Trim(std::string_view(*cursor)).find_first_not_of(",;") != std::string_view::npos;
}

int com_NameConvert(const char* name, const char* format, char* first, size_t firstCap,
                    char* last, size_t lastCap, char* address, size_t addressCap,
                    mdat* record) {
    CopyText(first, firstCap, "");
    CopyText(last, lastCap, "");
    CopyText(address, addressCap, "");
    if (!name) return 0;
    std::string_view whole = Trim(name);
    if (whole.size() >= 2 && whole.front() == '"' && whole.back() == '"')
        whole = Trim(whole.substr(1, whole.size() - 2));

    std::string_view firstName;
    std::string_view lastName;
    const size_t comma = whole.find(',');
    const size_t blank = whole.find_last_of(" \t");
    if (comma != std::string_view::npos) {
        lastName = Trim(whole.substr(0, comma));
        firstName = Trim(whole.substr(comma + 1));
    } else if (blank != std::string_view::npos) {
        firstName = Trim(whole.substr(0, blank));
        lastName = Trim(whole.substr(blank + 1));
    } else {
        lastName = whole;
    }
    CopyText(first, firstCap, firstName);
    CopyText(last, lastCap, lastName);

    const std::string_view Pattern = format ? format : "";
    if (Pattern.find('@') == std::string_view::npos) return 0;
    std::string built;
    for (size_t i = 0; i < Pattern.size(); ++i) {
        const std::string_view tail = Pattern.substr(i);
        if (StartsWithNoCase(tail, "/fn")) built += Lowered(firstName);
        else if (StartsWithNoCase(tail, "/ln")) built += Lowered(lastName);
        else if (StartsWithNoCase(tail, "/fi")) built += Initial(firstName);
        else if (StartsWithNoCase(tail, "/li")) built += Initial(lastName);
        else {
            built += Pattern[i];
            continue;
        }
        i += 2;
    }
    CopyText(address, addressCap, built);
    if (record) CopyText(record->Email, sizeof record->Email, built);
    return 1;
}
