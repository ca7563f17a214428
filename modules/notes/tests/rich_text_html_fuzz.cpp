// Fuzz target: arbitrary bytes as a rich-text value, walked record by record
// into the HTML renderer; image files go to a scratch directory.
#include "rich_text_html.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "notes/notes_rich_text.h"

namespace {

// Image files of an input go to a directory of their own, emptied after it
// and removed at exit.
const std::string& ImageDir() {
    // Kept past static destruction for the exit handler that removes it.
    static const std::string* dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "rich-text-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        auto* made = new std::string(pattern + "/");
        std::atexit([] { std::filesystem::remove_all(ImageDir()); });
        return made;
    }();
    return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    char* buffer = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&buffer, &length);
    if (!out) return 0;
    RichTextHtml html;
    ResetHtmlMessage(html, out, ImageDir().c_str());
    ResetParagraphStyles(html);
    notes::RichTextEnumerate(data, static_cast<notes::DWORD>(size), CDRecordToHtml, &html);
    EndRichTextItem(html);
    std::fclose(out);
    for (const auto& entry : std::filesystem::directory_iterator(ImageDir())) std::filesystem::remove(entry.path());
    std::free(buffer);
    if (html.tableDepth < 0 || html.tableDepth >= kMaxTableDepth || html.styleCount > kMaxParagraphStyles)
        __builtin_trap();
    return 0;
}
