// The header block of a message fed in pieces, and the raw value of a field.
#pragma once

#include <string>
#include <string_view>

namespace oedump {

class HeaderFields {
public:
    // Keeps bytes up to the blank line that ends the header block (at most
    // kLimit bytes of it).
    void Feed(std::string_view bytes);
    // The first field of this name (without regard to case), continuation
    // lines joined, blanks around it removed; empty when there is none.
    std::string Value(std::string_view name) const;

    // A header value as UTF-8 text: kept when it is UTF-8 already, else
    // read as ISO-8859-1 (raw 8-bit headers).
    static std::string AsText(const std::string& value);

    static constexpr size_t kLimit = 1 << 20;

private:
    std::string header_;
    bool complete_ = false;
};

}  // namespace oedump
