// Delimited text read as RFC 4180 has it, one value at a time and streaming:
// a value that begins with a double quote runs to the next double quote that
// is not doubled and may hold the delimiter and line breaks; any other value
// ends at the delimiter or at LF, which also ends the row. CR is dropped
// everywhere, so CR LF and LF end rows alike. Blanks are part of a value, as
// written; a quote that is not a value's first byte is an ordinary byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace velcore {

struct CsvScannerOptions {
    char delimiter = ',';
    // A value keeps at most this many bytes (the rest is read and dropped),
    // so no row can make memory grow past it.
    size_t valueMax = SIZE_MAX;
};

class CsvScanner {
public:
    // `nextByte` gives the text's next byte (0 to 255), or -1 at its end.
    // Lines are counted from `firstLine`.
    CsvScanner(std::function<int()> nextByte, CsvScannerOptions options, int firstLine = 1)
        : nextByte_(std::move(nextByte)), options_(options), line_(firstLine) {}

    // The next value, without its quotes, a doubled quote read as one;
    // rowEnd tells whether it ended its row. False at the end of the text
    // with nothing read. Text after a closing quote stays with the value.
    bool Next(std::string& value, bool& rowEnd);
    // The line the last value began on.
    int ValueLine() const { return valueLine_; }
    // The last value began with a double quote.
    bool Quoted() const { return quoted_; }
    // The last value's quote was never closed: it ran to the end of the text.
    bool Unclosed() const { return unclosed_; }
    // The last value was longer than valueMax: the bytes past it were dropped.
    bool Cut() const { return cut_; }

private:
    int Get();
    void Keep(std::string& value, int c);

    std::function<int()> nextByte_;
    CsvScannerOptions options_;
    int line_;
    int valueLine_ = 0;
    bool quoted_ = false, unclosed_ = false, cut_ = false;
};

}  // namespace velcore
