// Mail bodies in archive pages, which are UTF-8: a body in another charset is
// read in the charset it is in and converted, so that every character shows
// (the HTML5 parser under the sanitizer reads UTF-8 only).
#pragma once

#include <string>
#include <string_view>

// What tells the charset of one body part.
struct BodyDeclaration {
    std::string_view label;  // the part's charset, as its reader labelled it
    int labelMark = 0;       // its PartAux1: 0 when declared, else how the codec came by it
    bool html = false;       // an HTML part, whose META line may declare one
    int codePage = 0;        // the code page of the message the part belongs to
};

// Converts a body to UTF-8 in place, read in the charset the codec's rule
// (ReadTextAs) gives it as a browser would: the message's code page is what
// the headers suggest where no label declares a charset, unless the codec
// only assumed that label. ISO-8859-1 and US-ASCII are read as
// windows-1252, as browsers read them: mail so labelled uses its bytes 0x80
// to 0x9F for quotes and dashes. The line the codec puts before an HTML
// part, which restates its label, is no declaration of the body's own and
// stays; a byte-order mark goes. Charset (when given) receives the charset
// read. False when the body could not be converted (it then stays as it
// was).
bool BodyToUtf8(std::string& body, const BodyDeclaration& declared, std::string* charset = nullptr);
