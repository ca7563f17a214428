// Address texts of Internet headers: splitting a list into addresses, an
// address into name and mailbox, and building a mailbox for a bare name.
#include "text_buffer.h"
#include "text_util.h"
#include "velcore_intl.h"

#include <cctype>
#include <string>
#include <string_view>

namespace velcore_intl {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && velcore::IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && velcore::IsBlank(text.back())) text.remove_suffix(1);
    return text;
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
        // chars holds one or two characters: a loop beats a library search.
        if (!angle)
            for (const char wanted : chars)
                if (c == wanted) return i;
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

int com_ExtractMIMEAddr(const char* text, char* name, size_t nameCap, char* address,
                        size_t addressCap) {
    CopyText(name, nameCap, "");
    CopyText(address, addressCap, "");
    if (!text) return 0;
    const std::string_view whole = Trim(text);
    std::string_view namePart;
    std::string_view addressPart;
    const size_t open = FindOutside(whole, "<");
    const size_t paren = open == std::string_view::npos ? FindOutside(whole, "(") : std::string_view::npos;
    if (open != std::string_view::npos) {
        const size_t close = whole.find('>', open);
        addressPart = whole.substr(open + 1, (close == std::string_view::npos ? whole.size() : close) - open - 1);
        namePart = whole.substr(0, open);
    } else if (paren != std::string_view::npos) {
        addressPart = whole.substr(0, paren);
        const size_t close = whole.rfind(')');
        const size_t end = close == std::string_view::npos || close < paren ? whole.size() : close;
        namePart = whole.substr(paren + 1, end - paren - 1);
    } else if (whole.find('@') == std::string_view::npos &&
               whole.find_first_of(" \t\"") != std::string_view::npos) {
        // A bare display name, as some systems write a recipient without mailbox.
        namePart = whole;
    } else {
        addressPart = whole;
    }
    namePart = Trim(namePart);
    addressPart = Trim(addressPart);
    CopyText(name, nameCap, Unquoted(namePart));
    CopyText(address, addressCap, addressPart);
    return !namePart.empty() || !addressPart.empty();
}

int com_Extract_Adr(const char** cursor, char* out, size_t outCap) {
    CopyText(out, outCap, "");
    if (!cursor || !*cursor) return 0;
    const std::string_view rest(*cursor);
    size_t end = FindOutside(rest, ",;");
    if (end == std::string_view::npos) end = rest.size();
    std::string_view address = rest.substr(0, end);
    // A group "Team: a@b, c@d;" lists its members: the group's name goes.
    const size_t colon = FindOutside(address, ":");
    if (colon != std::string_view::npos) address = address.substr(colon + 1);
    CopyText(out, outCap, Trim(address));
    *cursor += end < rest.size() ? end + 1 : end;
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

    const std::string_view pattern = format ? format : "";
    if (pattern.find('@') == std::string_view::npos) return 0;
    std::string built;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const std::string_view tail = pattern.substr(i);
        if (StartsWithNoCase(tail, "/fn")) built += Lowered(firstName);
        else if (StartsWithNoCase(tail, "/ln")) built += Lowered(lastName);
        else if (StartsWithNoCase(tail, "/fi")) built += Initial(firstName);
        else if (StartsWithNoCase(tail, "/li")) built += Initial(lastName);
        else {
            built += pattern[i];
            continue;
        }
        i += 2;
    }
    CopyText(address, addressCap, built);
    if (record) CopyText(record->Email, sizeof record->Email, built);
    return 1;
}
