/*
 * Defines the option variables, shared buffers and reader state declared in codec_options.h, with
 * their starting values: HTML meta-tag charset scanning, base64 line breaks, the VCALENDAR wrapper
 * and UTC times are on, recipients stop at 5000, and every other flag, count, buffer and path
 * starts empty or zero. The skip-subject hook is stored behind a setter.
 */
#include "codec_options.h"

int CodecVariant = VARIANT_MAIN;

int gKeepRawRfc = 0;
int gInlineTextAsFile = 0;
int gLogSubject = 0;
int gSkipCalendarMsgs = 0;
int gMetaCharsetScan = 1;
int gMaxRecips = 5000;
char gAttachDir[ATTACH_DIR_CAP] = "";

int gIncludeHeaders = 0;
int gHeadersFromPart = 0;
int gGroupRecipLines = 0;
int gHexMessageId = 0;
int gHtmlAsBase64 = 0;
int gHeadersOnly = 0;
int gWriteAllParts = 0;
char gDateZone[DATE_ZONE_CAP] = "";

int gBase64LineBreaks = 1;
int gBase64LfOnly = 0;

FILE* gVCalFile = nullptr;
char* gCalNotesBuf = nullptr;
int gVCalWrapper = 1;
int gUtcTimes = 1;
int gOracleExtras = 0;
int gEmbedCalAttach = 0;
int gCalUtf8 = 0;
int gWriteAttendees = 0;

char gLineBuf[LINE_BUF_SIZE];
char gWorkBuf[WORK_BUF_SIZE];
// Zero-initialised, so the encoder starts with no pending bytes and an empty output line.
Base64State gBase64 = {};
int gNestDepth = 0;
int gMultipartDepth = 0;
int gEmbeddedCount = 0;
int gPartLost = 0;
bool gSignedPartSeen = false;

namespace {
// Only SetSkipSubjectHook writes this pointer; SkipSubjectHook reads it.
SkipSubjectHookProc gSkipSubjectHook = nullptr;
}

void SetSkipSubjectHook(SkipSubjectHookProc hook) { gSkipSubjectHook = hook; }

int SkipSubjectHook(const char* SubjectLine) {
    return gSkipSubjectHook ? gSkipSubjectHook(SubjectLine) : 0;
}

const char* MessageSeparator() { return CodecVariant == VARIANT_EXPRESS ? "From -" : "From "; }
