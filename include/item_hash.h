// ItemHash as text: 32 lower-case hexadecimal digits, as calendar UIDs,
// generated Message-IDs and the store of migrated items carry it.
#pragma once

#include "mdat.h"

#include <string>

inline std::string ItemHashText(const mdat& record) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * sizeof record.ItemHash);
    for (unsigned char byte : record.ItemHash) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}
