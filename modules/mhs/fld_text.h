// The message text of an ExpressIT record: leading "TO: "/"CC: " lines are
// recipients, the rest is the text part.
#pragma once

#include "mdat.h"

#include <string>

// A text of the folder file (ISO 8859-1) in UTF-8, as the record holds texts.
std::string FldTextUtf8(const std::string& Text);

// Appends a recipient unless the record holds RecipLimit already; the name
// is cut to 120 characters.
void AddFldRecipient(mdat* Record, int Type, const std::string& Name, const std::string& Address,
                     int RecipLimit);

// Writes the part file from the source text (77-byte lines), taking the
// recipient lines into the record. 0, or 1 when the part file cannot be
// created or written whole, or the source cannot be read whole. A source
// that cannot be opened gives a text saying so.
int SplitFldText(mdat* Record, const std::string& Source, const std::string& PartFile,
                 int RecipLimit);
