/*
 * Decodes a 1096-byte FLD record by fixed offsets and widths into an FldRecord. It takes the
 * message text either as eleven 77-byte lines or as the name of a text file. Its helpers strip
 * file names down to bare names and pull the address out of a "name {address}" text.
 */
#include "fld_record.h"

#include "archive_names.h"
#include "field_text.h"

namespace {

std::string Text(const unsigned char* bytes, size_t offset, size_t width) {
    return FieldText(reinterpret_cast<const char*>(bytes) + offset, width);
}

}  // namespace

FldRecord ReadFldRecord(const unsigned char (&b)[kFldRecordSize]) {
    FldRecord r;
    // Two-digit year: 0-79 fall in the 2000s and 80-255 count from 1900, so 5 gives 2005 and 99
    // gives 1999.
    r.year = b[0] < 80 ? 2000 + b[0] : 1900 + b[0];
    r.month = b[1];
    r.day = b[2];
    r.hour = b[3];
    r.minute = b[4];
    r.senderName = Text(b, 16, 42);
    r.subject = Text(b, 58, 69);
    // Offset 205 lies inside the second text line (lines run from 127 to 973), so a record holds
    // either the lines or a file name at 206-973, never both.
    r.textInFile = b[205] == 0xFF;
    if (r.textInFile) {
        r.textFile = BareFldFileName(Text(b, 206, 974 - 206));
    } else {
        for (size_t i = 0; i < kFldTextLines; ++i)
            r.textLines[i] = Text(b, 127 + i * kFldLineWidth, kFldLineWidth);
    }
    r.senderField = Text(b, 974, 96);
    r.attachFile = BareFldFileName(Text(b, 1070, 9));
    r.attachName = Text(b, 1079, 17);
    return r;
}

std::string BareFldFileName(const std::string& name) {
    return name.empty() ? name : CleanedName(name, NameCleaner::RemoveBadChars);
}

std::string FldAddress(const std::string& text) {
    const size_t open = text.find('{');
    if (open == std::string::npos) return text;
    const size_t close = text.find('}', open + 1);
    // "Ann {a@x}" gives "a@x", and "Ann {a@x" with no '}' gives "a@x" as well.
    return text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}
