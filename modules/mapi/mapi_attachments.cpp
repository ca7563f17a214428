#include "mapi_attachments.h"

#include "mapi_attach_writer.h"
#include "mapi_eml_attachment.h"
#include "mapi_handles.h"
#include "mapi_msg_copy.h"
#include "mapi_ole_attachment.h"
#include "mapi_message_object.h"
#include "mapi_settings.h"
#include "mapi_stream_copy.h"
#include "reader_text.h"
#include "smime_parts.h"
#include "velcore.h"
#include "velcore_rtf.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

using namespace mapi;

namespace {

// A name as long as a part holds, with room for the number a second
// attachment of the same name takes.
constexpr size_t kAttachmentNameMax = sizeof mdat_part::PartName - 12;

enum RowColumn : ULONG {
    kFileNameW, kNum, kSize, kLongFileNameW, kDataObj, kMimeTag, kDisplayNameA, kFileNameA, kContentIdW,
    kHidden, kLongFileNameA, kReplaceTime, kStartTime, kRowColumns
};
ULONG kRowTags[kRowColumns] = {0x3704001F, 0x0E210003, 0x0E200003, 0x3707001F, 0x3701000D,
                               0x370E001E, 0x3001001E, 0x3704001E, 0x3712001F, 0x7FFE000B,
                               0x3707001E, 0x7FF90040, 0x7FFB0040};
enum AttachColumn : ULONG { kMethod, kDisplayNameW, kOwnFileNameA, kOwnLongFileNameA, kFlags, kAttachColumns };
ULONG kAttachTags[kAttachColumns] = {0x37050003, 0x3001001F, 0x3704001E, 0x3707001E, 0x37140003};
// PR_ATTACH_FLAGS: the HTML body refers to the attachment (MHTML).
constexpr LONG kMhtmlReference = 4;

const SPropValue* PresentTag(const SPropValue* values, ULONG count, const ULONG* tags, ULONG c) {
    return values && c < count && values[c].ulPropTag == tags[c] ? &values[c] : nullptr;
}

std::string AttachmentText(const SRow& row, RowColumn c) {
    const SPropValue* v = PresentTag(row.lpProps, row.cValues, kRowTags, c);
    return v ? PropText(*v) : std::string();
}

bool StartsNoCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// Where an attachment's bytes come from: a MAPI stream, or the CONTENTS
// stream of an OLE storage that lives as long as the storage's object.
struct AttachmentSource {
    MapiRef<IStream> stream;
    MapiRef<IUnknown> storageObject;
    ole::Ref<ole::IStream> contents;

    explicit operator bool() const { return stream || contents; }
    void Release() {
        com::SafeRelease(contents.p);
        storageObject.reset();
        stream.reset();
    }
    bool Read(char* bytes, ULONG cb, ULONG* got) {
        return (stream ? stream->Read(bytes, cb, got) : contents->Read(bytes, cb, got)) == S_OK;
    }
};

// The attachment's name: its own properties, overridden by the table row's
// file names; a nameless one is named after its MIME tag.
std::string AttachmentName(const SRow& row, const SPropValue* own, ULONG ownCount, bool* mime) {
    std::string name;
    for (AttachColumn c : {kDisplayNameW, kOwnLongFileNameA, kOwnFileNameA})
        if (name.empty())
            if (const SPropValue* v = PresentTag(own, ownCount, kAttachTags, c)) name = PropText(*v);
    std::string fromRow;
    const bool unicode = !Settings().noUnicode;
    for (RowColumn c : {kLongFileNameW, kFileNameW, kLongFileNameA, kFileNameA}) {
        if (!fromRow.empty()) break;
        if ((c == kLongFileNameW || c == kFileNameW) && !unicode) continue;
        fromRow = AttachmentText(row, c);
    }
    if (!fromRow.empty()) name = fromRow;
    else if (name.empty()) {
        name = "attach.dat";
        const std::string tag = AttachmentText(row, kMimeTag);
        if (StartsNoCase(tag, "multipart")) {
            name = "message.eml";
            *mime = true;
        }
        else if (StartsNoCase(tag, "image/jpeg")) name = "image.jpg";
        else if (strcasecmp(tag.c_str(), "image/gif") == 0) name = "image.gif";
    }
    if (strcasecmp(AttachmentText(row, kDisplayNameA).c_str(), "Picture (Metafile)") == 0) name = "Image.wmf";
    char kept[kAttachmentNameMax + 1] = "";
    CopyFileNameField(kept, sizeof kept, name);
    return kept;
}

// Reads an embedded message into the nested record of a new message part,
// or saves it as a .msg file part.
void ReadEmbedded(mdat* record, IAttach* attach, const SRow& row, const char* workDir, bool asRecord) {
    if (Settings().debug) com_Log("debug: embedded attachment found");
    const std::string title = AttachmentText(row, kDisplayNameA);
    if (strcasecmp(title.c_str(), "Untitled") == 0 || strcasecmp(title.c_str(), "Naamloos") == 0) return;
    IUnknown* raw = nullptr;
    const HRESULT hr = attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_DEFERRED_ERRORS, &raw);
    if (hr != S_OK || !raw) {
        com_Log("VL Warning: Unable to open embedded message, error %lu", static_cast<unsigned long>(hr));
        return;
    }
    MapiRef<IMessage> inner(static_cast<IMessage*>(raw));
    if (!asRecord) {
        bool added = false;
        if (!AddMsgCopyPart(inner.get(), record, workDir, &added) || !added)
            com_Log("VL Warning: embedded message %s not kept", title.c_str());
        return;
    }
    mdat_part* part = com_AllocPart(record);
    mdat* nested = part ? com_AllocSubMsg(record, record->nparts) : nullptr;
    if (!nested) {
        com_Log("VL Warning: no part left for the embedded message %s", title.c_str());
        return;
    }
    part->PartType = PART_MESSAGE;
    nested->CodePage = record->CodePage;  // unless the message names its own
    // A message read only in part is left out; its uncounted slot and nested
    // record go with the record.
    if (!ReadMessageObject(inner.get(), nested, workDir)) {
        com_Log("VL Warning: embedded message %s not read whole, left out", nested->Subject);
        return;
    }
    ++record->nparts;
}

// The bytes of an OLE object: the object's compound file, or, where the
// store offers only a storage, its CONTENTS stream (then read as a by-value
// attachment). Empty, logged, when neither opens.
void OpenOleSource(IAttach* attach, LONG* method, AttachmentSource& source) {
    IUnknown* raw = nullptr;
    HRESULT hr = attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IStreamDocfile, 0, MAPI_DEFERRED_ERRORS, &raw);
    if (hr == S_OK && raw) {
        source.stream.reset(static_cast<IStream*>(raw));
        return;
    }
    if (hr != E_NOINTERFACE) {
        com_Log("VL Warning: error %lu on OpenProperty for attachment, method=%ld", static_cast<unsigned long>(hr),
                static_cast<long>(*method));
        return;
    }
    com_Log("VL Warning: StreamDocfile interface not supported, trying Storage");
    hr = attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IStorage, 0, MAPI_DEFERRED_ERRORS, &raw);
    if (hr != S_OK || !raw) {
        com_Log("VL Warning: unable to open storage for attachment: %lu", static_cast<unsigned long>(hr));
        return;
    }
    source.storageObject.reset(raw);
    hr = static_cast<IStorageObject*>(raw)->Storage()->OpenStream("CONTENTS", ole::STGM_SHARE_EXCLUSIVE,
                                                                  &source.contents.p);
    if (hr != S_OK || !source.contents) {
        com_Log("VL Warning: unable to open stream for CONTENTS: %lu", static_cast<unsigned long>(hr));
        source.storageObject.reset();
        return;
    }
    *method = ATTACH_BY_VALUE;
}

// Reads one attachment into a new part: by value, an OLE object, or an
// embedded message.
void ReadAttachment(mdat* record, IMessage* message, const SRow& row, const char* workDir, bool embedAsRecord) {
    const SPropValue* num = PresentTag(row.lpProps, row.cValues, kRowTags, kNum);
    IAttach* rawAttach = nullptr;
    const HRESULT opened = num ? message->OpenAttach(static_cast<ULONG>(num->Value.l), nullptr, 0, &rawAttach)
                               : MAPI_E_NOT_FOUND;
    if (opened != S_OK) {
        com_Log("VL Warning: unable to open attachment, error %lu", static_cast<unsigned long>(opened));
        return;
    }
    MapiRef<IAttach> attach(rawAttach);
    SPropTagArray columns{kAttachColumns, kAttachTags};
    ULONG count = 0;
    SPropValue* rawProps = nullptr;
    attach->GetProps(&columns, 0, &count, &rawProps);
    MapiProps own(rawProps);
    const SPropValue* methodValue = PresentTag(rawProps, count, kAttachTags, kMethod);
    LONG method = methodValue ? methodValue->Value.l : 0;
    if (method == ATTACH_EMBEDDED_MSG) {
        ReadEmbedded(record, attach.get(), row, workDir, embedAsRecord);
        return;
    }
    AttachmentSource source;
    if (method == ATTACH_OLE) {
        if (Settings().debug) com_Log("debug: OLE attachment found");
        OpenOleSource(attach.get(), &method, source);
    } else if (method == ATTACH_BY_VALUE) {
        if (Settings().debug) com_Log("debug: binary attachment found");
        IUnknown* raw = nullptr;
        const HRESULT hr = attach->OpenProperty(PR_ATTACH_DATA_BIN, &IID_IStream, 0, MAPI_DEFERRED_ERRORS, &raw);
        if (hr != S_OK) com_Log("VL Warning: error %lu on OpenProperty for attachment, method=%ld",
                                static_cast<unsigned long>(hr), static_cast<long>(method));
        else if (!raw) com_Log("VL Warning: unable to open stream for attachment, method=%ld", static_cast<long>(method));
        source.stream.reset(static_cast<IStream*>(raw));
    }
    if (!source) return;
    bool mime = false;
    std::string name = AttachmentName(row, rawProps, count, &mime);
    MakeUniquePartName(record, name);
    char path[1024];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, workDir, record->Gen, record->nparts);
    bool bitmap = false;
    if (!CopyChunksToFile([&](char* bytes, ULONG cb, ULONG* got) { return source.Read(bytes, cb, got); }, path,
                          &bitmap)) {
        com_Log("VL Warning: unable to copy attachment %s to %s", name.c_str(), path);
        std::remove(path);
        return;
    }
    source.Release();
    if (method != ATTACH_OLE && strcasecmp(name.c_str(), "Untitled Attachment") == 0)
        name += bitmap ? ".bmp" : ".jpg";
    const std::string contentId = AttachmentText(row, kContentIdW);
    if (Settings().debug) com_Log("debug: attachname=%s, contentid=%s", name.c_str(), contentId.c_str());
    if (strcasecmp(name.c_str(), "smime.p7m") == 0) mime = true;
    if (mime && ParseEmlAttachment(record, path, workDir)) return;
    int type = PART_FILE;
    if (!mime && strcasecmp(name.c_str(), "message.rtf") == 0 &&
        com_Convert_RTF(path, workDir, nullptr) == RTF_CONVERTED) {
        type = PART_HTML;
        name = "Message Text";
    } else if (!mime && method == ATTACH_OLE) {
        ConvertOleAttachment(path, name, workDir);
    }
    mdat_part* part = com_AllocPart(record);
    if (!part) {
        com_Log("VL Warning: no part left for attachment %s", name.c_str());
        std::remove(path);
        return;
    }
    part->PartType = type;
    com_strncpy(part->PartName, name.c_str(), sizeof part->PartName - 1);
    com_strncpy(part->ContentId, contentId.c_str(), sizeof part->ContentId - 1);
    // An attachment with a Content-ID that the store says the HTML does not
    // refer to is one the message came with as an attachment.
    const SPropValue* flags = PresentTag(rawProps, count, kAttachTags, kFlags);
    if (!contentId.empty() && flags && !(flags->Value.l & kMhtmlReference)) part->PartAux1 |= PART_MARKED_ATTACHMENT;
    // HTML converted from RTF is UTF-8, whatever the message's code page.
    if (type == PART_HTML) com_strncpy(part->Charset, "utf-8", sizeof part->Charset - 1);
    com_GetFileSize(path, &part->Len);
    ++record->nparts;
}

// A hidden attachment without content id is an exception of a recurring
// item: only its replace time is kept. False when the row is to be read.
bool PassHidden(const SRow& row, std::vector<FILETIME>& times) {
    const SPropValue* hidden = PresentTag(row.lpProps, row.cValues, kRowTags, kHidden);
    if (!hidden || !hidden->Value.b || PresentTag(row.lpProps, row.cValues, kRowTags, kContentIdW)) return false;
    if (Settings().debug) com_Log("debug: skipping hidden attachment");
    const SPropValue* replaced = PresentTag(row.lpProps, row.cValues, kRowTags, kReplaceTime);
    if (replaced && times.size() < kMaxHiddenTimes) times.push_back(replaced->Value.ft);
    return true;
}

}  // namespace

void MakeUniquePartName(const mdat* Record, std::string& Name) {
    std::set<std::string> taken;
    for (int i = 0; i < Record->nparts; ++i) taken.insert(Record->PartList[i]->PartName);
    const size_t dot = Name.rfind('.');
    const std::string base = Name.substr(0, dot), extension = dot == std::string::npos ? "" : Name.substr(dot);
    for (int n = 2; taken.count(Name); ++n) Name = base + std::to_string(n) + extension;
}

std::vector<FILETIME>& HiddenExceptionTimes() {
    static std::vector<FILETIME> times;
    return times;
}

void ReadAttachments(mdat* Record, IMessage* Message, const char* WorkDir, bool EmbedAsRecord, bool SkipHidden) {
    std::vector<FILETIME>& hiddenTimes = HiddenExceptionTimes();
    hiddenTimes.clear();
    IMAPITable* rawTable = nullptr;
    if (Message->GetAttachmentTable(0, &rawTable) != S_OK) return;
    MapiRef<IMAPITable> table(rawTable);
    SPropTagArray columns{kRowColumns, kRowTags};
    SRowSet* rawRows = nullptr;
    if (HrQueryAllRows(table.get(), &columns, nullptr, nullptr, 0, &rawRows) != S_OK) return;
    MapiRows rows(rawRows);
    if (Settings().debug) com_Log("debug: Attachments found: %d", static_cast<int>(rows->cRows));
    if (rows->cRows > kMaxAttachments)
        com_Log("VL Warning: message %s has %lu attachments, those past the %lu-th are not read", Record->Subject,
                static_cast<unsigned long>(rows->cRows), static_cast<unsigned long>(kMaxAttachments));
    for (ULONG i = 0; i < rows->cRows && i < kMaxAttachments; ++i) {
        if (SkipHidden && PassHidden(rows->aRow[i], hiddenTimes)) continue;
        ReadAttachment(Record, Message, rows->aRow[i], WorkDir, EmbedAsRecord);
    }
    // Outlook keeps a clear-signed message as its signed entity alone. One
    // read from an attachment among others (a signature wrapped with the
    // text, beside the files) is no whole message: its parts stay with the
    // others, and writers do not give the message back as it alone.
    if (rows->cRows > 1) {
        if (const int entity = SignedEntityPart(*Record); entity >= 0) {
            std::remove(PartFilePath(WorkDir, Record, entity).c_str());
            Record->PartList[entity]->PartName[0] = '\0';
        }
    }
}
