// The MIME writer: renders a mail record with its part files as one
// RFC-822/MIME message.
#pragma once

#include "mdat.h"
#include "system_time.h"

#include <cstddef>
#include <cstdio>

// Writes Record to Out. Seed is a text, a slash and a number ("ABCDEFG/1");
// boundaries are the text, a slash and the following numbers, and nested
// messages continue the same series, so every boundary of the output is
// distinct. WriteContext is the address format handed to com_NameConvert for
// senders and recipients without an Internet address (may be null). With
// RemovePartFiles the record's part files are deleted afterwards. The record
// is left as it was. Returns 0.
int WriteMimeMsg(mdat* Record, FILE* Out, const char* Seed, const char* WorkDir,
                 const char* WriteContext, int RemovePartFiles);

// Address when it holds an at sign, else an empty text.
void DefaultAddress(const char* Address, char* Out, size_t OutCap);

// Makes Text a quoted string in place (inner quotes and backslashes escaped),
// unless it already is one or begins with '<'. A text that would not fit
// TextCap is cut.
void QuoteDisplayName(char* Text, size_t TextCap);

// The record's MsgDate as calendar fields (UTC), or the current UTC time when
// the record has no date.
void MsgDateToSystemTime(const mdat* Record, SYSTEMTIME* Out);

// The charset an HTML file names: the text after "charset=" on the first line
// that holds it, without a leading quote and cut at a
// quote, apostrophe or semicolon. Out (OutCap, at most 31) is left unchanged
// when none is found.
void FindHtmlCharset(const char* Path, char* Out, size_t OutCap);

// Writes Line (the header line just read from In) and the continuation lines
// that follow it in In, each ended by CR LF; In is then back at the line after
// Line.
void CopyContinuationLines(FILE* In, FILE* Out, const char* Line);
