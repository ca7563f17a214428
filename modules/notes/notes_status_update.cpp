/*
 * Extracts the readable text from a note's StatusUpdate rich-text values and appends it to a file.
 * AppendStatusUpdate runs each value through StatusUpdateText and writes the joined text in a
 * single append.
 */
#include "notes_status_update.h"

#include "notes/notes_api.h"
#include "notes_rich_items.h"

#include <cstdio>

namespace {

constexpr size_t kTextStart = 80;
constexpr const char kItem[] = "StatusUpdate";

}  // namespace

std::string StatusUpdateText(std::string_view Value) {
    std::string text;
    if (Value.size() <= kTextStart) return text;
    // For example, if the first tab at or after offset 80 is at offset 95, the text begins at
    // offset 96.
    const size_t tab = Value.find('\t', kTextStart);
    if (tab == std::string_view::npos) return text;
    for (size_t i = tab + 1; i < Value.size(); ++i) {
        const auto c = static_cast<unsigned char>(Value[i]);
        // When the marker is the last byte, skipping the following byte ends the loop. Tabs and
        // other control bytes are dropped.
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
    if (!notes::ItemIsPresent(Note, kItem)) return 0;
    std::string text = "\r\n";
    EachRichTextItem(Note, kItem, [&](std::string_view value) { text += StatusUpdateText(value); });
    // Binary append keeps the built CR LF pairs as they are. A note without the item returned 0
    // above without touching the file.
    std::FILE* out = std::fopen(Path.c_str(), "ab");
    if (!out) return -1;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) return -1;
    return static_cast<long>(text.size());
}
