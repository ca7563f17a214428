#include "folder_text.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    bool ok;
    const char* path;
    int items;
    int fclass;
};

TEST(FolderText, ParsesAtTheLastMarker) {
    const Case cases[] = {
        {"Inbox {VL:12:FCLASS:0}", true, "Inbox", 12, 0},
        {"Mail^Archive {VL:0:FCLASS:3}", true, "Mail^Archive", 0, 3},
        // A folder whose own name holds the marker keeps it in its path.
        {"odd {VL:1:FCLASS:1} name {VL:7:FCLASS:2}", true, "odd {VL:1:FCLASS:1} name", 7, 2},
        {" {VL:5:FCLASS:1}", true, "", 5, 1},
        {"Plain", false, "Plain", 0, 0},
        {"Cut {VL:5:FCLASS:1", false, "Cut {VL:5:FCLASS:1", 0, 0},
        {"Trailing {VL:5:FCLASS:1}x", false, "Trailing {VL:5:FCLASS:1}x", 0, 0},
        {"Bad {VL:x:FCLASS:1}", false, "Bad {VL:x:FCLASS:1}", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FolderText f;
        EXPECT_EQ(ParseFolderText(c.text, f), c.ok);
        EXPECT_EQ(f.path, c.path);
        EXPECT_EQ(f.items, c.items);
        EXPECT_EQ(f.fclass, c.fclass);
    }
}

TEST(FolderText, RoundTripsTheFormat) {
    char text[600];
    std::snprintf(text, sizeof text, FOLDER_TEXT_FORMAT, "A^B", 42, 2);
    FolderText f;
    ASSERT_TRUE(ParseFolderText(text, f));
    EXPECT_EQ(f.path, "A^B");
    EXPECT_EQ(f.items, 42);
    EXPECT_EQ(f.fclass, 2);
}

}  // namespace
