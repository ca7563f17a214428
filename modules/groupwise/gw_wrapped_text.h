// Message bodies as the part files keep them: lines of at most 80 bytes
// ending in CR LF.
#pragma once

#include <cstdio>
#include <string_view>

// Writes Text to File: CRs dropped, each LF ends a line, a line that reaches
// 80 bytes broken at its last blank (dropped) or else after 80 bytes, on a
// UTF-8 character boundary; each line ends in CR LF. A text over 200000 bytes
// is first cut at its first "Content-Transfer-Encoding: base64". False when a
// write failed.
bool WriteWrappedText(std::string_view Text, std::FILE* File);

// Writes a document description to File as lines ending in LF: a line break
// of the text parts words as a blank does; a line ends with the word that reaches its 62nd
// byte (the blank after it goes), a word that would take a line past 511
// bytes is broken there on a UTF-8 character boundary, and leading blanks
// are dropped. False when a write failed.
bool WriteDescriptionLines(std::string_view Text, std::FILE* File);
