// The small text routines of the read side: report name lists, entry-id
// lines and UTF-7 runs of HTML.
#include "mapi_entry_ids.h"
#include "mapi_part_fixups.h"
#include "mapi_report_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MapiReadText, NameListsWrapPastSixtyCharacters) {
    struct Case {
        const char* list;
        const char* text;
    };
    const Case cases[] = {
        {"", "To: \n"},
        {"Ann", "To: Ann; \n"},
        {"Ann; Bob", "To: Ann; Bob; \n"},
        {"Ann Example; Bob Example; Cy Example; Dee Example; Eve Example; Fay",
         "To: Ann Example; Bob Example; Cy Example; Dee Example; Eve Example; \n    Fay; \n"},
    };
    for (const Case& c : cases) EXPECT_EQ(WriteNameList(c.list, "To:"), c.text) << c.list;
    EXPECT_EQ(WriteNameList(std::string(200, 'a'), "cc:"), "cc: " + std::string(127, 'a') + "; \n");
}

TEST(MapiReadText, EntryIdLines) {
    struct Case {
        const char* line;
        bool hex;
        size_t bytes;
        const char* msgFile;
    };
    const Case cases[] = {
        {"00A1ff", true, 3, "00A1ff.msg"},
        {"00A1ff, saved.msg", true, 3, "saved.msg"},
        {"00A1ff,saved.msg", true, 3, "saved.msg"},
        {"00A1f", true, 2, "00A1f.msg"},  // a last odd digit is ignored
        {"00G1", false, 0, ""},
        {", only.msg", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EntryIdLine entry;
        EXPECT_EQ(ParseEntryIdLine(c.line, &entry), c.hex);
        if (!c.hex) continue;
        EXPECT_EQ(entry.id.size(), c.bytes);
        EXPECT_EQ(entry.msgFile, c.msgFile);
    }
}

TEST(MapiReadText, Utf7RunsOfHtml) {
    struct Case {
        const char* line;
        const char* fixed;
    };
    const Case cases[] = {
        {"+ADw-p+AD4-", "<p>"},
        {"a+-b", "a+-b"},                        // an escaped plus stays
        {"+AOkgrA- +2D3eAA-", "\u00e9\u20ac \U0001F600"},  // Python's UTF-7 of these characters
        {"+5 - 3", "+5 - 3"},                    // not a run: outside the alphabet
        {"+ADwADwADwADw-", "+ADwADwADwADw-"},    // its '-' too far away
        {"1+", "1+"},
    };
    for (const Case& c : cases) EXPECT_EQ(FixUtf7Line(c.line), c.fixed) << c.line;
}

}  // namespace
