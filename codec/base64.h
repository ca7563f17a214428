// The codec's base64 encoder, shared by the MIME writer, the calendar writer
// and module code that encodes data of its own. Its state is gBase64
// (codec_options.h): a producer resets it, adds bytes one by one and flushes
// every third byte and once at the end.
#pragma once

#include <cstdio>

// Clears the pending bytes and the line length before an encoding.
void ResetBase64();

// Writes the pending bytes as one group of four characters ('=' padded) and
// clears them; nothing when none is pending. Lines end after 72 characters
// when gBase64LineBreaks is on (always in VARIANT_EXPRESS), with CR LF or,
// under gBase64LfOnly, LF. UrlSafe selects the URL-safe alphabet (never in
// VARIANT_EXPRESS).
void FlushBase64(FILE* Out, int UrlSafe = 0);

// The same group appended to Buffer at *Position, which moves past it; no line
// ends and no terminator.
void Base64ToBuffer(char* Buffer, int* Position);

// Adds one byte to the pending group, flushing it when it holds three.
void AddBase64Byte(FILE* Out, unsigned char Byte);

// Encodes the rest of In to Out from a reset state. LinePrefix, when given,
// starts every output line (the calendar writer's folded values).
void EncodeStreamBase64(FILE* In, FILE* Out, const char* LinePrefix);

// Encodes the whole file at Path the same way.
// 0 when the file cannot be opened (nothing written), else 1.
int EncodeFileBase64(const char* Path, FILE* Out, const char* LinePrefix = nullptr);

// A MIME part body: "Content-Transfer-Encoding: base64", a blank line, the
// file in base64 and a line end. 0 when the file cannot be opened (then
// nothing is written), else 1.
int WriteBase64Part(FILE* Out, const char* Path);
