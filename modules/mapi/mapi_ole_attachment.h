// OLE object attachments: the compound file an attachment holds, replaced
// by the content of its CONTENTS stream (a picture or a document).
#pragma once

#include <ole/ole.h>

#include <string>

// Copies the first stream named "CONTENTS" (or "?ONTENTS" with any first
// character) of Storage into Out, in chunks. 1 when its content is a Windows
// bitmap ("BM"), 0 when it is not, -1 when the storage has no such stream or
// the copy failed (Out then removed).
int ExtractOleContents(ole::IStorage* Storage, const std::string& Out);

// Replaces the part file at Path by the OLE object's content; a bitmap's
// name gets ".bmp". A file that is not a compound file, or one without
// contents, is left as it is.
void ConvertOleAttachment(const char* Path, std::string& Name, const char* WorkDir);
