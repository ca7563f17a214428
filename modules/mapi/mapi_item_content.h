// The content of an opened mail item: its body parts.
#pragma once

#include "mapi/mapi.h"
#include "mapi_report_text.h"
#include "module.h"

// How reading the body parts ended.
enum class BodyResult {
    kRead,        // every part added
    kPassOver,    // a body stream failed: the item is passed over
    kPartFailed,  // a part could not be added or written: the folder ends
};

// Adds the HTML body (when the message has one) as "HTML Part" and the plain
// body as "Message Text" (always, empty when the message has none). A
// report's first body ends with the report's block, and is its only one.
// HTML bodies get a charset declaration when they lack one, and lose their
// UTF-7 runs.
BodyResult ReadBodyParts(mdat* Record, mapi::IMessage* Message, const char* WorkDir, const ReportFacts& Report);

// Reads one body property into a part of the given name and type, empty when
// the message lacks the property. A stream that does not open is logged with
// Which ("VL Warning: Error %lu on OpenProperty (Which)") and adds no part:
// kPassOver.
BodyResult ReadBodyPart(mdat* Record, mapi::IMessage* Message, mapi::ULONG Tag, const char* Name, int Type,
                        const char* WorkDir, const char* Which);

// The HTML body tag the message's property list holds (the later of the two
// when it holds both), or 0.
mapi::ULONG HtmlBodyTag(mapi::IMessage* Message);

// /EIH: the message's transport headers as the part "Internet Headers.txt",
// rewritten to stand before a rebuilt message; a sender known by an X.500
// address takes the address of the From line. None when the message has no
// headers; kPartFailed when the part could not be added or written.
BodyResult ReadInternetHeaders(mdat* Record, mapi::IMessage* Message, const char* WorkDir);
