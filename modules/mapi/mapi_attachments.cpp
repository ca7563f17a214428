#include "mapi_attachments.h"

#include "mapi_handles.h"
#include "mapi_message_object.h"
#include "mapi_settings.h"
#include "mapi_stream_copy.h"
#include "velcore.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <set>

using namespace mapi;

namespace {

constexpr size_t kNameCap = 255;

enum RowColumn : ULONG {
    kFileNameW, kNum, kSize, kLongFileNameW, kDataObj, kMimeTag, kDisplayNameA, kFileNameA, kContentIdW,
    kHidden, kLongFileNameA, kReplaceTime, kStartTime, kRowColumns
};
ULONG kRowTags[kRowColumns] = {0x3704001F, 0x0E210003, 0x0E200003, 0x3707001F, 0x3701000D,
                               0x370E001E, 0x3001001E, 0x3704001E, 0x3712001F, 0x7FFE000B,
                               0x3707001E, 0x7FF90040, 0x7FFB0040};
enum AttachColumn : ULONG { kMethod, kDisplayNameW, kOwnFileNameA, kOwnLongFileNameA, kAttachColumns };
ULONG kAttachTags[kAttachColumns] = {0x37050003, 0x3001001F, 0x3704001E, 0x3707001E};

const SPropValue* Present(const SPropValue* values, ULONG count, const ULONG* tags, ULONG c) {
    return values && c < count && values[c].ulPropTag == tags[c] ? &values[c] : nullptr;
}

std::string RowText(const SRow& row, RowColumn c) {
    const SPropValue* v = Present(row.lpProps, row.cValues, kRowTags, c);
    return v ? PropText(*v) : std::string();
}

bool StartsNoCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The attachment's name: its own properties, overridden by the table row's
// file names; a nameless one is named after its MIME tag.
std::string AttachmentName(const SRow& row, const SPropValue* own, ULONG ownCount) {
    std::string name;
    for (AttachColumn c : {kDisplayNameW, kOwnLongFileNameA, kOwnFileNameA})
        if (name.empty())
            if (const SPropValue* v = Present(own, ownCount, kAttachTags, c)) name = PropText(*v);
    std::string fromRow;
    const bool unicode = !Settings().noUnicode;
    for (RowColumn c : {kLongFileNameW, kFileNameW, kLongFileNameA, kFileNameA}) {
        if (!fromRow.empty()) break;
        if ((c == kLongFileNameW || c == kFileNameW) && !unicode) continue;
        fromRow = RowText(row, c);
    }
    if (!fromRow.empty()) name = fromRow;
    else if (name.empty()) {
        name = "attach.dat";
        const std::string tag = RowText(row, kMimeTag);
        if (StartsNoCase(tag, "multipart")) name = "message.eml";
        else if (StartsNoCase(tag, "image/jpeg")) name = "image.jpg";
        else if (strcasecmp(tag.c_str(), "image/gif") == 0) name = "image.gif";
    }
    if (strcasecmp(RowText(row, kDisplayNameA).c_str(), "Picture (Metafile)") == 0) name = "Image.wmf";
    return name.substr(0, kNameCap);
}

// Reads an embedded message into the nested record of a new message part.
void ReadEmbedded(mdat* record, IAttach* attach, const SRow& row, const char* workDir) {
    if (Settings().debug) com_Log("debug: embedded attachment found");
    const std::string title = RowText(row, kDisplayNameA);
    if (strcasecmp(title.c_str(), "Untitled") == 0 || strcasecmp(title.c_str(), "Naamloos") == 0) return;
    IUnknown* raw = nullptr;
    const HRESULT hr = attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_DEFERRED_ERRORS, &raw);
    if (hr != S_OK || !raw) {
        com_Log("VL Warning: Unable to open embedded message, error %lu", static_cast<unsigned long>(hr));
        return;
    }
    MapiRef<IMessage> inner(static_cast<IMessage*>(raw));
    mdat_part* part = com_AllocPart(record);
    mdat* nested = part ? com_AllocSubMsg(record, record->nparts) : nullptr;
    if (!nested) {
        com_Log("VL Warning: no part left for the embedded message %s", title.c_str());
        return;
    }
    part->PartType = PART_MESSAGE;
    ++record->nparts;
    ReadMessageObject(inner.get(), nested, workDir);
}

// Reads one attachment into a new part: by value, or an embedded message.
void ReadOne(mdat* record, IMessage* message, const SRow& row, const char* workDir) {
    const SPropValue* num = Present(row.lpProps, row.cValues, kRowTags, kNum);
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
    const SPropValue* method = Present(rawProps, count, kAttachTags, kMethod);
    if (method && method->Value.l == ATTACH_EMBEDDED_MSG) {
        ReadEmbedded(record, attach.get(), row, workDir);
        return;
    }
    if (!method || method->Value.l != ATTACH_BY_VALUE) return;
    if (Settings().debug) com_Log("debug: binary attachment found");
    IUnknown* rawStream = nullptr;
    const HRESULT hr = attach->OpenProperty(PR_ATTACH_DATA_BIN, &IID_IStream, 0, MAPI_DEFERRED_ERRORS, &rawStream);
    if (hr != S_OK || !rawStream) {
        com_Log("VL Warning: error %lu on OpenProperty for attachment, method=%ld", static_cast<unsigned long>(hr),
                static_cast<long>(method->Value.l));
        return;
    }
    MapiRef<IStream> stream(static_cast<IStream*>(rawStream));
    std::string name = AttachmentName(row, rawProps, count);
    MakeUniquePartName(record, name);
    char path[1024];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, workDir, record->Gen, record->nparts);
    if (!CopyStreamToFile(stream.get(), path)) {
        com_Log("VL Warning: unable to copy attachment %s to %s", name.c_str(), path);
        std::remove(path);
        return;
    }
    mdat_part* part = com_AllocPart(record);
    if (!part) {
        com_Log("VL Warning: no part left for attachment %s", name.c_str());
        std::remove(path);
        return;
    }
    part->PartType = PART_FILE;
    com_strncpy(part->PartName, name.c_str(), sizeof part->PartName - 1);
    com_strncpy(part->ContentId, RowText(row, kContentIdW).c_str(), sizeof part->ContentId - 1);
    com_GetFileSize(path, &part->Len);
    ++record->nparts;
    if (Settings().debug) com_Log("debug: attachname=%s, contentid=%s", part->PartName, part->ContentId);
}

}  // namespace

void MakeUniquePartName(const mdat* Record, std::string& Name) {
    std::set<std::string> taken;
    for (int i = 0; i < Record->nparts; ++i) taken.insert(Record->PartList[i]->PartName);
    const size_t dot = Name.rfind('.');
    const std::string base = Name.substr(0, dot), extension = dot == std::string::npos ? "" : Name.substr(dot);
    for (int n = 2; taken.count(Name); ++n) Name = base + std::to_string(n) + extension;
}

void ReadAttachments(mdat* Record, IMessage* Message, const char* WorkDir) {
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
    for (ULONG i = 0; i < rows->cRows && i < kMaxAttachments; ++i) ReadOne(Record, Message, rows->aRow[i], WorkDir);
}
