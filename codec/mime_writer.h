// The MIME writer: renders a mail record with its part files as one
// RFC-822/MIME message.
#pragma once

#include "mdat.h"
#include "system_time.h"

#include <cstddef>
#include <cstdio>
#include <string>

// Writes record to out, drawing boundaries from seed: a text, a slash and a
// number ("ABCDEFG/1"); boundaries are the text, a slash and the following
// numbers, and nested messages continue the same series, so every boundary
// of the output is distinct. When a body or an attached message that goes
// out as it stands holds the series, the text takes a mark of its own
// ("ABCDEFG=_1/2"). An attached message file (".eml") goes as a
// message/rfc822 part with its bytes unencoded where they are a message
// (attached_message.h), else as a base64 file. WriteContext is the address format handed to
// com_NameConvert for senders and recipients without an Internet address (may
// be null). With removePartFiles the record's part files are deleted
// afterwards. The record is left as it was. Returns 0.
// An S/MIME message's body is WriteSmimeBody's.
int WriteMimeMsg(mdat* record, FILE* out, const char* seed, const char* WorkDir,
                 const char* WriteContext, int removePartFiles);

// The body of an S/MIME record, from its Content-Type header on: a
// clear-signed message (a signed-entity part) as its multipart/signed entity
// byte for byte; an encrypted or opaque-signed one (a PKCS#7 "smime.p7m"
// beside no other file) as that content alone, typed application/pkcs7-mime
// with the smime-type its content has. False, nothing written, for a record
// that is no S/MIME message.
bool WriteSmimeBody(const mdat* record, FILE* out, const char* WorkDir);
// Whether WriteSmimeBody writes the record's body.
bool IsSmimeMessage(const mdat* record, const char* WorkDir);

// Writes record as a message file at Path (WriteMimeMsg, part files kept),
// for targets that keep an embedded message as a file of its own. False,
// logged, when the file cannot be written whole; nothing stays at Path then.
bool WriteMessageFile(mdat* record, const char* Path, const char* seed, const char* WorkDir,
                      const char* WriteContext);

// The address when it holds an at sign, else an empty text.
void DefaultAddress(const char* address, char* out, size_t outCap);

// Makes text a quoted string in place (inner quotes and backslashes escaped),
// unless it already is one or begins with '<'. A text that would not fit
// textCap is cut.
void QuoteDisplayName(char* text, size_t textCap);

// The record's MsgDate as calendar fields (UTC), or the current UTC time when
// the record has no date.
void MsgDateToSystemTime(const mdat* record, SYSTEMTIME* out);

// The charset an HTML file names: the text after "charset=" on the first line
// that holds it, without a leading quote and cut at a
// quote, apostrophe or semicolon. out (outCap, at most 31) is left unchanged
// when none is found.
void FindHtmlCharset(const char* path, char* out, size_t outCap);

// Keeps the characters a charset name is made of: the label goes into a
// header parameter.
std::string CharsetNameToken(const char* name);

// The charset an HTML part is in: the part's own, else the one its file
// declares, else the record's code page, else UTF-8 when the file is valid
// UTF-8 and windows-1252 when not.
std::string HtmlPartCharset(const mdat* record, const mdat_part* part, const char* path);

// Writes line (the header line just read from in) and the continuation lines
// that follow it there, each ended by CR LF; in is then back at the line after
// them.
void CopyContinuationLines(FILE* in, FILE* out, const char* line);
