// Notes bitmap records for tests, and an encoder of pixel rows into the
// bitmap codes (runs and literals).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "notes/notes_cd_layout.h"

inline std::string BitmapHeader(notes::DWORD width, notes::DWORD height, notes::DWORD bits, notes::DWORD sample,
                                notes::DWORD colours, notes::DWORD patterns = 0) {
    return notes::MakeCdRecord(notes::SIG_CD_BITMAPHEADER,
                               {{"Width", width}, {"Height", height}, {"BitsPerPixel", bits},
                                {"BitsPerSample", sample}, {"ColorCount", colours}, {"PatternCount", patterns}});
}

inline std::string BitmapTable(notes::WORD type, const std::vector<std::uint8_t>& bytes) {
    return notes::MakeCdRecord(type, {}, std::string(bytes.begin(), bytes.end()));
}

inline std::string BitmapSegment(const std::string& data) {
    return notes::MakeCdRecord(notes::SIG_CD_BITMAPSEGMENT, {{"DataSize", static_cast<notes::DWORD>(data.size())}}, data);
}

// Pixel values (top row first) as codes: a run of three or more equal values
// becomes a repeat code (short or long), anything else literal codes.
inline std::string EncodeBitmapCodes(const std::vector<std::uint8_t>& values) {
    std::string codes;
    std::string literal;
    const auto flush = [&] {
        for (size_t i = 0; i < literal.size(); i += 63) {
            const std::string part = literal.substr(i, 63);
            codes += static_cast<char>(part.size());
            codes += part;
        }
        literal.clear();
    };
    for (size_t i = 0; i < values.size();) {
        size_t run = 1;
        while (i + run < values.size() && values[i + run] == values[i] && run < 0x3FFF) ++run;
        if (run < 3) {
            literal.append(run, static_cast<char>(values[i]));
        } else {
            flush();
            if (run < 64) {
                codes += static_cast<char>(0xC0 | run);
                codes += static_cast<char>(values[i]);
            } else {
                codes += static_cast<char>(0x80 | (run >> 8));
                codes += static_cast<char>(run & 0xFF);
                codes += static_cast<char>(values[i]);
            }
        }
        i += run;
    }
    flush();
    return codes;
}
