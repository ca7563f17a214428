// Splits a contact CSV file into values, one at a time, streaming: a quoted
// value runs to the next double quote that is not doubled and may hold line
// ends; an unquoted one ends at the delimiter or at LF, which also ends the
// row. CR is dropped everywhere. A value keeps at most kContactValueMax bytes
// (the rest is skipped), so no row can make memory grow.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>

inline constexpr size_t kContactValueMax = 8192;

class ContactCsvScanner {
public:
    ContactCsvScanner(FILE* file, std::string path, char delimiter, int firstLine)
        : file_(file), path_(std::move(path)), delimiter_(delimiter), line_(firstLine) {}

    // The next value into value; rowEnd tells whether it ended its row.
    // False at the end of the file with nothing read.
    bool Next(std::string& value, bool& rowEnd);
    // The line the scanner stands on (1-based).
    int Line() const { return line_; }

private:
    int Get();
    void Keep(std::string& value, int c);

    FILE* file_;
    std::string path_;
    char delimiter_;
    int line_;
};
