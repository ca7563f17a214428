// The RFC-822/MIME reader: one Internet message from an open file into a
// cleared message record, its header lines as part 0 and its body as part
// files "%sPRT%03d%02d.TMP" in the work directory.
//
// Work directories end in '/'. The reader shares the line buffer of
// codec_options.h; calls never overlap.
#pragma once

#include "mdat.h"

#include <cstddef>
#include <cstdio>
#include <string>

// The decoded Subject text a parse keeps for AddTextPart.
inline constexpr size_t SUBJECT_TEXT_MAX = 2400;

// Results of Parse_RFC822_Msg.
enum : int {
    PARSE_OK = 0,        // parsed (also when a part could not be allocated)
    PARSE_SKIPPED = 1,   // skipped by a header or the skip hook, or empty
    PARSE_ERROR = -101,  // no record, nested too deep, or the MIME walk failed
    PARSE_FAILED = -102, // a part could not be written or decoded whole: the
                         // record lacks content of the message (logged)
};

// Reads one message from the file's current position. OuterBoundary is ""
// for a message of its own and the enclosing multipart's boundary for an
// embedded one; TopLevel is 1 for a message of its own. The caller releases
// the record's parts (com_Deallocate) whatever the result.
int Parse_RFC822_Msg(FILE* In, mdat* Record, const char* WorkDir, const char* OuterBoundary,
                     int TopLevel);

// Reads the Internet message an item carries (a Notes MIME body, a kept
// GroupWise "mime.822") as a message of its own. The item's subject went
// through the subject rules already and no raw copy of it is wanted, so
// neither applies to this reading.
int ParseCarriedMessage(FILE* In, mdat* Record, const char* WorkDir);

// Reads one line into gLineBuf at Offset: 1 when the file was already at its
// end, else 0. With Copy, each physical line's raw bytes go there with CR LF.
// With Unfold, folded continuation lines join the line.
int ReadHeaderLine(FILE* In, FILE* Copy, int Unfold, int Offset);
// Reads one body line as ReadHeaderLine does without Copy and Unfold, but
// keeps its TABs, and reads a line longer than the buffer in pieces: a piece
// that fills the buffer ends without its line end (BodyLineCut), and the
// next call reads on from there.
int ReadBodyLine(FILE* In, int Offset);
bool BodyLineCut();
// The line end bytes of the last body line as the file has them ("\n",
// "\r\n", "\r", "\r\r\n"); empty when the piece was cut or the file ended.
const char* BodyLineEnd();
// Reads and drops the rest of a body line that BodyLineCut says goes on.
void SkipRestOfLine(FILE* In);
// Bytes in gLineBuf after the last ReadHeaderLine or ReadBodyLine (lines may
// hold NUL bytes).
size_t HeaderLineLength();
// Bytes the last ReadHeaderLine wrote to its copy, line ends included.
size_t HeaderLineCopied();
// Moves the file to Offset and forgets what the line reader had read ahead.
int SeekLine(FILE* In, long Offset);
// Where the line reader stands in In, what it had read ahead included; -1
// offset when the file cannot tell.
struct LinePosition {
    long offset = -1;
    bool owedEmptyLine = false;
};
LinePosition TellLine(FILE* In);
// Puts the line reader back where TellLine found it.
int ReturnToLine(FILE* In, const LinePosition& At);

// The parts of a multipart body up to its end marker. Results: 0 the end
// marker came among a part's header lines, 3 a part ended at the end marker,
// 1 the file ended, PARSE_ERROR on a failure. Parts without a charset of
// their own take Charset, with CharsetMark (0 when a Content-Type declared
// it, else how it was assumed) as their PartAux1. Alternative says the
// multipart is multipart/alternative: its text parts are the body's
// alternatives, where a text after a body in any other multipart is a text
// beside it (PART_TEXT_BESIDE_BODY).
int ParseMimeParts(mdat* Record, const char* Boundary, const char* OuterBoundary,
                   const char* WorkDir, FILE* In, const char* Charset, int CharsetMark, bool Alternative = false);

// Results of CopyPartBody.
enum : int { BODY_NEXT_PART = 0, BODY_END_OF_FILE = 2, BODY_END_MARKER = 3 };
// Copies one part's body (Out may be null to skip it) up to its boundary
// line, decoding quoted-printable; Size > 0 copies that many bytes verbatim.
// *Len receives the bytes of the body as it stands in its charset. With
// ToUtf8 the text is written in UTF-8 from that table instead (not for a body
// of known size).
class SingleByteUtf8;
int CopyPartBody(FILE* In, FILE* Out, const char* Boundary, const char* OuterBoundary, int State,
                 int QuotedPrintable, const char* Charset, long long* Len, long long Size,
                 const SingleByteUtf8* ToUtf8 = nullptr);

// The code page of Charset; 0 when unknown.
int LineCodePage(const char* Charset);
// Whether the converter of CodePage gives every byte from 0x01 to 0x7F back
// unchanged (US-ASCII, the ISO-8859 and Windows families, KOI8, the EUC
// family...), as header bytes and ASCII text need. ESC is left out: it
// switches modes in the ISO-2022 charsets. UTF-7 and the UTF-16 family fail.
bool KeepsAscii(int CodePage);
// Copies In to Out (null: only reads it) converted from Charset to UTF-8,
// line by line, and a line longer than a third of the line buffer in pieces
// cut between characters; UTF-16 in pieces of whole characters. A byte
// sequence that does not decode becomes U+FFFD; *Undecodable (when given)
// receives how many did. False when the charset is unknown or a read or
// write failed.
bool CopyAsUtf8(FILE* In, FILE* Out, const char* Charset, size_t* Undecodable = nullptr);

// Post-processing of a parsed message's parts.
int FixHtmlCharset(mdat* Record, const char* WorkDir);
// The line FixHtmlCharset puts before the text of an HTML part: a META line
// that declares the part's label, Charset.
std::string HtmlLabelLine(const char* Charset);
int ParseEmbeddedEml(mdat* Record, const char* WorkDir);
int AddTextPart(mdat* Record, const char* WorkDir, const char* FullSubject);
void AddStickyNotePart(mdat* Record, const char* WorkDir);
