// Texts between the client's character set (LMBCS) and the job's (UTF-8):
// single texts, the fields and part files of a record. The direction is set
// at Logon from the job's systems: reading from Notes converts to UTF-8,
// writing into Notes converts from it; Notes to Notes does both, each side
// in its own copy of the module.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "mdat.h"

enum class TextDirection { None, Read, Write };

void SetTextDirection(TextDirection Direction);
TextDirection CurrentTextDirection();
// The direction of a job from its source and target system codes, for the
// copy of the module that reads (Reader) or writes.
TextDirection TextDirectionOf(int SourceSystem, int TargetSystem, bool Reader);

// Converts a NUL-terminated text in place; the result holds at most Limit
// bytes (the buffer holds Limit + 1) and is cut on a character boundary.
// Answers its length. A text that is not valid in its character set is left
// as it is.
size_t ConvertText(char* Text, size_t Limit);
// The record's texts and text part files, once per record (TextConverted).
int ConvertRecordText(mdat* Record, const char* WorkDir);
void ConvertPartTexts(mdat* Record, int Nested, const char* WorkDir);
// A part of index Index of a record whose part files carry Gen.
void ConvertPart(mdat_part& Part, int Index, int Nested, int Gen, const char* WorkDir);
// Converts a part file through "msgtxt.tmp" in the work directory, which
// replaces it once complete. 1 converted, 0 not (the file then stands as it
// was).
int ConvertPartFile(const char* Path, const char* WorkDir, const char* Charset);
// The length of the longest prefix of at most Max bytes that ends on a
// UTF-8 character boundary.
size_t Utf8Prefix(std::string_view Text, size_t Max);
// Whether Text begins with Prefix, letters in either case.
bool StartsNoCase(const std::string& Text, const char* Prefix);
// Text with its letters lower case (addresses compared without case).
std::string LowerCase(std::string_view Text);
// A text from the client's LMBCS to UTF-8, and from UTF-8 to LMBCS of at
// most Limit bytes, whatever the job's direction; empty when it does not
// convert.
std::string NotesTextToUtf8(std::string_view Lmbcs);
std::string Utf8ToNotesText(std::string_view Utf8, size_t Limit);
// An attachment name from UTF-8 to LMBCS of at most Limit bytes, logged when
// it changes: '/' and '\' become '_' (the client takes the name for a path
// and keeps only what follows the last of them), and a name too long is cut
// between characters keeping its extension. Empty when it does not convert.
std::string NotesFileName(std::string_view Utf8, size_t Limit);
// Copies an LMBCS stream to Out as UTF-8; false when it is not LMBCS or a
// read or write fails.
bool LmbcsStreamToUtf8(std::FILE* In, std::FILE* Out);
// A text in the named charset to UTF-8, in place (Cap bytes with the NUL).
void CharsetToUtf8(char* Text, size_t Cap, const char* Charset);
