/*
 * Cuts text on UTF-8 character boundaries and reads capped text lines; ReadTextLine relies on
 * CutUtf8 to trim the extra byte it keeps.
 */
#include "gw_text_lines.h"

std::string_view CutUtf8(std::string_view Text, size_t MaxBytes) {
    if (Text.size() <= MaxBytes) return Text;
    size_t end = MaxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80) --end;
    return Text.substr(0, end);
}

std::optional<std::string> ReadTextLine(std::FILE* File, size_t MaxBytes) {
    std::string line;
    int c = std::getc(File);
    if (c == EOF) return std::nullopt;
    for (; c != EOF && c != '\n'; c = std::getc(File))
        if (line.size() <= MaxBytes) line.push_back(static_cast<char>(c));
    // A CR before the LF is dropped, so CR LF and LF files read alike.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return std::string(CutUtf8(line, MaxBytes));
}
