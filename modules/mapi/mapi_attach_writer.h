// Attachments of items being written: the record's parts as MAPI
// attachments, streamed from their part files, and RTF bodies.
#pragma once

#include "mapi/mapi.h"
#include "mdat.h"

#include <string>
#include <vector>

// How the writer takes one part of the record. The writer decides some parts
// differently from the record (a second HTML body becomes an attachment) and
// keeps those decisions here, so the record itself stays as it was read.
struct PartView {
    int type = PART_SKIP;
    std::string name;
};
std::vector<PartView> PartViews(const mdat* Record);

// The path of a part's file in the work directory.
std::string PartFilePath(const char* WorkDir, const mdat* Record, int Index);

// What a mail message's attachments need besides the record.
struct AttachInput {
    const char* WorkDir = "";
    const char* WriteContext = "";
    int CodePage = 0;              // /QEB code page of the names (0 none)
    const std::string* Body = nullptr;  // the body text written (rendering positions, signatures)
    std::string smimeFile;         // /SMIME: the encrypted content, attached as "smime.p7m"
    std::string signedEntityFile;  // a clear-signed message as it came, attached as "smime.p7m"
};

// Attaches the parts of a mail message: files by value (with content ids of
// inline images), nested records as embedded messages. An RTF body part is
// not attached; its file path goes to RtfPath. 1 when every file attached
// had a content id and at least one was attached, else 0. An attachment that
// fails is logged and left out.
int Parse_AttachList(const mdat* Record, const std::vector<PartView>& Parts,
                     mapi::IMessage* Message, const AttachInput& In, std::string& RtfPath);

// Attaches the file parts of a contact, calendar entry or task with the
// properties such items carry. 0 always.
int AddAttachments(const mdat* Record, mapi::IMessage* Item, std::string& RtfPath,
                   const char* WorkDir);

// Writes an RTF file as the item's compressed RTF body. 1 written, 0 failed.
int SetRtfBody(mapi::IMessage* Item, const std::string& RtfFile);
