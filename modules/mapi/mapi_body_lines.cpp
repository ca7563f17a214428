#include "mapi_body_lines.h"

#include "com/com_string.h"

namespace {

constexpr size_t kWrappedWidth = 79;
constexpr size_t kUnwrappedWidth = 32768;
constexpr size_t kBreakWindow = 40;
constexpr int kLastWrappedCodePage = 50000;

bool WriteText(std::FILE* file, std::string_view text) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Writes the front of a full line with a line end and keeps the rest.
bool BreakLine(std::FILE* file, std::string& line, size_t width) {
    const size_t floor = width - kBreakWindow;
    for (size_t at = line.size(); at-- > floor;)
        if (line[at] == ' ') {
            const bool ok = WriteText(file, std::string_view(line).substr(0, at)) && WriteText(file, "\r\n");
            line.erase(0, at + 1);
            return ok;
        }
    size_t cut = floor;
    while (cut > 0 && IsContinuation(line[cut])) --cut;
    if (cut == 0) cut = floor;  // not UTF-8 at all: break where the rule says
    const bool ok = WriteText(file, std::string_view(line).substr(0, cut)) && WriteText(file, "\r\n");
    line.erase(0, cut);
    return ok;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

}  // namespace

size_t BodyLineWidth(mapi::ULONG BodyTag, int CodePage) {
    return BodyTag == mapi::PR_BODY_W && CodePage <= kLastWrappedCodePage ? kWrappedWidth
                                                                          : kUnwrappedWidth;
}

bool WriteBodyLines(std::FILE* File, std::string_view Chunk, size_t Width) {
    std::string line;
    bool ok = true;
    for (const char c : Chunk) {
        if (c == '\r') continue;
        if (c == '\n') {
            ok = WriteText(File, line) && WriteText(File, "\r\n") && ok;
            line.clear();
            continue;
        }
        if (line.size() >= Width) ok = BreakLine(File, line, Width) && ok;
        line += c;
    }
    return WriteText(File, line) && ok;
}

std::string Utf16Chunks::Convert(const char* Bytes, size_t Length) {
    pending_.append(Bytes, Length);
    std::u16string units(pending_.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(pending_[2 * i]) |
                                         static_cast<unsigned char>(pending_[2 * i + 1]) << 8);
    size_t whole = units.size();
    if (whole > 0 && IsHighSurrogate(units[whole - 1])) --whole;
    pending_.erase(0, whole * 2);
    units.resize(whole);
    return com::Utf16ToUtf8(units);
}

std::string Utf16Chunks::Finish() {
    const bool cut = !pending_.empty();
    pending_.clear();
    return cut ? "\xEF\xBF\xBD" : "";
}
