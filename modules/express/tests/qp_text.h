// Reading back the quoted-printable values of the task file: a line that
// ends in a soft break ("=") goes on on the next line after its leading
// blank.
#pragma once

#include <string>

// The value that starts at `at` (just after the property's colon) in text,
// decoded. leadingBlank: the value begins with a blank that is no part of it.
inline std::string QpValueAt(const std::string& text, size_t at, bool leadingBlank) {
    std::string joined;
    for (;;) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '=' && end != std::string::npos && text.compare(end + 1, 1, " ") == 0) {
            joined += line.substr(0, line.size() - 1);
            at = end + 2;
            continue;
        }
        joined += line;
        break;
    }
    if (leadingBlank && !joined.empty() && joined[0] == ' ') joined.erase(0, 1);
    std::string out;
    auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (size_t i = 0; i < joined.size(); ++i) {
        if (joined[i] == '=' && i + 2 < joined.size()) {
            out += static_cast<char>(hex(joined[i + 1]) * 16 + hex(joined[i + 2]));
            i += 2;
        } else {
            out += joined[i];
        }
    }
    return out;
}

// The decoded value of the first property named `name` (with its
// parameters, up to the colon) in text.
inline std::string QpProperty(const std::string& text, const std::string& nameAndColon, bool leadingBlank) {
    const size_t at = text.find("\n" + nameAndColon);
    if (at == std::string::npos) return "<absent>";
    return QpValueAt(text, at + 1 + nameAndColon.size(), leadingBlank);
}
