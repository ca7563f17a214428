// Reads the logical lines of a calendar file: folded lines joined, quoted-
// printable decoded, texts made UTF-8. Memory stays fixed whatever the file
// holds: a physical line is read whole however long it is, and a joined line
// keeps at most kVcsLineMax bytes (the rest is dropped with a warning).
#pragma once

#include "vcs_settings.h"

#include <cstddef>
#include <cstdio>
#include <sys/types.h>
#include <memory>

inline constexpr size_t kVcsLineMax = 64000;

class VcsLineReader {
public:
    VcsLineReader(FILE* File, VcsSettings& Settings);
    VcsLineReader(const VcsLineReader&) = delete;
    VcsLineReader& operator=(const VcsLineReader&) = delete;

    // The next logical line into Line(): 0, or 1 at the end of the file.
    // QuotedPrintable: the entry's quoted-printable flag.
    int Next(bool QuotedPrintable);
    // Gives the line just read again at the next Next (the line that begins
    // the next entry, met before the current one ended).
    void Unread() { held_ = true; }
    // The file offset of the line Next gives next.
    off_t Offset() const { return held_ ? lineStart_ : ftello(file_); }
    // Goes to a file offset that Offset gave; false when the file cannot.
    bool Seek(off_t Offset);
    // The next physical line as it stands (line end removed) when it begins
    // with a space or TAB, without that character; false otherwise (the line
    // is left to be read next).
    bool NextFolded();
    char* Line() { return buffer_.get(); }
    // The number of the physical line Line() began on, counted from 1; 0
    // after a Seek, where the count is lost.
    long LineNumber() const { return counted_ ? lineNumber_ : 0; }
    // Whether text after a CR within a physical line of Line() was dropped:
    // the line end of the line it was lost, and that line with it.
    bool LostText() const { return lostText_; }
    // The physical lines read so far; 0 after a Seek.
    long LinesRead() const { return counted_ ? physical_ : 0; }

private:
    // Appends one physical line at Length; false at the end of the file.
    bool AppendPhysical(size_t& Length);
    int Peek();
    void Finish(bool QuotedPrintable);

    FILE* file_;
    VcsSettings& settings_;
    // Room for a joined line after its conversion to UTF-8 (up to three bytes
    // per byte from code page 850).
    static constexpr size_t kCap = 3 * kVcsLineMax + 1;
    std::unique_ptr<char[]> buffer_;
    bool cut_ = false;
    bool held_ = false;    // Line() is to be given again
    off_t lineStart_ = 0;  // the file offset of Line()
    long physical_ = 0;    // physical lines read so far
    long lineNumber_ = 0;
    bool counted_ = true;  // physical_ counts from the start of the file
    bool lostText_ = false;
};
