// The codec's options and the state its units share.
//
// The codec is a static library linked into each module that uses it, with
// hidden symbols, so every module has its own copy of these variables: a
// module sets them once while its switch parser runs at logon, and a few of
// them again around single calls. Codec calls never overlap (one job, one
// thread per process), so the shared buffers below are plain globals.
#pragma once

#include <cstddef>
#include <cstdio>

// Per-module behaviour of the codec.
enum : int {
    VARIANT_MAIN = 0,     // the Exchange/Outlook and WorkMail modules
    VARIANT_NOTES = 1,    // the Lotus Notes module
    VARIANT_EXPRESS = 2,  // the Outlook Express and calendar-file module
};

extern int CodecVariant;

// Reader options.
extern int gKeepRawRfc;        // keep a byte copy of a top-level message as "RAWRFC.dat"
extern int gInlineTextAsFile;  // a named inline text part becomes PART_FILE
extern int gLogSubject;        // build the subject line, log it and ask the skip hook
extern int gSkipCalendarMsgs;  // skip text/calendar messages, drop text/calendar parts
extern int gMetaCharsetScan;   // HTML parts take their charset from their meta tag
extern int gMaxRecips;         // the parser adds no recipient past this many
inline constexpr size_t ATTACH_DIR_CAP = 1024;
extern char gAttachDir[ATTACH_DIR_CAP];  // where "Attachment:" and "FileID:" files live; ends in '/'

// MIME writer options.
extern int gIncludeHeaders;    // use the PART_HEADERS part (see gHeadersFromPart)
extern int gHeadersFromPart;   // with gIncludeHeaders: that part is the header block
extern int gGroupRecipLines;   // senders and recipients without an Internet address get none made
extern int gHexMessageId;      // a missing Message-ID is made from ItemHash
extern int gHtmlAsBase64;      // HTML bodies are written base64-encoded
extern int gHeadersOnly;       // the message ends after the Date header
extern int gWriteAllParts;     // walk every part even when an HTML part exists
inline constexpr size_t DATE_ZONE_CAP = 16;
extern char gDateZone[DATE_ZONE_CAP];  // numeric zone text that ends the Date header

// Base64 output.
extern int gBase64LineBreaks;  // a line end after 72 characters (always in VARIANT_EXPRESS)
extern int gBase64LfOnly;      // those line ends are LF alone

// Calendar writer options and the caller's output.
extern FILE* gVCalFile;        // output of WriteVCalEvent, WriteFoldedText, WriteCalAttachment
extern char* gCalNotesBuf;     // caller's buffer of at least CAL_NOTES_BUF_MIN bytes
inline constexpr size_t CAL_NOTES_BUF_MIN = 32769;
extern int gVCalWrapper;       // VCALENDAR block with VERSION, PRODID, VTIMEZONE per event
extern int gUtcTimes;          // times without a zone are written in UTC form
extern int gOracleExtras;      // five further properties per event
extern int gEmbedCalAttach;    // PART_FILE parts are embedded as ATTACH properties
extern int gCalUtf8;           // calendar texts stay UTF-8 instead of the record's code page
extern int gWriteAttendees;    // ATTENDEE lines are written

// The module's answer to a subject line under gLogSubject: nonzero skips the
// message. A module registers its hook once; without one nothing is skipped.
using SkipSubjectHookProc = int (*)(const char* SubjectLine);
void SetSkipSubjectHook(SkipSubjectHookProc hook);
int SkipSubjectHook(const char* SubjectLine);

// Shared buffers.
inline constexpr size_t LINE_BUF_SIZE = 200000;
inline constexpr size_t LINE_MAX_CHARS = 199990;  // a longer line is cut, the rest dropped
extern char gLineBuf[LINE_BUF_SIZE];
inline constexpr size_t WORK_BUF_SIZE = 100000;
extern char gWorkBuf[WORK_BUF_SIZE];

// The base64 encoder's state: up to three pending bytes, their count, and the
// length of the current output line.
struct Base64State {
    unsigned char pending[3];
    int count;
    int lineLength;
};
extern Base64State gBase64;

// The parser's nesting depth of embedded messages, its depth of multiparts
// nested in multiparts, and its count of embedded messages; a top-level parse
// resets all three. Each depth stops at MAX_NEST_DEPTH, which bounds the
// reader's recursion whatever the input.
inline constexpr int MAX_NEST_DEPTH = 30;
extern int gNestDepth;
extern int gMultipartDepth;
extern int gEmbeddedCount;
// Set when a part of the message being read could not be written or decoded
// whole (a full disk, say): the top-level parse then answers PARSE_FAILED.
extern int gPartLost;
// Set when a multipart/signed part was read inside a multipart: the message
// it belongs to then keeps its body as it came (smime_parts.h).
extern bool gSignedPartSeen;

// The message separator string of the current variant, compared at the start
// of lines: "From -" in VARIANT_EXPRESS, else "From ".
const char* MessageSeparator();
