/*
 * Turns switch values written as '~' and pairs of hexadecimal digits back into plain text, and
 * builds a proxy text from the current user's Internet settings. Each digit pair is reduced by the
 * matching entry of a 26-number offset table. That table comes from a machine setting, or from the
 * built-in default, and is read again on every call to UnscrambleValue.
 */
#include "scrambled_values.h"

#include "text_util.h"
#include "velcore.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace {

constexpr const char* kModuleKey = "SOFTWARE\\Velmora Corp.\\Velmora Migrator 12\\WorkMail";
constexpr int kOffsetCount = 26;
using Offsets = std::array<int, kOffsetCount>;

constexpr Offsets kDefaultOffsets = {7,  -3, 12, 5,  -9, 14, 2,  -6, 11, 4,  -12, 9,  1,
                                     -4, 13, 6,  -8, 3,  10, -2, 15, -7, 8,  -11, 5,  -1};

// The setting's table when it holds 26 numbers, else the default one.
Offsets OffsetTable() {
    char text[512] = "";
    if (!com_GetRegString(HKEY_LOCAL_MACHINE, kModuleKey, "ScrambleOffsets", text, sizeof text))
        return kDefaultOffsets;
    Offsets table{};
    const char* at = text;
    for (int i = 0; i < kOffsetCount; ++i) {
        char* end = nullptr;
        table[i] = static_cast<int>(std::strtol(at, &end, 10));
        // Each number must end at a comma, and the last at the string's end, so fewer numbers or a
        // trailing comma fall back to the default table.
        if (end == at || (i + 1 < kOffsetCount ? *end != ',' : *end != '\0')) {
            com_Log("VL Warning: the setting ScrambleOffsets does not hold 26 numbers; the default table is used");
            return kDefaultOffsets;
        }
        at = end + 1;
    }
    return table;
}

}  // namespace

bool UnscrambleValue(std::string& value) {
    if (value.empty() || value[0] != '~') return true;
    const std::string_view digits = std::string_view(value).substr(1);
    const Offsets table = OffsetTable();
    std::string plain;
    bool valid = digits.size() % 2 == 0;
    for (size_t i = 0; valid && i < digits.size(); i += 2) {
        const int high = velcore::HexDigitValue(digits[i]), low = velcore::HexDigitValue(digits[i + 1]);
        // Pair n uses entry n mod 26, so the 27th character reuses the first offset; with offset
        // 1, the digits "41" give 0x41 - 1 = 64.
        const int c = high * 16 + low - table[(i / 2) % kOffsetCount];
        valid = high >= 0 && low >= 0 && c > 0 && c < 256;
        // A bad pair still appends a character, but the loop stops and the partial text is thrown
        // away below.
        plain += static_cast<char>(c);
    }
    value = valid ? plain : std::string();
    return valid;
}

std::string SystemProxyText() {
    constexpr const char* kInternetSettings = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    int enabled = 0;
    char server[512] = "";
    if (!com_GetRegDword(HKEY_CURRENT_USER, kInternetSettings, "ProxyEnable", &enabled) || enabled != 1 ||
        !com_GetRegString(HKEY_CURRENT_USER, kInternetSettings, "ProxyServer", server, sizeof server) ||
        !*server)
        return {};
    const std::string_view text = server;
    // Without a colon, substr with npos keeps the whole text as the host.
    const size_t colon = text.find(':');
    int port = colon == std::string_view::npos ? 0 : std::atoi(server + colon + 1);
    // A missing, zero or unreadable port becomes 8080, so "proxy:0" gives port 8080.
    if (port <= 0) port = 8080;
    return "host=" + std::string(text.substr(0, colon)) + ";port=" + std::to_string(port);
}
