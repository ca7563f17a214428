// Text and file utilities the mail-system modules share: UTF-8 and UTF-16
// conversions into the caller's buffers, and counted file opens.
#pragma once

#include <cstddef>
#include <cstdio>

// UTF-16 to UTF-8, writing at most 2 * Capacity bytes including the
// terminator (Capacity in characters, 0 meaning 256); a character that does
// not fit is left out with the rest. Out null converts in place: Text's
// buffer receives the UTF-8 bytes. Answers the bytes written, terminator
// included.
size_t Utf16ToUtf8(char16_t* Text, char* Out, size_t Capacity);

// UTF-8 to UTF-16 inside the same buffer, which holds 2 * Capacity bytes:
// at most Capacity - 1 characters and a terminating zero. Answers the bytes
// of the characters kept; text that is not UTF-8 gives "N/A".
size_t Utf8ToWideInPlace(char* Buffer, size_t Capacity);

// Windows-1252 text as UTF-16, in one module buffer of 16500 characters
// that the next call overwrites.
const char16_t* AnsiToWide(const char* Text);

// fopen and fclose with a count of the files open through them.
std::FILE* CountedFopen(const char* Path, const char* Mode);
int CountedFclose(std::FILE* File);
int CountedOpenFiles();

// 1 when the first N bytes of A and B agree, else 0.
int BytesEqual(const void* A, const void* B, size_t N);
