// The body and the parts of a mail note: the text part, the HTML rendering
// of its rich text with the images it names, the RTF export, attachments,
// embedded objects, and the texts of delivery reports.
#pragma once

#include <string>

#include "mdat.h"
#include "notes/notes_types.h"

struct MailBodyKind {
    bool mime = false;
    bool html = false;
    bool textItem = false;
    bool deliveryReport = false;
    bool nonDelivery = false;
};

MailBodyKind ClassifyBody(notes::NOTEHANDLE Note, const char* Form);
// Adds the body parts, images, attachments and objects of the note. False
// when the body or an attachment the note holds could not be read (logged):
// the mail is not whole.
bool ReadMailParts(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note, const MailBodyKind& Kind);
// Rewrites the text part of a delivery or non-delivery report.
void WriteReportText(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note, const MailBodyKind& Kind);
// The part types the writers expect: a 2-byte HTML part is text, one HTML
// body only, inline parts as files.
void SettlePartTypes(mdat* Record);

// The N-th entry (from 0) of a list separated by ';'; empty past its end.
std::string GetListEntry(int N, const std::string& List);
// Copies a body text file (LMBCS), NUL as line feed and a 0xFF that stands
// for itself as blank, and removes the source; false when the copy could not
// be written.
bool CopyTextPart(const std::string& From, const std::string& To);
// The part file of part Index of the record.
std::string PartFilePath(const mdat* Record, const char* WorkDir, int Index);
// A new part whose content is the file at Source, moved into its part file;
// null (the file removed) when the record takes no more parts.
mdat_part* AddFilePart(mdat* Record, const char* WorkDir, const std::string& Source, const std::string& Name,
                       int Type);
// The files an OLE object list names in the work directory as file parts,
// with the attachment times Times (created, modified) when given.
void AddObjectParts(mdat* Record, const char* WorkDir, const std::string& ObjectList, const FILETIME* Times);
