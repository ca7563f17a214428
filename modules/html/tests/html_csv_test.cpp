// Fields of the archive's file list.
#include "html_csv.h"

#include <gtest/gtest.h>

namespace {

// Checks CsvField with ';' as the separator. A field holding the separator, a quote or a line
// break is quoted, with inner quotes doubled. Text a spreadsheet could read as a formula gets a
// leading apostrophe. "+1", a phone-like "+1 555 0100" and "a=b, c" stay as they are.
TEST(CsvField, QuotesWhatWouldSplitAFieldAndDisarmsFormulas) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"plain subject", "plain subject"},
        {"", ""},
        {"a; b", "\"a; b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "+1"},
        {"+1+A1", "'+1+A1"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1+1", "'\t=1+1"},
        {" =1+1", "' =1+1"},
        {"+1 555 0100", "+1 555 0100"},
        {"\r=1+1", "\"'\r=1+1\""},
        {"a=b, c", "a=b, c"},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.text, ';'), c.field) << c.text;
}

}  // namespace
