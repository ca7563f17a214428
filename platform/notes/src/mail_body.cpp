// Plain-text mail bodies: text items written to a file, and a file's text
// added as the body.
#include <strings.h>

#include <cstring>
#include <fstream>

#include "file_bytes.h"
#include "notes/notes_api.h"
#include "notes/notes_item_values.h"
#include "notes/notes_lmbcs.h"
#include "objects.h"
#include "rich_text_text.h"
#include "text_buffer.h"

namespace notes {
namespace {

// Breaks a line longer than width at its last blank within the width, or at
// the width when it has none; the break never splits an LMBCS group.
void AppendWrapped(std::string_view line, size_t width, std::string* out) {
    while (width > 0 && line.size() > width) {
        size_t cut = LmbcsPrefix(line, width);
        // A blank right after the width breaks there too.
        size_t blank = line.substr(0, cut + 1).rfind(' ');
        if (blank != std::string_view::npos && blank > 0) cut = blank;
        if (cut == 0) cut = LmbcsPrefix(line, line.size());
        out->append(line.substr(0, cut));
        out->append("\r\n");
        line.remove_prefix(cut);
        if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
    out->append(line);
    out->append("\r\n");
}

// Each line of text ('\n' or "\r\n" ends one), wrapped.
void AppendLines(std::string_view rest, size_t width, std::string* out) {
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        AppendWrapped(line, width, out);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
}

}  // namespace

STATUS MailGetMessageBodyText(NOTEHANDLE note, const char* itemName, WORD lineLength, const char* path,
                              DWORD* length) {
    return Guarded([&]() -> STATUS {
        if (!note || !path) return ERR_INVALID;
        const char* name = itemName ? itemName : "Body";
        std::string text, mimeText;
        bool found = MimeBodyText(note, name, &mimeText);
        if (found) AppendLines(mimeText, lineLength, &text);
        for (const StoredItem& item : note->items) {
            std::vector<std::string> entries;
            if (strcasecmp(item.name.c_str(), name) != 0) continue;
            if (item.type == TYPE_COMPOSITE) {
                entries.emplace_back();
                if (!RichTextPlainText(item.value, &entries.back())) return ERR_BAD_RICH_TEXT;
            } else if (!TextEntries(item.type, item.value, &entries)) {
                continue;
            }
            found = true;
            for (const std::string& entry : entries) AppendLines(entry, lineLength, &text);
        }
        if (!found) return ERR_NOT_FOUND;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) return ERR_CANT_CREATE;
        if (length) *length = static_cast<DWORD>(text.size());
        return NOERROR;
    });
}

STATUS MailAddMessageBodyTextExt(NOTEHANDLE note, const char* itemName, const char* path, DWORD, const char* lineEnd,
                                 DWORD, void*) {
    return Guarded([&]() -> STATUS {
        if (!note || !path) return ERR_INVALID;
        std::string text, ending = lineEnd && *lineEnd ? lineEnd : "\r\n", body;
        if (!ReadFileBytes(path, &text)) return ERR_NO_SUCH_FILE;
        // Lines are kept with '\n' between them.
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find(ending, at);
            if (end == std::string::npos) end = text.size();
            body.append(text, at, end - at);
            if (end < text.size()) body += '\n';
            at = end + (end < text.size() ? ending.size() : 0);
        }
        note->items.push_back({itemName ? itemName : "Body", TYPE_TEXT, 0, std::move(body)});
        return NOERROR;
    });
}

}  // namespace notes
