// Small text helpers of the reader: bounded copies that never split a UTF-8
// character, case-insensitive prefixes, and the parameter values of MIME
// header lines.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Copies at most MaxBytes bytes of Source (and never more than DestCap - 1)
// into Dest. A cut backs off to the start of the character it would split.
void CopyField(char* Dest, size_t DestCap, const char* Source, size_t MaxBytes = static_cast<size_t>(-1));

struct mdat;
// The record's notes whole, as com_ReadNotes reads them (a NUL left out) but
// with no cap; empty when it has none or they cannot be read.
std::string ReadWholeNotes(mdat* Record, const char* WorkDir);

// Copies a value into a record's field like CopyField; a value longer than
// the field holds is logged as cut, naming the field (What) and the item it
// belongs to (Whose), with both lengths in bytes. False when it was cut.
bool CopyFieldNamingCut(char* Field, size_t FieldCap, const char* Value, const char* What, const char* Whose);

// Copies a subject into a record's field like CopyField; a subject longer
// than the field holds is logged as cut, with both lengths in bytes.
void CopySubjectField(char* Field, size_t FieldCap, const char* Subject, size_t MaxBytes = static_cast<size_t>(-1));

// Length of the longest prefix of Text[0..Length) that ends on a character
// boundary (a lead byte with all its continuation bytes, or any ASCII byte).
size_t Utf8Boundary(const char* Text, size_t Length);

// Whether Text begins with Prefix, ASCII letters compared without regard to
// case.
bool StartsNoCase(const char* Text, std::string_view Prefix);

// Cuts Text at the first of the characters in Stops.
void CutAtAny(char* Text, const char* Stops);
// Removes every double quote.
void DropQuotes(char* Text);
// Removes blanks at the end.
void TrimEnd(char* Text);

// The file name parameter of a Content-Type or Content-Disposition line,
// whole: an RFC 2231 value ("name*=charset'lang'%XX", "name*0=" with its
// continuations "name*1=", ..., or "name*0*=") joined and decoded to UTF-8;
// else the "name=" value ("filename=" too), a quoted string with its
// quoted-pairs undone or a token cut at a semicolon; RFC 2047 encoded words in
// it decoded. Empty when the line has none.
std::string FileNameParameter(const char* Line);

// Copies a file name into a part's name field; one longer than the field
// holds is cut between characters keeping its extension, and the cut is
// logged unless the field held that cut name already.
void CopyFileNameField(char* Field, size_t FieldCap, std::string_view Name);

// The "boundary=" parameter: leading blanks skipped, cut at a semicolon,
// trailing blanks and quotes removed. Empty when the line has none.
void BoundaryParameter(const char* Line, char* Out, size_t OutCap);

// The default name of an image or audio part of a common type named anywhere
// in Text (a Content-Type line or value); null for other types.
const char* EmbeddedMediaName(const char* Text);

// "%sPRT%03d%02d.TMP" of the work directory, the record's Gen and the part.
std::string PartFilePath(const char* WorkDir, int Gen, int Part);

// Lines of a file, each with its line end: whole lines of any length, or,
// with a PieceMax, lines longer than that in pieces of PieceMax bytes.
class FileLines {
public:
    explicit FileLines(FILE* File, size_t PieceMax = 0) : file_(File), pieceMax_(PieceMax) {}
    ~FileLines();
    FileLines(const FileLines&) = delete;
    FileLines& operator=(const FileLines&) = delete;
    // The next line's (or piece's) length; -1 at the end of the file.
    long Next();
    char* Line() { return buffer_; }
    // Whether the last piece ended before its line's end.
    bool Cut() const { return cut_; }

private:
    FILE* file_;
    size_t pieceMax_;
    char* buffer_ = nullptr;
    size_t capacity_ = 0;
    bool cut_ = false;
};

// Length of Text[0..Length) without its line end (LF, CR LF).
size_t WithoutLineEnd(const char* Text, size_t Length);

// Length of the valid UTF-8 sequence at Text, or 0 when none starts there.
size_t Utf8SequenceLength(const unsigned char* Text);
// Whether Text is valid UTF-8.
bool IsUtf8(const char* Text);
