// XML escaping and environment references, in caller buffers.
#include "velcore.h"

#include "text_util.h"
#include "utf8_append.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Replaces the text when the new one fits the buffer.
int Store(char* text, size_t cap, const std::string& value) {
    if (value.size() + 1 > cap) return 0;
    std::memcpy(text, value.c_str(), value.size() + 1);
    return 1;
}

// The character a reference at text (just after its '&', up to its ';')
// stands for; false when it is no reference this decoder knows.
bool DecodeReference(std::string_view ref, std::string& out) {
    static constexpr struct { const char* name; char c; } kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
    };
    for (const auto& named : kNamed) {
        if (ref == named.name) {
            out += named.c;
            return true;
        }
    }
    if (ref.size() < 2 || ref[0] != '#') return false;
    const bool hex = ref[1] == 'x' || ref[1] == 'X';
    const std::string digits(ref.substr(hex ? 2 : 1));
    if (digits.empty() || digits.size() > 8) return false;
    char* end = nullptr;
    const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
    if (*end != '\0' || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    velcore::AppendUtf8(out, static_cast<std::uint32_t>(code));
    return true;
}

}  // namespace

namespace velcore {

std::string XmlEscape(std::string_view text, bool quotes) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += quotes ? "&quot;" : "\""; break;
        case '\'': out += quotes ? "&apos;" : "'"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace velcore

VELCORE_API int com_Escape(char* Text, size_t TextCap, int Quotes) {
    if (!Text) return 0;
    return Store(Text, TextCap, velcore::XmlEscape(Text, Quotes != 0));
}

VELCORE_API void com_Unescape(char* Text) {
    if (!Text) return;
    // Decoding never makes a text longer, so it is done in place.
    char* out = Text;
    std::string decoded;
    for (const char* p = Text; *p; ++p) {
        if (*p == '&') {
            // A known reference has at most ten characters up to its ';'.
            const auto* semicolon = static_cast<const char*>(std::memchr(p, ';', strnlen(p, 11)));
            decoded.clear();
            if (semicolon &&
                DecodeReference(std::string_view(p + 1, static_cast<size_t>(semicolon - p - 1)), decoded)) {
                std::memcpy(out, decoded.data(), decoded.size());
                out += decoded.size();
                p = semicolon;
                continue;
            }
        }
        *out++ = *p;
    }
    *out = '\0';
}

VELCORE_API int com_ExpandEnv(char* Text, size_t TextCap) {
    if (!Text) return 0;
    const std::string_view in = Text;
    std::string out;
    size_t at = 0;
    while (at < in.size()) {
        const size_t open = in.find('%', at);
        const size_t close = open == std::string_view::npos ? open : in.find('%', open + 1);
        if (close == std::string_view::npos) break;
        const std::string name(in.substr(open + 1, close - open - 1));
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        out.append(in.substr(at, open - at));
        if (value) {
            out += value;
            at = close + 1;
        } else {
            // Not a known variable: keep the '%' and look again from the next one.
            out += '%';
            at = open + 1;
        }
    }
    out.append(in.substr(at));
    return Store(Text, TextCap, out);
}
