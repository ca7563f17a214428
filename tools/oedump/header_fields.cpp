#include "header_fields.h"

#include <strings.h>

#include <algorithm>

#include "com/com_string.h"

namespace oedump {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

void HeaderFields::Feed(std::string_view bytes) {
    if (complete_) return;
    size_t start = header_.size() >= 3 ? header_.size() - 3 : 0;
    header_.append(bytes.substr(0, kLimit - std::min(kLimit, header_.size())));
    // The block ends at the first line that is empty (or holds only CR).
    size_t at = std::min(header_.find("\n\n", start), header_.find("\n\r\n", start));
    if (at != std::string::npos) {
        header_.resize(at + 1);
        complete_ = true;
    }
    if (header_.size() >= kLimit) complete_ = true;
}

std::string HeaderFields::AsText(const std::string& value) {
    if (com::Utf16ToUtf8(com::Utf8ToUtf16(value)) == value) return value;
    std::u16string latin1(value.begin(), value.end());
    for (size_t i = 0; i < value.size(); ++i) latin1[i] = static_cast<unsigned char>(value[i]);
    return com::Utf16ToUtf8(latin1);
}

std::string HeaderFields::Value(std::string_view name) const {
    std::string value;
    bool inField = false;
    size_t at = 0;
    while (at < header_.size()) {
        size_t end = header_.find('\n', at);
        if (end == std::string::npos) end = header_.size();
        std::string_view line(header_.data() + at, end - at);
        at = end + 1;
        if (inField) {
            if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
                value += ' ';
                value += Trim(line);
                continue;
            }
            break;
        }
        if (line.size() > name.size() && line[name.size()] == ':' &&
            strncasecmp(line.data(), name.data(), name.size()) == 0) {
            value = Trim(line.substr(name.size() + 1));
            inField = true;
        }
    }
    return value;
}

}  // namespace oedump
