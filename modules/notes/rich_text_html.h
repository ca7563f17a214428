// Rich text to HTML: the records of a rich-text item, as the walker hands
// them over, written one by one into an open HTML file. Text bytes stay in
// the client's character set (LMBCS); the caller converts the finished file
// and learns from lmbcsSeen whether any multi-byte character was written.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "notes/notes_types.h"
#include "notes_bitmap.h"

// Paragraph styles remembered per rich-text item.
constexpr int kMaxParagraphStyles = 29;
// Image files named per message; further images write nothing.
constexpr int kMaxImages = 4000;
// The extensions of image files by kind: the stored image formats, then
// data of an unknown format kept as it is.
constexpr const char* kImageExtensions[] = {"gif", "jpg", "bmp", "bin"};
// Nested table levels with their own row marker; deeper levels share the last.
constexpr int kMaxTableDepth = 200;

struct ParagraphStyle {
    notes::WORD id = 0;
    bool bullet = false;
    bool numbered = false;
};

// What the renderer carries from record to record. The mail reader resets
// it per message (ResetHtmlMessage) and per rich-text item
// (ResetParagraphStyles).
struct RichTextHtml {
    std::FILE* out = nullptr;
    bool writeFailed = false;  // a write to out failed; the file is incomplete

    int pendingBreaks = 0;
    int tableDepth = 0;
    int rowMarker[kMaxTableDepth] = {};
    bool inTable = false;
    bool bulletListOpen = false;
    bool numberedListOpen = false;
    bool lmbcsSeen = false;
    // Bytes of a multi-byte character still to be copied unchanged.
    int rawPending = 0;

    // Image files: the work directory they go to ("" for the current one),
    // how many were named, the kind of each, and the one being written.
    std::string workDir;
    int imageCount = 0;
    std::vector<int> imageKinds;
    std::FILE* imageFile = nullptr;
    std::string imagePath;
    notes::DWORD imageSegments = 0;
    notes::DWORD imageSegmentsAnnounced = 0;
    // The Notes bitmap being collected, the file its tag names, and the
    // quality level (0-12) of the JPEG files.
    std::unique_ptr<BitmapState> bitmap;
    std::string bitmapPath;
    int imageQuality = 6;

    ParagraphStyle styles[kMaxParagraphStyles];
    int styleCount = 0;
};

// Starts a message: breaks, tables, lists, images and the character-set flag
// clear; image files go to workDir.
void ResetHtmlMessage(RichTextHtml& html, std::FILE* out, const char* workDir = "");
// Starts a rich-text item: no paragraph styles known.
void ResetParagraphStyles(RichTextHtml& html);

// Ends a rich-text item: finishes a pending bitmap and closes an image file
// still being written.
void EndRichTextItem(RichTextHtml& html);

// The walker's callback; context is a RichTextHtml. Always answers 0: a
// record it cannot read writes nothing.
notes::STATUS CDRecordToHtml(const char* record, notes::WORD recordType, notes::DWORD recordLength, void* context);

// Writes mark-up as it stands; a failed write sets writeFailed.
void WriteHtml(RichTextHtml& html, std::string_view text);
// Text escaped for HTML text and double-quoted attributes (no multi-byte
// handling: for names and URLs read from a record).
void WriteHtmlEscaped(RichTextHtml& html, std::string_view text);

// A lead byte of a multi-byte LMBCS character.
bool IsLmbcsGroupByte(unsigned char byte);
// The bytes of the LMBCS character that begins with Lead: a group byte and
// one byte in a single-byte group, or two in a double-byte group (a
// single-byte character there repeats the group byte) and Unicode.
size_t LmbcsCharacterLength(unsigned char Lead);
// One text byte, escaped for HTML text or attributes; the bytes of a
// multi-byte character go out unchanged.
void WriteHtmlChar(RichTextHtml& html, unsigned char byte);
// The opening tags of a text run in the font of a font id (face, attributes,
// colour, point size); answers the attribute byte whose closing tags the run
// writes.
unsigned WriteFontTags(RichTextHtml& html, const unsigned char fontId[4]);
// Eight bytes as 16 upper-case hex digits, from last backwards: a
// little-endian 64-bit value most significant byte first.
void FormatIdHex(const unsigned char* last, char out[17]);
