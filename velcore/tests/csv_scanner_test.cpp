// Delimited text value by value as RFC 4180 reads it: quoted values with
// delimiters, line breaks and doubled quotes, rows, CR, a cap on a value's
// size and a quote never closed.
#include "csv_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects what Scan saw: the rows, plus the diagnostics the scanner reported for individual
// values.
struct Scanned {
    std::vector<std::vector<std::string>> rows;
    int unclosedLine = 0;  // the line an unclosed value began on
    std::vector<std::string> cut;  // the values cut at the cap, as kept
};

// The scanner pulls one byte at a time from the lambda, with -1 meaning end of input; the unsigned
// char cast keeps bytes at or above 0x80 from reading as -1. Unclosed, Cut and ValueLine describe
// the value Next has just returned, so they are read before the next call. rowEnd marks a row's
// last value, and a final row with no line break is flushed after the loop.
Scanned Scan(const std::string& text, velcore::CsvScannerOptions options = {}) {
    size_t at = 0;
    velcore::CsvScanner scanner([&]() -> int { return at < text.size() ? static_cast<unsigned char>(text[at++]) : -1; },
                                options);
    Scanned scanned;
    std::vector<std::string> row;
    std::string value;
    bool rowEnd = false;
    while (scanner.Next(value, rowEnd)) {
        if (scanner.Unclosed()) scanned.unclosedLine = scanner.ValueLine();
        if (scanner.Cut()) scanned.cut.push_back(value);
        row.push_back(value);
        if (rowEnd) scanned.rows.push_back(std::move(row)), row.clear();
    }
    if (!row.empty()) scanned.rows.push_back(std::move(row));
    return scanned;
}

using Rows = std::vector<std::vector<std::string>>;

TEST(CsvScanner, ReadsValuesAndRows) {
    const struct {
        const char* name;
        std::string text;
        Rows rows;
    } cases[] = {
        {"plain rows, LF and CR LF", "a,b\r\nc\n", {{"a", "b"}, {"c"}}},
        {"a quoted value holds the delimiter and line breaks", "\"x,y\r\nz\",w\n", {{"x,y\nz", "w"}}},
        {"a doubled quote is one quote", "\"say \"\"hi\"\"\",\"\"\n", {{"say \"hi\"", ""}}},
        {"blanks stay as written", " a , \"b\" \n", {{" a ", " \"b\" "}}},
        {"a quote inside a value is a character", "O\"Brien,x\n", {{"O\"Brien", "x"}}},
        {"text after the closing quote stays", "\"a\"b,c\n", {{"ab", "c"}}},
        {"an empty line is a row of one empty value", "a\n\nb", {{"a"}, {""}, {"b"}}},
        {"a delimiter at the end leaves an empty value to come", "a,", {{"a"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Scan(c.text).rows, c.rows) << c.name;
    // The options' first field is the delimiter, so with ';' the comma is an ordinary character.
    EXPECT_EQ(Scan("a;b,c\n", {';'}).rows, (Rows{{"a", "b,c"}}));
}

TEST(CsvScanner, CapsValuesAndTellsAnUnclosedQuote) {
    // With a cap of 3, "abcdef" and the quoted "ghijkl" are cut to three bytes and reported as
    // cut, while "mno", exactly 3 bytes, is whole.
    const Scanned capped = Scan("abcdef,\"ghijkl\",mno,pq\n", {',', 3});
    EXPECT_EQ(capped.rows, (Rows{{"abc", "ghi", "mno", "pq"}}));
    EXPECT_EQ(capped.cut, (std::vector<std::string>{"abc", "ghi"})) << "a value just at the cap is whole";
    const Scanned unclosed = Scan("a,b\nc,\"d\ne,f\n");
    EXPECT_EQ(unclosed.rows, (Rows{{"a", "b"}, {"c", "d\ne,f\n"}}));
    EXPECT_EQ(unclosed.unclosedLine, 2);
}

}  // namespace
