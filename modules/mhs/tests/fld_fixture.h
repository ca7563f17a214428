// ExpressIT folder files for tests, written from the record layout.
#pragma once

#include "fld_record.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

struct FldFixture {
    int year = 20, month = 1, day = 6, hour = 10, minute = 0;  // year byte as stored: 20 is 2020
    std::string senderName, subject, senderField, attachFile, attachName;
    std::vector<std::string> lines;  // up to 11 text lines in the record
    std::string textFile;            // set: the text is in this file (0xFF at 205)
};

inline void PutText(std::string& bytes, size_t offset, size_t width, const std::string& text) {
    std::memcpy(bytes.data() + offset, text.data(), std::min(width, text.size()));
}

// A message from Ann to Bob with a line of text and the file attachFile
// (empty: none) as attachName.
inline FldFixture FldMemo(const std::string& subject, const std::string& text, const std::string& attachFile,
                          const std::string& attachName) {
    FldFixture memo;
    memo.senderName = "Ann";
    memo.senderField = "Ann {ann@example.com}";
    memo.subject = subject;
    memo.lines = {"TO: Bob {bob@example.com}", "", text};
    memo.attachFile = attachFile;
    memo.attachName = attachName;
    return memo;
}

inline std::string FldBytes(const FldFixture& f) {
    std::string b(kFldRecordSize, '\0');
    b[0] = static_cast<char>(f.year);
    b[1] = static_cast<char>(f.month);
    b[2] = static_cast<char>(f.day);
    b[3] = static_cast<char>(f.hour);
    b[4] = static_cast<char>(f.minute);
    PutText(b, 16, 42, f.senderName);
    PutText(b, 58, 69, f.subject);
    if (!f.textFile.empty()) {
        b[205] = static_cast<char>(0xFF);
        PutText(b, 206, 974 - 206, f.textFile);
    } else {
        for (size_t i = 0; i < f.lines.size() && i < kFldTextLines; ++i)
            PutText(b, 127 + i * kFldLineWidth, kFldLineWidth, f.lines[i]);
    }
    PutText(b, 974, 96, f.senderField);
    PutText(b, 1070, 9, f.attachFile);
    PutText(b, 1079, 17, f.attachName);
    return b;
}

// False when the file could not be written whole.
inline bool WriteFld(const std::string& path, const std::vector<FldFixture>& records) {
    std::ofstream out(path, std::ios::binary);
    for (const FldFixture& r : records) out << FldBytes(r);
    out.close();
    return !out.fail();
}

// An attachment list file: 26-byte entries of file name and display name.
inline void WriteAttachmentList(const std::string& path,
                                const std::vector<std::pair<std::string, std::string>>& entries) {
    std::ofstream out(path, std::ios::binary);
    for (const auto& [file, name] : entries) {
        std::string e(kFldListEntrySize, '\0');
        PutText(e, 0, 13, file);
        PutText(e, 13, 13, name);
        out << e;
    }
}

// A text file of 77-byte lines, as ExpressIT keeps long texts.
inline void WriteFldText(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& l : lines) {
        std::string raw(kFldLineWidth, '\0');
        PutText(raw, 0, kFldLineWidth, l);
        out << raw;
    }
}
