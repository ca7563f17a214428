#include "gw_wrapped_text.h"

#include "gw_text.h"
#include "velcore.h"

#include <string>

namespace {

constexpr size_t kLineMax = 80;
constexpr size_t kUncutTextMax = 200000;

// The bytes of the UTF-8 character that begins with Lead (1 for a byte that
// begins none).
size_t CharacterLength(unsigned char Lead) { return Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1; }
bool IsContinuation(unsigned char Byte) { return (Byte & 0xC0) == 0x80; }

// Whether Line ends inside a UTF-8 character.
bool EndsInsideCharacter(const std::string& Line) {
    for (size_t back = 1; back <= 4 && back <= Line.size(); ++back) {
        const unsigned char c = static_cast<unsigned char>(Line[Line.size() - back]);
        if (IsContinuation(c)) continue;  // look further back for the lead byte
        return CharacterLength(c) > back;
    }
    return false;
}

bool WriteLine(std::string_view Line, std::FILE* File, std::string_view End = "\r\n") {
    return std::fwrite(Line.data(), 1, Line.size(), File) == Line.size() &&
           std::fwrite(End.data(), 1, End.size(), File) == End.size();
}

}  // namespace

bool WriteWrappedText(std::string_view Text, std::FILE* File) {
    if (Text.size() > kUncutTextMax) {
        // A long body that carries a base64 section is the encoded copy of an
        // attachment the item holds anyway.
        const std::string whole(Text);
        if (const char* at = com_FindNoCase(whole.c_str(), "Content-Transfer-Encoding: base64", 0))
            Text = Text.substr(0, static_cast<size_t>(at - whole.c_str()));
    }
    std::string line;
    for (const char c : Text) {
        if (c == '\r') continue;
        if (c == '\n') {
            if (!WriteLine(line, File)) return false;
            line.clear();
            continue;
        }
        line += c;
        if (line.size() < kLineMax || EndsInsideCharacter(line)) continue;
        const size_t blank = line.rfind(' ');
        if (blank != std::string::npos) {
            if (!WriteLine(std::string_view(line).substr(0, blank), File)) return false;
            line.erase(0, blank + 1);
        } else {
            size_t cut = CutUtf8(line, kLineMax).size();
            if (cut == 0) cut = line.size();  // no character boundary in sight: keep the bytes
            if (!WriteLine(std::string_view(line).substr(0, cut), File)) return false;
            line.erase(0, cut);
        }
    }
    return line.empty() || WriteLine(line, File);
}

bool WriteDescriptionLines(std::string_view Text, std::FILE* File) {
    constexpr size_t kLineMin = 62, kLineMax = 511;
    std::string line;
    bool endOfWordEndsLine = false;
    auto flush = [&] {
        const size_t start = line.find_first_not_of(' ');
        const bool written = start == std::string::npos || WriteLine(std::string_view(line).substr(start), File, "\n");
        line.clear();
        return written;
    };
    for (char c : Text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n') {
            // A line break parts the words around it as a blank does.
            if (line.empty() || line.back() == ' ') continue;
            c = ' ';
        }
        if (c == ' ' && endOfWordEndsLine) {
            if (!flush()) return false;
            endOfWordEndsLine = false;
            continue;
        }
        const bool full = IsContinuation(byte) ? line.size() >= kLineMax : line.size() + CharacterLength(byte) > kLineMax;
        if (full && !flush()) return false;
        line += c;
        if (line.size() >= kLineMin) endOfWordEndsLine = true;
    }
    return flush();
}
