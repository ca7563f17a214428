// Fuzz target: arbitrary bytes as a rich-text value, walked record by record
// into the HTML renderer.
#include "rich_text_html.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "notes/notes_rich_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    char* buffer = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&buffer, &length);
    if (!out) return 0;
    RichTextHtml html;
    ResetHtmlMessage(html, out);
    ResetParagraphStyles(html);
    notes::RichTextEnumerate(data, static_cast<notes::DWORD>(size), CDRecordToHtml, &html);
    std::fclose(out);
    std::free(buffer);
    if (html.tableDepth < 0 || html.tableDepth >= kMaxTableDepth || html.styleCount > kMaxParagraphStyles)
        __builtin_trap();
    return 0;
}
