// Record sequences rendered through the walker, for the renderer's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "notes/notes_cd_layout.h"
#include "notes/notes_rich_text.h"
#include "rich_text_html.h"

using Records = std::vector<std::string>;

// The records as one rich-text value: each at an even offset.
inline std::string Value(const Records& records) {
    std::string value;
    for (const std::string& r : records) {
        value += r;
        if (r.size() % 2) value += '\0';
    }
    return value;
}

// Renders the records as one message of one item, images into workDir; the
// renderer's state ends in *state when given.
inline std::string Render(const Records& records, RichTextHtml* state = nullptr, const std::string& workDir = "") {
    RichTextHtml local;
    RichTextHtml& html = state ? *state : local;
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ResetHtmlMessage(html, out, workDir.c_str());
    ResetParagraphStyles(html);
    const std::string value = Value(records);
    EXPECT_EQ(notes::RichTextEnumerate(value.data(), static_cast<notes::DWORD>(value.size()), CDRecordToHtml, &html),
              notes::NOERROR);
    EndRichTextItem(html);
    EXPECT_EQ(std::fclose(out), 0);
    EXPECT_FALSE(html.writeFailed);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// A text run of those bytes in a font id of face, attributes, colour, size.
inline std::string Text(std::string_view bytes, notes::DWORD face = 0, notes::DWORD attrib = 0, notes::DWORD color = 0,
                        notes::DWORD size = 10) {
    return notes::MakeCdRecord(notes::SIG_CD_TEXT,
                               {{"Face", face}, {"Attrib", attrib}, {"Color", color}, {"PointSize", size}}, bytes);
}

