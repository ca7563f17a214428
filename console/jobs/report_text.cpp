/*
 * Escapes job text for XML, keeping valid UTF-8 and turning undecodable bytes and control
 * characters into '?', and reshapes folder names, timestamps and database lines for the reports.
 */
#include "report_text.h"

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, min = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, min = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, min = 0x10000;
    else return 0;
    if (i + length > text.size()) return 0;
    // The mask keeps the lead byte's payload bits: 5, 4 or 3 for lengths 2, 3 and 4. E2 82 AC
    // decodes to 0x20AC, which is at least 0x800, so it stays.
    unsigned code = lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // min rejects overlong forms; surrogates, values above 0x10FFFF and U+FFFE/U+FFFF are refused
    // because XML cannot carry them.
    return code >= min && code <= 0x10FFFF && !surrogate && code != 0xFFFE && code != 0xFFFF
               ? length
               : 0;
}

}  // namespace

std::string XmlEscape(std::string_view text, bool apostrophes) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = Utf8SequenceLength(text, i);
            if (length) out.append(text.substr(i, length));
            else out += '?';
            // A refused lead advances one byte, so each of its continuation bytes then becomes its
            // own '?'.
            i += length ? length : 1;
            continue;
        }
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += apostrophes ? "&apos;" : "'"; break;
        default: out += (c < 0x20 && c != '\t' && c != '\n' && c != '\r') ? '?' : static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

std::string ShownFolderName(std::string_view folder) {
    std::string shown;
    for (char c : folder) {
        // Doubling is decided per character, so "a/b^c" shows as "a//b/c".
        if (c == '/') shown += "//";
        else shown += c == '^' ? '/' : c;
    }
    return shown;
}

void CutAtLastColon(std::string& text) {
    const size_t colon = text.rfind(':');
    // colon > 0 keeps a leading colon from emptying the text; text with no colon is left
    // unchanged.
    if (colon != std::string::npos && colon > 0) text.resize(colon);
}

void ParseDatabaseLine(std::string_view line, std::string& from, std::string& to) {
    if (line.starts_with("Todb:")) to = line.substr(5);
    else if (line.starts_with("Fromdb:")) from = line.substr(7);
}
