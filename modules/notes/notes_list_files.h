// The work files of list mode: the failed-id file that records the items a
// target refused, per folder, and the UNID list a folder is read from. Lines
// of any length are read within a bounded buffer: what runs past it is
// dropped, never written beyond it.
#pragma once

#include <cstdio>
#include <string>

// A line's longest kept text.
inline constexpr size_t kListLineCap = 200;

// The next line of In without its line end, at most Cap bytes of it; false
// at the end of the file.
bool ReadBoundedLine(std::FILE* In, std::string* Line, size_t Cap = kListLineCap);

// Copies the UNIDs of the failed-id lines listed under the folder Display
// (its "FolderNumber=" lines whose text after the first ';' is Display) to
// Out, one a line: every id up to the next folder's line, over the page
// separators "msgid=;". Answers how many were copied, -1 when Out failed.
int CopyFailedIds(std::FILE* In, const std::string& Display, std::FILE* Out);
