// Rewrites of part files the read loop has written: the Internet headers
// made fit to stand before a rebuilt message, and HTML bodies given a
// charset declaration or freed of UTF-7. Each goes through a work file and
// replaces the part file only when the whole new text was written.
#pragma once

#include <string>

// Keeps the header lines up to the first empty line, without Content-Type
// (and its continuation line when it has parameters). For a sender known
// only by an X.500 address ("CN=" in it), Sender becomes the address of the
// From line. Answers the bytes kept (two for each line end), 0 when the
// file was left as it was.
long RewriteInternetHeaders(const char* Path, const char* WorkDir, std::string& Sender);

// Puts a META charset declaration of the code page before the HTML.
bool AddHtmlMetaCharset(const char* Path, const char* WorkDir, int CodePage);

// Decodes the UTF-7 runs ("+ADw-") of an HTML body; "+-" and runs that are
// not UTF-7 stay as they are.
bool FixHtmlUtf7(const char* Path, const char* WorkDir);

// The same rewrites of text in memory, for the fuzz targets.
std::string FixUtf7Line(const std::string& Line);
