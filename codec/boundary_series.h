// The boundaries of one MIME output.
#pragma once

#include <set>
#include <string>
#include <string_view>

// Boundaries drawn from a seed: a text, a slash and a number ("ABCDEFG/1");
// each is the text, a slash and the next number, and nested messages draw
// from the same series, so every boundary of the output is distinct.
//
// Bytes the output copies as they stand (text bodies, header blocks,
// attached message files) may hold the series: a message file this writer
// wrote holds the very same one. Fed those bytes first, the series moves to
// a text of its own ("text=_1/", "text=_2/", ...) that none of them holds
// anywhere, letter case ignored as readers compare boundaries: no line of a
// part then begins with a boundary of the output.
class BoundarySeries {
public:
    explicit BoundarySeries(const char* Seed);

    // Bytes of one copied file, in order; EndOfFile after its last.
    void Feed(std::string_view Bytes);
    void EndOfFile();

    std::string Next();

private:
    void Scan(size_t Limit);
    void NoteMark(std::string_view After);

    std::string text_;        // the seed's text before its slash
    std::string foldedText_;  // the same in lower case, as sought
    std::string window_;      // fed bytes in lower case not yet scanned whole
    std::set<long> taken_;    // marks the fed bytes hold (0: the seed's own)
    long mark_ = -1;          // chosen at the first boundary drawn
    long number_ = 0;
};
