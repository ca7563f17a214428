/*
 * Reads the settings text line by line into a map ordered by Caseless, so lookups ignore case.
 * Each line is cut at its first '=', and both sides are trimmed of spaces and tabs, and of a
 * trailing CR. emplace keeps the first value of a repeated name.
 */
#include "notes_ini.h"

#include <strings.h>

namespace notes {

// strcasecmp stops at the first NUL, so two names that differ only after one would compare equal.
bool Caseless::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

IniValues ParseNotesIni(std::string_view text) {
    IniValues values;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '[') continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = Trim(line.substr(0, eq));
        // A NUL cannot be part of a name the callers pass.
        if (name.empty() || name.find('\0') != std::string_view::npos) continue;
        values.emplace(std::string(name), std::string(Trim(line.substr(eq + 1))));
    }
    return values;
}

}  // namespace notes
