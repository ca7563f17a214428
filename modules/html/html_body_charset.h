// Mail bodies in archive pages, which are UTF-8: a body in another charset is
// read in the charset it declares and converted, so that every character
// shows (the HTML5 parser under the sanitizer reads UTF-8 only).
#pragma once

#include <string>
#include <string_view>

// What tells the charset of one body part.
struct BodyDeclaration {
    std::string_view label;  // the part's charset, as its reader labelled it
    bool labelAssumed = false;  // the reader assumed the label: nothing declared it
    bool html = false;       // an HTML part, whose META line may declare one
    int codePage = 0;        // the code page of the message the part belongs to
};

// The charset a body is read in, as a browser picks it: UTF-8 after a UTF-8
// byte-order mark; else the part's label unless it was only assumed, else
// (an HTML part) the charset its META line declares, else the message's
// code page, the first of them that names a known charset; without one,
// UTF-8 when the body is valid UTF-8, else windows-1252. ISO-8859-1 and
// US-ASCII are read as windows-1252, as browsers read them: mail so
// labelled uses its bytes 0x80 to 0x9F for quotes and dashes. The line the
// codec puts before an HTML part, which restates its label, is no
// declaration of the body's own.
std::string BodyCharset(const BodyDeclaration& declared, const std::string& body);

// Body converted from Charset to UTF-8 in place. False when it could not be
// converted (the body then stays as it was).
bool ConvertBodyToUtf8(std::string& body, const std::string& charset);
