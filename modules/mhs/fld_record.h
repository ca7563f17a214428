// One record of an ExpressIT folder file (".FLD", or "mail.dat" for the
// inbox): 1096 bytes, fixed-width fields, each text read within its width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kFldRecordSize = 1096;
inline constexpr size_t kFldLineWidth = 77;
inline constexpr size_t kFldTextLines = 11;
inline constexpr size_t kFldListEntrySize = 26;  // attachment list file entry

struct FldRecord {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    std::string senderName;                // offset 16
    std::string subject;                   // offset 58
    std::string textLines[kFldTextLines];  // offset 127, when the text is in the record
    bool textInFile = false;               // 0xFF at offset 205
    std::string textFile;                  // offset 206, a bare file name
    std::string senderField;               // offset 974: name, then optionally " {address}"
    std::string attachFile;                // offset 1070, a bare file name; empty = none
    std::string attachName;  // offset 1079; '+' first: attachFile lists the attachments
};

FldRecord ReadFldRecord(const unsigned char (&bytes)[kFldRecordSize]);

// A record's file name made bare: no directory part, nothing that leaves the
// folder directory; empty stays empty.
std::string BareFldFileName(const std::string& name);

// The address of a "name {address}" text: between '{' and the next '}' (or
// the end), or the whole text when it has no '{'.
std::string FldAddress(const std::string& text);
