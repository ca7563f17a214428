/*
 * Writes and reads the list file's lines. FormatListLine escapes each text and ends every field
 * with ';'. Fields splits a line on unescaped ';' and undoes the escapes, so a name or address
 * holding ';', a backslash or a line end comes back whole.
 */
#include "gw_list_file.h"

#include <cstdlib>

namespace {

void AppendEscaped(std::string* Out, std::string_view Text) {
    for (const char c : Text) {
        switch (c) {
            case '\\': *Out += "\\\\"; break;
            case ';': *Out += "\\;"; break;
            case '\r': *Out += "\\r"; break;
            case '\n': *Out += "\\n"; break;
            default: *Out += c;
        }
    }
}

// The texts of a line, each ended by an unescaped ';'; what follows the
// last ';' is left out.
std::vector<std::string> Fields(std::string_view Line) {
    std::vector<std::string> fields;
    std::string text;
    for (size_t i = 0; i < Line.size(); ++i) {
        const char c = Line[i];
        if (c == ';') {
            fields.push_back(std::move(text));
            text.clear();
        } else if (c == '\\' && i + 1 < Line.size()) {
            const char next = Line[++i];
            text += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
        } else {
            text += c;
        }
    }
    // Text after the last ';' is dropped, so a line cut short loses only its unfinished field.
    return fields;
}

}  // namespace

std::string FormatListLine(const GwListLine& List) {
    std::string line;
    AppendEscaped(&line, List.name);
    line += ';';
    line += std::to_string(List.count);
    line += ';';
    for (const auto& [name, address] : List.members) {
        AppendEscaped(&line, name);
        line += ';';
        AppendEscaped(&line, address);
        line += ';';
    }
    line += '\n';
    return line;
}

bool ParseListLine(std::string_view Line, GwListLine* Out) {
    *Out = {};
    std::vector<std::string> fields = Fields(Line);
    // A line with no ';' yields no field.
    if (fields.empty()) return false;
    Out->name = std::move(fields[0]);
    if (fields.size() > 1) {
        char* end = nullptr;
        const long count = std::strtol(fields[1].c_str(), &end, 10);
        // strtol must consume the whole field. "12" gives 12, while "12x", "-1", an empty field or
        // anything over a million gives 0.
        Out->count = end && !*end && count >= 0 && count <= 1000000 ? static_cast<int>(count) : 0;
    }
    // Members are taken in pairs from the third field on. A last field without a partner, a name
    // with no address, is dropped.
    for (size_t i = 2; i + 1 < fields.size(); i += 2)
        Out->members.emplace_back(std::move(fields[i]), std::move(fields[i + 1]));
    return true;
}

std::optional<std::string> ReadListLine(std::FILE* File) {
    std::string line;
    int c = 0;
    while ((c = std::fgetc(File)) != EOF && c != '\n') line += static_cast<char>(c);
    // A last line without a line end is still returned; a read error gives nothing.
    if (c == EOF && (line.empty() || std::ferror(File))) return std::nullopt;
    return line;
}
