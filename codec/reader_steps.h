// Steps of the header parser that other reader files and the tests use.
#pragma once

#include "mdat.h"

#include <cstddef>
#include <cstdio>
#include <string>

// The longest part name a part's header lines give that the parsers keep.
inline constexpr size_t kPartNameMax = 500;

// The value of a header line: the text after its first colon (and after a
// semicolon right behind it), without leading blanks; the whole line when it
// has no colon.
const char* HeaderValue(const char* Line);

// One of the English month abbreviations anywhere in Text, in any case.
bool HasMonthName(const char* Text);

// Adds each address of a To, CC or BCC value as a recipient of RecipType.
void ParseAddressList(mdat* Record, const char* Value, int RecipType);
// Adds one recipient unless the record holds gMaxRecips already.
void AddRecipient(mdat* Record, int RecipType, const char* Name, const char* Address);
// An address as the record keeps it: a quoted local part ending in '".' is
// cut after its quote; bytes that are not valid UTF-8 are dropped.
void CleanAddress(char* Address, size_t AddressCap);

// Sets Part's Len to Size. A size the record's 32-bit field cannot hold is
// clamped to its largest value and logged, never wrapped.
void SetPartLen(mdat_part* Part, long long Size);
// The size of the file at Path; -1 when it cannot be read.
long long PartFileSize(const char* Path);
// Closes a part file the reader wrote; false, logged, when a write or the
// close failed (the part's content is then incomplete, and the message is
// marked as having lost a part).
bool ClosePartFile(FILE* File, const char* Path);
// Opens a part file for writing; null, logged and marked as a lost part,
// when it cannot be created.
FILE* OpenPartFile(const std::string& Path);
// Moves the file at From into the place of the part file To; false (logged)
// when To could not take it, which then keeps its old bytes.
bool ReplacePartFile(const std::string& From, const std::string& To);

// Copies the message from In's position to its end (the next separator line
// of a mailbox file, or the end of the file) into a "RAWRFC.dat" part, and
// puts In back where it was.
void SaveRawRfc(FILE* In, mdat* Record, const char* WorkDir);
// The same copy, after Prefix, into a new part named Name of Type, ending
// also before a line of OuterBoundary (an embedded message's end; "" for
// none) without the line end that belongs to it; false (logged) when the part
// could not be written whole.
bool SaveRawMessagePart(FILE* In, mdat* Record, const char* WorkDir, const char* Name, int Type,
                        const std::string& Prefix, const char* OuterBoundary);
// "Attachment:" names: one part per bare file name found in gAttachDir.
void AddListedAttachments(mdat* Record, const char* Value, const char* WorkDir);
// "Attachment-name:" names: given in order to the parts AddListedAttachments made.
void NameMhsAttachments(mdat* Record, const char* Value);
// "FileID:" value: the named file of gAttachDir becomes the content of the
// most recently listed attachment.
void CopyFileIdAttachment(mdat* Record, const char* Value, const char* WorkDir);
// The path of Name inside gAttachDir when gAttachDir is set and Name is a bare
// file name; empty otherwise.
bool AttachDirPath(const char* Name, char* Out, size_t OutCap);

// The FILETIME of now (UTC).
FILETIME CurrentUtcTime();
// Year, month and so on of a FILETIME.
struct CalendarTime {
    int year, month, day, hour, minute;
};
CalendarTime ToCalendar(const FILETIME& Date);

// A message without a usable Date header takes its date from its first line
// (a mailbox separator line) or from the last "Received:" header, else now,
// marked DateDefaulted.
void ApplyDateFallback(mdat* Record, const char* FirstLine, const char* ReceivedDate, bool HadFrom);

// What the bytes of a text or HTML part's file hold, noted as the body is
// written so that turning the part into UTF-8 need not read the file again.
// The reader keeps the note in the part's PartAux2 until the charset step.
enum : int {
    BYTES_UNKNOWN = 0,    // not noted: the file must be read
    BYTES_ASCII = 1,      // no byte is NUL, ESC or above 0x7F
    BYTES_EIGHT_BIT = 2,  // no NUL, but ESC or bytes above 0x7F
    BYTES_WITH_NUL = 3,
    BYTES_CLASS = 3,     // the bits of the four above
    BODY_DECODED = 4,    // a base64 body, decoded as it was written
    BODY_IN_UTF8 = 8,    // a text body, written in UTF-8 from its charset
    BYTES_NOT_UTF8 = 16, // with a class: not every byte is valid UTF-8
};
// The table that turns a plain text body into UTF-8 as it is written, when
// the charset step would rewrite that part in UTF-8 anyway: the first text
// part of Record (the part that becomes its body text), not of known Size,
// whose declared label gives a single-byte charset (Charset and CharsetMark
// as the part keeps them; see DeclaredTextCharset). Null otherwise, and for the
// Notes reader, which looks at the written bytes first.
class SingleByteUtf8;
const SingleByteUtf8* TextToUtf8AsWritten(const mdat* Record, int State, const char* Charset, int CharsetMark,
                                          long long Size);
// The note of the body the last CopyPartBody wrote: a class for a text
// part, BODY_DECODED for a base64 body it decoded, else BYTES_UNKNOWN.
int LastBodyBytes();

// Whether the last CopyPartBody ended with Result at a line of Boundary; a
// part walker asks after an embedded message whose body ran up to its own
// boundary line.
bool LastBodyEndedAt(const char* Boundary, int Result);
// Whether the last CopyPartBody ended at a boundary line of a multipart
// being walked other than Boundary's: one that encloses Boundary's.
bool LastBodyEndedOutside(const char* Boundary);

// Keeps Boundary among those of the multiparts being walked while it lives:
// a body ends at a boundary line of any of them.
class EnclosingBoundary {
public:
    explicit EnclosingBoundary(const char* Boundary);
    ~EnclosingBoundary();
    EnclosingBoundary(const EnclosingBoundary&) = delete;
    EnclosingBoundary& operator=(const EnclosingBoundary&) = delete;
};
