/*
 * Helpers for UTF-8 text under byte limits: cutting on character boundaries, reading capped lines,
 * filling fixed C buffers, and two small string edits.
 */
#include "gw_text.h"

#include "velcore.h"

#include <algorithm>
#include <cstring>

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
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return std::string(CutUtf8(line, MaxBytes));
}

void PutUtf8(char* Out, size_t Cap, std::string_view Text) {
    const std::string_view cut = CutUtf8(Text, Cap - 1);
    std::memcpy(Out, cut.data(), cut.size());
    Out[cut.size()] = '\0';
}

std::string Unquoted(const std::string& Text) {
    std::string buffer = Text;
    buffer.push_back('\0');
    com_Remove_Quotes(buffer.data());
    return buffer.c_str();
}

std::string Replaced(std::string Text, char From, char To) {
    std::replace(Text.begin(), Text.end(), From, To);
    return Text;
}
