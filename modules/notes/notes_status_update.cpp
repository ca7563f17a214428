#include "notes_status_update.h"

#include "notes/notes_api.h"

#include <cstdio>

namespace {

constexpr size_t kTextStart = 80;
constexpr const char kItem[] = "StatusUpdate";
constexpr notes::WORD kItemLength = sizeof kItem - 1;

}  // namespace

std::string StatusUpdateText(std::string_view Value) {
    std::string text;
    if (Value.size() <= kTextStart) return text;
    const size_t tab = Value.find('\t', kTextStart);
    if (tab == std::string_view::npos) return text;
    for (size_t i = tab + 1; i < Value.size(); ++i) {
        const auto c = static_cast<unsigned char>(Value[i]);
        if (c == 0xFF) {
            text += '\n';
            ++i;  // the byte after the marker
        } else if (c == '\r' || c == '\n' || (c >= 32 && c <= 126)) {
            text += static_cast<char>(c);
        }
    }
    return text;
}

long AppendStatusUpdate(notes::NOTEHANDLE Note, const std::string& Path) {
    notes::BLOCKID item;
    notes::WORD type = 0;
    notes::DWORD length = 0;
    notes::STATUS s = notes::ItemInfo(Note, kItem, kItemLength, &item, &type, &length);
    if (s != notes::NOERROR) return 0;
    std::string text = "\r\n";
    for (; s == notes::NOERROR; s = notes::ItemInfoNext(Note, item, kItem, kItemLength, &item, &type, &length)) {
        if (type != notes::TYPE_COMPOSITE) continue;
        char name[64];
        notes::WORD nameLength = 0, flags = 0;
        const void* value = nullptr;
        notes::DWORD valueLength = 0;
        if (notes::ItemQuery(Note, item, name, sizeof name, &nameLength, &type, &flags, &value, &valueLength) ==
            notes::NOERROR)
            text += StatusUpdateText(std::string_view(static_cast<const char*>(value), valueLength));
    }
    std::FILE* out = std::fopen(Path.c_str(), "ab");
    if (!out) return -1;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) return -1;
    return static_cast<long>(text.size());
}
