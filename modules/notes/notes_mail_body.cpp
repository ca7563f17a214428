/*
 * Turns a Notes mail note into the numbered parts of an mdat record: a text part first, then any
 * MIME body parts, rendered images and HTML, an RTF export, file attachments and extracted
 * objects. ClassifyBody picks the kind of body, and that kind decides what ReadMailParts renders
 * and what WriteReportText writes for delivery and failure reports. Each part's file is named by
 * its index through PartFilePath, and Record->nparts is that index. So a file is always placed at
 * index nparts before the part is counted. SettlePartTypes then adjusts part types after all parts
 * exist.
 */
#include "notes_mail_body.h"

#include "notes/notes_api.h"
#include "notes/notes_item_values.h"
#include "notes_log.h"
#include "notes_mime_read.h"
#include "notes_ole.h"
#include "notes_rtf_export.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_status_update.h"
#include "notes_text.h"
#include "rich_text_html.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Attachments with index 0 to 499 are extracted; later ones are only named in the log.
constexpr int kMaxAttachments = 500;
// The count covers attachment names ending in a picture extension. The check below runs for every
// attachment, so once the count reaches 20, that attachment and all later ones are skipped. This
// leaves at most 19 pictures.
constexpr int kMaxPictures = 20;
// Appended to an image's file name to form its part's Content-ID.
constexpr const char* kContentIdSuffix = "@01C77B50.1E294610";

// Plain concatenation, so WorkDir must already end in a separator: "/w/" and "body.htm" give
// "/w/body.htm".
std::string Work(const char* WorkDir, const char* Name) { return std::string(WorkDir) + Name; }

// 0 when the size cannot be read, so a missing file and an empty one look the same to callers.
long FileSize(const std::string& Path) {
    int size = 0;
    return com_GetFileSize(Path.c_str(), &size) ? size : 0;
}

// True only when the item exists; Type is meaningful only then.
bool HasItemOfType(notes::NOTEHANDLE Note, const char* Name, notes::WORD* Type) {
    notes::BLOCKID item;
    notes::DWORD length = 0;
    return notes::ItemInfo(Note, Name, static_cast<notes::WORD>(std::strlen(Name)), &item, Type, &length) ==
           notes::NOERROR;
}

// The note's GM time is split into local parts and rebuilt as a FILETIME for the attachment's
// part.
FILETIME LocalFileTime(const notes::TIMEDATE& Time) {
    notes::TIME t;
    t.GM = Time;
    notes::TimeToPartsInZone(&t);
    FILETIME out{};
    com_Create_FileTime(t.month, t.day, t.year, t.hour, t.minute, t.second, &out);
    return out;
}

// The rich text of Header, Body and Footer as "body.htm", converted; false
// when it could not be written.
bool RenderHtml(notes::NOTEHANDLE Note, const char* WorkDir, RichTextHtml& Html) {
    const std::string path = Work(WorkDir, "body.htm");
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        com_Log("VL Warning: cannot create %s", path.c_str());
        return false;
    }
    // Binds Html to the open stream and the work directory, where rendered images are saved.
    ResetHtmlMessage(Html, out, WorkDir);
    Html.imageQuality = gNotes.imageQuality;
    WriteHtml(Html, "<HTML><BODY>\n");
    WriteHtml(Html, "<META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n");
    // Items are written in this order into one document, and absent items are skipped. Paragraph
    // styles are reset per item so that none leaks from one item into the next.
    for (const char* item : {"Header", "Body", "Footer"}) {
        notes::WORD type = 0;
        if (!HasItemOfType(Note, item, &type)) continue;
        ResetParagraphStyles(Html);
        notes::RichTextItemEnumerate(Note, item, CDRecordToHtml, &Html);
        EndRichTextItem(Html);
    }
    WriteHtml(Html, "</BODY></HTML>\n");
    const bool closed = std::fclose(out) == 0;
    // Cleared once the stream is closed so that later use of Html cannot write to a closed file.
    Html.out = nullptr;
    if (!closed || Html.writeFailed) {
        com_Log("VL Warning: cannot write %s", path.c_str());
        std::remove(path.c_str());
        return false;
    }
    // Converted with CP850 as the source charset when no LMBCS text was seen during rendering.
    ConvertPartFile(path.c_str(), WorkDir, Html.lmbcsSeen ? nullptr : "CP850");
    return true;
}

// Copies an RTF document into Out without its opening "{\rtf1 " and its
// last two bytes, then removes it.
bool AppendRtfBody(const std::string& Rtf, std::FILE* Out) {
    std::FILE* in = std::fopen(Rtf.c_str(), "rb");
    if (!in) return false;
    const long size = FileSize(Rtf);
    // Offset 7 is the length of "{\rtf1 ", so the copy starts right after it.
    bool ok = std::fseek(in, 7, SEEK_SET) == 0;
    char buffer[8192];
    // Skips 7 leading and 2 trailing bytes: a 20-byte file copies bytes 7 to 17, 11 in all. A file
    // of 9 bytes or fewer copies nothing.
    for (long left = size - 9; ok && left > 0;) {
        const size_t n = std::fread(buffer, 1, std::min<long>(left, sizeof buffer), in);
        if (n == 0) break;
        ok = std::fwrite(buffer, 1, n, Out) == n;
        left -= static_cast<long>(n);
    }
    std::fclose(in);
    // The temporary file is removed whether or not the copy succeeded.
    std::remove(Rtf.c_str());
    // Two paragraph breaks end the copied body inside the outer group.
    return ok && std::fputs("\\par\\par ", Out) >= 0;
}

// The body through the client's RTF export as "msgtxt.rtf"; false when
// nothing was made.
bool ExportRtf(notes::NOTEHANDLE Note, const char* WorkDir) {
    // Runs only when the session asks for RTF export.
    if (!gSession.exportRtf) return false;
    const std::string path = Work(WorkDir, "msgtxt.rtf"), temp = Work(WorkDir, "temp.rtf");
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    // The exported body loses its own wrapper and is nested in this single group. When
    // ExportBodyRtf makes nothing, the file still holds an empty "{\rtf1 }" document and counts as
    // made.
    bool ok = std::fputs("{\\rtf1 ", out) >= 0;
    if (ExportBodyRtf(Note, WorkDir, temp)) ok = AppendRtfBody(temp, out) && ok;
    ok = std::fputs("}", out) >= 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    // A partial file is removed so that no broken RTF becomes a part.
    if (!ok) {
        com_Log("VL Warning: cannot write %s", path.c_str());
        std::remove(path.c_str());
    }
    return ok;
}

// The whole value of the first Body item as text, list entries joined by
// line breaks; empty when it is not text. Read from the item's value rather
// than into a buffer: a text body may run past any fixed size.
std::string BodyItemText(notes::NOTEHANDLE Note) {
    notes::BLOCKID item;
    notes::WORD type = 0;
    if (notes::ItemInfo(Note, "Body", 4, &item, &type, nullptr) != notes::NOERROR) return {};
    const void* value = nullptr;
    notes::DWORD length = 0;
    // Value points at length bytes of the item itself, so its full size is read without
    // truncation.
    if (notes::ItemQuery(Note, item, nullptr, 0, nullptr, nullptr, nullptr, &value, &length) != notes::NOERROR)
        return {};
    std::vector<std::string> entries;
    // TextEntries fails for non-text item types, and then the body is empty.
    if (!notes::TextEntries(type, std::string_view(static_cast<const char*>(value), length), &entries)) return {};
    std::string text;
    // Entries "a" and "b" become "a\nb".
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) text += '\n';
        text += entries[i];
    }
    return text;
}

// Part 0: the body as text. False when the note's body could not be read or
// its text part not written (logged): the mail would arrive without it.
bool AddTextPart(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note, const MailBodyKind& Kind) {
    // The text part is always the record's first, index 0, when the record starts empty.
    mdat_part* part = com_AllocPart(Record);
    if (!part) {
        com_Log("VL Error: allocPart failed!");
        return false;
    }
    // Text is first gathered in msgtxt.tmp, then CopyTextPart cleans it into the part's file and
    // removes it.
    const std::string text = Work(WorkDir, "msgtxt.tmp");
    notes::DWORD length = 0;
    bool whole = true;
    if (Kind.textItem) {
        const std::string body = BodyItemText(Note);
        std::FILE* out = std::fopen(text.c_str(), "wb");
        bool written = out && std::fwrite(body.data(), 1, body.size(), out) == body.size();
        if (out) written = std::fclose(out) == 0 && written;
        if (!written) {
            com_Log("VL Error: cannot write %s", text.c_str());
            whole = false;
        }
    } else {
        // A note without a Body item has no text; one whose Body item is
        // there and does not read lost it.
        notes::WORD bodyType = 0;
        // A not-found status counts as an error only when a Body item nonetheless exists.
        if (notes::STATUS s = notes::MailGetMessageBodyText(Note, nullptr, 78, text.c_str(), &length);
            s && ((s & notes::ERR_MASK) != notes::ERR_NOT_FOUND || HasItemOfType(Note, "Body", &bodyType))) {
            LogNotesError("MailGetMessageBodyText", s);
            com_Log("VL Error: the body of the note could not be read");
            whole = false;
        }
        // With gNotes.belloway set, the status update text is appended to the same file, and its
        // byte count is added to the part length.
        if (gNotes.belloway) {
            const long appended = AppendStatusUpdate(Note, text);
            if (appended < 0) {
                com_Log("VL Error: cannot write %s", text.c_str());
                whole = false;
            } else {
                length += static_cast<notes::DWORD>(appended);
            }
        }
    }
    com_strncpy(part->PartName, "Message Text", sizeof part->PartName - 1);
    part->PartType = PART_TEXT;
    // Zero for a text item, so SizeParts later takes the cleaned file's size.
    part->Len = Kind.textItem ? 0 : static_cast<int>(length);
    const std::string target = PartFilePath(Record, WorkDir, Record->nparts);
    if (!CopyTextPart(text, target)) {
        com_Log("VL Error: cannot write %s", target.c_str());
        whole = false;
    }
    // The part is counted even when its file failed, so the text part always holds index 0.
    ++Record->nparts;
    return whole;
}

// Whether the two files hold the same bytes, read side by side in blocks so
// that an attachment of any size is compared in constant memory.
bool SameBytes(const std::string& PathA, const std::string& PathB) {
    std::FILE* a = std::fopen(PathA.c_str(), "rb");
    // The second file is opened only when the first one opened; either missing gives false.
    std::FILE* b = a ? std::fopen(PathB.c_str(), "rb") : nullptr;
    bool same = a && b;
    char blockA[16384], blockB[16384];
    while (same) {
        const size_t n = std::fread(blockA, 1, sizeof blockA, a);
        // Both reads must return the same count with the same bytes. When one file is longer, the
        // other's shorter read breaks equality.
        same = std::fread(blockB, 1, sizeof blockB, b) == n && std::memcmp(blockA, blockB, n) == 0;
        // A short read marks the end of the first file. Equal files whose size is a multiple of
        // the block end on a 0-byte round that compares equal.
        if (n < sizeof blockA) break;
    }
    if (b) std::fclose(b);
    if (a) std::fclose(a);
    return same;
}

// Whether one of the parts From..To - 1 (the MIME body's) is a file of that
// name with those bytes: an attachment the client keeps in both places.
bool MimeHoldsFile(const mdat* Record, const char* WorkDir, int From, int To, const char* Name,
                   const std::string& Path) {
    // Sizes are compared first so that SameBytes reads only candidates of the same length.
    const long size = FileSize(Path);
    for (int i = From; i < To; ++i) {
        const mdat_part* part = Record->PartList[i];
        if (!part || part->PartType != PART_FILE || std::strcmp(part->PartName, Name) != 0) continue;
        const std::string file = PartFilePath(Record, WorkDir, i);
        if (FileSize(file) == size && SameBytes(file, Path)) return true;
    }
    return false;
}

// False when an attachment the note names could not be extracted (logged).
bool AddAttachments(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note, bool HasObjects, int MimeFrom,
                    bool* File00, FILETIME Times[2]) {
    bool whole = true;
    // Fixed before the loop so that only the MIME parts, never attachments added here, are
    // compared.
    const int mimeTo = Record->nparts;
    int pictures = 0;
    // The loop ends early, returning whole, at the first index the note has no attachment for.
    for (int i = 0; i < kMaxAttachments; ++i) {
        notes::BLOCKID item;
        char name[512] = "";
        notes::DWORD size = 0;
        notes::TIMEDATE created{}, modified{};
        if (!notes::MessageAttachmentGet(Note, static_cast<notes::WORD>(i), &item, name, sizeof name, &size, &created,
                                         &modified)) {
            return whole;
        }
        std::string partName = name;
        // Certain names beginning with a backslash get a fixed fax part name; the comparison and
        // the part use partName.
        if (name[0] == '\\' && std::strstr(name, "RightFax")) partName = "Fax Attachment.tif";
        if (std::strncmp(name, "atta1.dat", 9) == 0 || strncasecmp(name, "mime001.txt", 11) == 0) continue;
        // Recorded so that NameFile00Part can rename that part from the body text later.
        if (std::strncmp(name, "FILE00", 6) == 0) *File00 = true;
        // When objects were extracted separately, their STG and EXT files are skipped so they are
        // not added twice.
        if (HasObjects && (std::strncmp(name, "STG", 3) == 0 || std::strncmp(name, "EXT", 3) == 0)) continue;
        // Written before the skip checks below, so the caller's Times ends holding the times of
        // the last attachment to reach here. AddObjectParts then uses those times.
        Times[0] = LocalFileTime(created);
        Times[1] = LocalFileTime(modified);
        for (const char* ext : {".jpg", ".jpeg", ".png", ".gif"})
            if (com_FindNoCase(name, ext, 0)) {
                ++pictures;
                break;
            }
        if (pictures >= kMaxPictures) {
            com_Log("VL Info: too many image files, skipping remaining");
            continue;
        }
        if (Record->nparts >= MAX_PARTS) {
            com_Log("VL Warning: no part left for attachment %s", name);
            continue;
        }
        // The file is extracted to the next index before a part is allocated; each skip after this
        // point removes it.
        const std::string target = PartFilePath(Record, WorkDir, Record->nparts);
        if (notes::STATUS s = notes::NSFNoteExtractFile(Note, item, target.c_str(), nullptr)) {
            if ((s & notes::ERR_MASK) == notes::ERR_EXTRACT_FAILED) com_Log("VL Error: unable to extract file (2)");
            else LogNotesError("NSFNoteExtractFile 2", s);
            com_Log("VL Error: attachment %s could not be read", name);
            std::remove(target.c_str());
            whole = false;
            continue;
        }
        // A file the MIME body already gave as a part, with the same name and bytes, is dropped.
        if (MimeFrom < mimeTo && MimeHoldsFile(Record, WorkDir, MimeFrom, mimeTo, partName.c_str(), target)) {
            std::remove(target.c_str());
            continue;
        }
        mdat_part* part = com_AllocPart(Record);
        if (!part) {
            com_Log("VL Warning: no part left for attachment %s", name);
            std::remove(target.c_str());
            continue;
        }
        com_strncpy(part->PartName, partName.c_str(), sizeof part->PartName - 1);
        part->PartType = PART_FILE;
        part->Len = static_cast<int>(FileSize(target));
        part->AttachCreated = Times[0];
        part->AttachModified = Times[1];
        ++Record->nparts;
    }
    // Past the limit of attachments asked for: named, not dropped silently.
    notes::BLOCKID item;
    char name[512] = "";
    notes::DWORD size = 0;
    notes::TIMEDATE created{}, modified{};
    // Continues from index 500 only to log the names that were not added.
    for (int i = kMaxAttachments; notes::MessageAttachmentGet(Note, static_cast<notes::WORD>(i), &item, name,
                                                              sizeof name, &size, &created, &modified);
         ++i)
        com_Log("VL Warning: attachment %s past the first %d not added", name, kMaxAttachments);
    return whole;
}

// Parts with no length yet take their part file's size.
void SizeParts(mdat* Record, const char* WorkDir) {
    // Nested messages are sized recursively through their own parts.
    for (int i = 0; i < Record->nparts; ++i) {
        mdat_part* part = Record->PartList[i];
        if (!part) continue;
        NOTES_DEBUG("debug: PartType=%d, Len=%d, Name=%s", part->PartType, part->Len, part->PartName);
        if (part->Len == 0) part->Len = static_cast<int>(FileSize(PartFilePath(Record, WorkDir, i)));
        if (part->PartType == PART_MESSAGE && part->SubMsg) SizeParts(part->SubMsg, WorkDir);
    }
}

// When the Body text (up to 2000 bytes) starts with " - ", the first FILE00 part takes the rest as
// its name. For example, " - report.pdf" gives "report.pdf", truncated to the name field.
void NameFile00Part(mdat* Record, notes::NOTEHANDLE Note) {
    char text[2001] = "";
    notes::ItemAsText(Note, "Body", '\n', text, sizeof text);
    if (std::strncmp(text, " - ", 3) != 0) return;
    for (int i = 0; i < Record->nparts; ++i)
        if (std::strncmp(Record->PartList[i]->PartName, "FILE00", 6) == 0) {
            com_strncpy(Record->PartList[i]->PartName, text + 3, sizeof Record->PartList[i]->PartName - 1);
            return;
        }
}

}  // namespace

// The format takes the directory, the record's Gen and the index; paths over 4095 bytes are cut.
std::string PartFilePath(const mdat* Record, const char* WorkDir, int Index) {
    char path[4096];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, WorkDir, Record->Gen, Index);
    return path;
}

// Moves Source to the next index's part file. When no part can be allocated, Source is removed.
// When the rename fails, nullptr is returned with Source left in place and nparts unchanged.
mdat_part* AddFilePart(mdat* Record, const char* WorkDir, const std::string& Source, const std::string& Name,
                       int Type) {
    mdat_part* part = com_AllocPart(Record);
    if (!part) {
        com_Log("VL Warning: no part left for %s", Name.c_str());
        std::remove(Source.c_str());
        return nullptr;
    }
    const std::string target = PartFilePath(Record, WorkDir, Record->nparts);
    if (std::rename(Source.c_str(), target.c_str()) != 0) {
        com_Log("VL Warning: cannot move %s to %s (error %d)", Source.c_str(), target.c_str(), errno);
        return nullptr;
    }
    com_strncpy(part->PartName, Name.c_str(), sizeof part->PartName - 1);
    part->PartType = Type;
    part->Len = static_cast<int>(FileSize(target));
    ++Record->nparts;
    return part;
}

// Adds each ';'-separated name from the work directory as a file part, stopping at the first empty
// entry, so "a;;b" adds only "a". Times may be null.
void AddObjectParts(mdat* Record, const char* WorkDir, const std::string& ObjectList, const FILETIME* Times) {
    for (int i = 0;; ++i) {
        const std::string name = GetListEntry(i, ObjectList);
        if (name.empty()) return;
        mdat_part* part = AddFilePart(Record, WorkDir, Work(WorkDir, name.c_str()), name, PART_FILE);
        if (part && Times) {
            part->AttachCreated = Times[0];
            part->AttachModified = Times[1];
        }
    }
}

// GetListEntry(1, "a;b;c") gives "b"; an index past the last entry gives "".
std::string GetListEntry(int N, const std::string& List) {
    size_t start = 0;
    for (int i = 0; i < N; ++i) {
        start = List.find(';', start);
        if (start == std::string::npos) return "";
        ++start;
    }
    const size_t end = List.find(';', start);
    return List.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Copies From into To with each NUL turned into a line break and each 0xFF into a blank, but only
// at the first byte of a character. The trail count carries across buffer boundaries. A missing
// source yields an empty part file and true, and From is always removed.
bool CopyTextPart(const std::string& From, const std::string& To) {
    std::FILE* in = std::fopen(From.c_str(), "rb");
    std::FILE* out = std::fopen(To.c_str(), "wb");
    bool ok = out != nullptr;
    if (in && out) {
        char buffer[8192];
        // Bytes still to come of the current character; they are its bytes
        // in its group (0xFF is the last letter of several), never blanks.
        size_t trail = 0;
        for (size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
            for (size_t i = 0; i < n; ++i) {
                const auto byte = static_cast<unsigned char>(buffer[i]);
                if (trail > 0) --trail;
                else if (byte == '\0') buffer[i] = '\n';
                else if (byte == 0xFF) buffer[i] = ' ';
                else trail = LmbcsCharacterLength(byte) - 1;
            }
            ok = std::fwrite(buffer, 1, n, out) == n;
        }
        ok = ok && !std::ferror(in);
    }
    if (in) std::fclose(in);
    if (out && std::fclose(out) != 0) ok = false;
    std::remove(From.c_str());
    return ok;
}

// Form names and the Body item type decide the kind. A composite Body, or HTML that will be
// rendered, is never treated as MIME. A text Body, or gNotes.inotes, selects the plain text route.
MailBodyKind ClassifyBody(notes::NOTEHANDLE Note, const char* Form) {
    MailBodyKind kind;
    kind.html = std::strcmp(Form, "HTMLForm") == 0;
    kind.deliveryReport = std::strcmp(Form, "Delivery Report") == 0 || std::strcmp(Form, "Return Receipt") == 0;
    kind.nonDelivery = std::strcmp(Form, "NonDelivery Report") == 0;
    notes::WORD bodyType = 0;
    const bool hasBody = HasItemOfType(Note, "Body", &bodyType);
    if (hasBody && bodyType == notes::TYPE_HTML) kind.html = true;
    const bool rendering = gNotes.htmlRender && !kind.deliveryReport && !kind.nonDelivery;
    kind.mime = notes::ItemIsPresent(Note, "$MIMETrack") || notes::ItemIsPresent(Note, "MIME_Version") ||
                (hasBody && bodyType == notes::TYPE_MIME_PART);
    if ((hasBody && bodyType == notes::TYPE_COMPOSITE) || (kind.html && rendering)) kind.mime = false;
    kind.textItem = (hasBody && bodyType == notes::TYPE_TEXT) || gNotes.inotes;
    return kind;
}

bool ReadMailParts(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note, const MailBodyKind& Kind) {
    RichTextHtml html;
    // HTML rendering is used only for a rich text body that is none of the other kinds.
    const bool render = gNotes.htmlRender && !Kind.deliveryReport && !Kind.nonDelivery && !Kind.mime && !Kind.html &&
                        !Kind.textItem;
    const bool htmlMade = render && RenderHtml(Note, WorkDir, html);
    const bool rtfMade = gNotes.exRtf && !Kind.mime && ExportRtf(Note, WorkDir);

    // Objects are extracted before attachments so that the attachment loop can skip their STG and
    // EXT files.
    const std::string objects = ExtractNoteObjects(Note, WorkDir);

    bool whole = AddTextPart(Record, WorkDir, Note, Kind);
    // False here only when even the text part could not be allocated.
    if (Record->nparts == 0) return false;
    // A MIME body's HTML, inline images, files and embedded messages.
    const int mimeFrom = Kind.mime ? AddMimeBodyParts(Record, WorkDir, Note) : Record->nparts;
    for (int i = 0; i < html.imageCount; ++i) {
        // Image index and kind give names such as "image_0.png", and the Content-ID is that name
        // plus the suffix.
        const std::string name = "image_" + std::to_string(i) + "." + kImageExtensions[html.imageKinds[i]];
        const std::string file = Work(WorkDir, name.c_str());
        // A bitmap that could not be saved left no file: no part either.
        if (access(file.c_str(), F_OK) != 0) continue;
        if (mdat_part* part = AddFilePart(Record, WorkDir, file, name, PART_FILE))
            std::snprintf(part->ContentId, sizeof part->ContentId, "%s%s", name.c_str(), kContentIdSuffix);
    }
    // The rendered HTML becomes a part only when RTF export is off.
    if (htmlMade && !gNotes.exRtf)
        if (mdat_part* part = AddFilePart(Record, WorkDir, Work(WorkDir, "body.htm"), "Message.htm", PART_HTML))
            com_strncpy(part->Charset, "UTF-8", sizeof part->Charset - 1);
    // Removes body.htm whether it was unused or its move failed; after a successful move it is
    // already gone.
    std::remove(Work(WorkDir, "body.htm").c_str());
    if (rtfMade) AddFilePart(Record, WorkDir, Work(WorkDir, "msgtxt.rtf"), "Message.rtf", PART_FILE);

    bool file00 = false;
    FILETIME times[2] = {};
    // AddAttachments is called first so that it runs even when the text part failed.
    whole = AddAttachments(Record, WorkDir, Note, !objects.empty(), mimeFrom, &file00, times) && whole;
    // Runs before object parts are added; those already get their length from AddFilePart.
    SizeParts(Record, WorkDir);
    AddObjectParts(Record, WorkDir, objects, times);
    if (file00) NameFile00Part(Record, Note);
    return whole;
}

// Only for reports. A delivery report overwrites part 0's file and sets its length. A failure
// report adds its own text part. The old subject is quoted in the text before being replaced.
void WriteReportText(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note, const MailBodyKind& Kind) {
    if (!Kind.deliveryReport && !Kind.nonDelivery) return;
    char recipient[251] = "";
    notes::ItemTextRead(Note, "IntendedRecipient", recipient, sizeof recipient);
    std::string subject;
    if (Kind.deliveryReport) {
        char when[80] = "";
        notes::TIMEDATE delivered{};
        notes::WORD n = 0;
        if (notes::ItemTimeRead(Note, "DeliveredDate", &delivered))
            notes::TimeToText(&delivered, when, sizeof when, &n);
        const std::string path = PartFilePath(Record, WorkDir, 0);
        std::FILE* out = Record->nparts > 0 ? std::fopen(path.c_str(), "wb") : nullptr;
        if (!out || std::fprintf(out, "Delivery Confirmation Report\n\nYour document:    %s\nwas delivered to: %s\n"
                                      "at:               %s\n", Record->Subject, recipient, when) < 0 ||
            std::fclose(out) != 0)
            com_Log("VL Warning: cannot write %s", path.c_str());
        else Record->PartList[0]->Len = static_cast<int>(FileSize(path));
        subject = std::string("Delivered: ") + Record->Subject;
    } else {
        char reason[251] = "";
        notes::ItemTextRead(Note, "FailureReason", reason, sizeof reason);
        const std::string file = Work(WorkDir, "report.tmp");
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (!out || std::fprintf(out, "Delivery Failure Report\n\nYour document:        %s\nwas not delivered to: %s\n"
                                      "because:              %s\n", Record->Subject, recipient, reason) < 0 ||
            std::fclose(out) != 0)
            com_Log("VL Warning: cannot write %s", file.c_str());
        else AddFilePart(Record, WorkDir, file, "Non-Delivery Report.txt", PART_TEXT);
        // The new subject carries the failure reason, not the original subject.
        subject = std::string("Delivery Failure: ") + reason;
    }
    com_strncpy(Record->Subject, subject.c_str(), sizeof Record->Subject - 1);
}

// An HTML part of length 2 becomes text. With two or more HTML parts, the first named "mime.txt"
// in any case becomes text. Inline parts become files, and every HTML part after the first becomes
// a file named "HTML Attachment.html". For example, three HTML parts keep only the first as HTML.
void SettlePartTypes(mdat* Record) {
    int html = 0;
    for (int i = 0; i < Record->nparts; ++i) {
        mdat_part* p = Record->PartList[i];
        if (p->PartType == PART_HTML && p->Len == 2) p->PartType = PART_TEXT;
        if (p->PartType == PART_HTML) ++html;
    }
    if (html >= 2)
        for (int i = 0; i < Record->nparts; ++i)
            if (Record->PartList[i]->PartType == PART_HTML && strcasecmp(Record->PartList[i]->PartName, "mime.txt") == 0) {
                Record->PartList[i]->PartType = PART_TEXT;
                break;
            }
    bool first = true;
    for (int i = 0; i < Record->nparts; ++i) {
        mdat_part* p = Record->PartList[i];
        if (p->PartType == PART_INLINE) p->PartType = PART_FILE;
        if (p->PartType != PART_HTML) continue;
        if (!first) {
            p->PartType = PART_FILE;
            com_strncpy(p->PartName, "HTML Attachment.html", sizeof p->PartName - 1);
        }
        first = false;
    }
}
