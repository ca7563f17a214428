// Reading back the quoted-printable values of the task file as a vCalendar
// 1.0 reader does: a line that ends in a soft break ("=") goes on with the
// next line, whole.
#pragma once

#include <string>

// The value that starts at `at` (just after the property's colon) in text,
// decoded.
inline std::string QpValueAt(const std::string& text, size_t at) {
    std::string joined;
    for (;;) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '=' && end != std::string::npos) {
            joined += line.substr(0, line.size() - 1);
            at = end + 1;
            continue;
        }
        joined += line;
        break;
    }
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
inline std::string QpProperty(const std::string& text, const std::string& nameAndColon) {
    const size_t at = text.find("\n" + nameAndColon);
    if (at == std::string::npos) return "<absent>";
    return QpValueAt(text, at + 1 + nameAndColon.size());
}
