#include "notes_contact_names.h"

#include "rich_text_html.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

namespace {

constexpr size_t kContactShortNameCap = 1023;

}  // namespace

std::string ShortenNotesName(const std::string& Text) {
    std::string out;
    for (size_t i = 3; i < Text.size() && out.size() < kContactShortNameCap; ++i) {
        out += Text[i];
        if (Text[i] != '/') continue;
        if (strncasecmp(Text.c_str() + i + 1, "OU=", 3) == 0) i += 3;
        else if (strncasecmp(Text.c_str() + i + 1, "O=", 2) == 0) i += 2;
    }
    return out;
}

std::string PickDisplayPart(const std::string& Text) {
    const size_t semi = Text.find(';');
    if (semi != std::string::npos) {
        if (semi + 2 > Text.size()) return "";
        const std::string rest = Text.substr(semi + 2);
        return rest.substr(0, rest.find(';'));
    }
    size_t end = 0;
    while (end < Text.size()) {
        const unsigned char c = static_cast<unsigned char>(Text[end]);
        // Letters beyond ASCII are letters too, whatever bytes follow their
        // group byte; apostrophes and hyphens belong to names
        // ("O'Brien", "Müller-Lüdenscheidt"), and so does the comma of a
        // name filed family name first ("Doe, John").
        if (c != ' ' && c != '.' && c != '\'' && c != '-' && c != ',' && !std::isalnum(c) && c < 0x80 &&
            !IsLmbcsGroupByte(c))
            break;
        end += LmbcsCharacterLength(c);
    }
    end = std::min(end, Text.size());
    return Text.substr(0, end);
}

std::string StripQuotes(const std::string& Text) {
    if (Text.empty() || Text[0] != '"') return Text;
    const std::string rest = Text.substr(1);
    return rest.substr(0, rest.find('"'));
}

void AddMasterCategories(std::string& List, const std::string& Text, size_t Cap) {
    size_t from = 0;
    while (from < Text.size()) {
        size_t end = Text.find(';', from);
        if (end == std::string::npos) end = Text.size();
        std::string piece = Text.substr(from, end - from);
        piece.erase(0, piece.find_first_not_of(' '));
        from = end + 1;
        if (piece.empty() || List.find(piece) != std::string::npos) continue;
        if (List.size() + piece.size() + 1 > Cap) break;
        List += piece + ";";
    }
}
