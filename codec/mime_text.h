// Texts of the MIME writer: header values made safe and encoded, folded
// header lines, body copies and dates. Internal to the codec.
#pragma once

#include "mdat.h"

#include <cstdio>
#include <string>
#include <string_view>

// CR, LF and the other control characters (TAB aside) as blanks: nothing
// from an item can start a new header line.
std::string HeaderSafe(std::string_view Text);

// Text as RFC 2047 encoded words where it needs them, in the charset of
// CodePage when that holds it, else UTF-8. Charset (may be null) gets the
// charset name of CodePage.
std::string EncodeHeaderText(std::string_view Text, int CodePage, std::string* Charset);

// Text as one quoted string, its quotes and backslashes escaped.
std::string QuotedString(std::string_view Text);

// An unstructured value (Subject): the text when it is all ASCII, else one run
// of encoded words for the whole of it, so quotes and brackets in it come
// back as they were.
std::string EncodeUnstructured(std::string_view Text, int CodePage);

// "Name" <address>, "Name" without an address, or <address> without a name;
// the name quoted and encoded as needed.
std::string MailboxText(std::string_view Name, std::string_view Address, int CodePage);

// A parameter value (name=, filename=): one quoted string, encoded words
// inside it when the name is not ASCII.
std::string ParameterValue(std::string_view Name, int CodePage);

// The file name parameter of a Content-Disposition line: filename="..." for
// an ASCII name (at most a record's part name, well within a line), else RFC 2231 segments in UTF-8 ("filename*0*=utf-8''...",
// "filename*1*=..."), so that a name of any length is read whole.
std::string FileNameParameterLines(std::string_view Name, int CodePage);

// "Name: value" and a line end, folded at blanks so that lines stay short.
void WriteHeader(FILE* Out, std::string_view Name, std::string_view Value);

// Reads one line of In without its line end; false at the end of the file.
bool ReadLine(FILE* In, std::string& Line);

bool StartsWithNoCase(std::string_view Text, std::string_view Prefix);

// The body of a text or HTML part after its Content-type line: a transfer
// encoding line when the file needs one (8-bit bytes or lines longer than
// 998 octets: quoted-printable), the blank line and the text with CR LF line
// ends. A line beginning with the message separator gets a '>' before it. A
// file that cannot be opened gives the blank line only.
void WriteTextBody(FILE* Out, const char* Path);

// "Date: " text of a UTC date in the process zone, with the offset in force on
// that date; the current time for a record without a date.
std::string MimeDateText(const mdat* Record);
