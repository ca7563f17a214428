#include "mapi_item_content.h"

#include "mapi_body_lines.h"
#include "mapi_handles.h"
#include "mapi_settings.h"
#include "mapi_stream_copy.h"
#include "velcore.h"
#include "velcore_rtf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace mapi;

namespace {

constexpr ULONG kChunkBytes = 16384;
constexpr size_t kRecipientTextCap = 254;

int RecipTypeOf(LONG mapiType) {
    switch (mapiType) {
        case MAPI_TO: return RECIP_TO;
        case MAPI_CC: return RECIP_CC;
        case MAPI_BCC: return RECIP_BCC;
        default: return 0;
    }
}

std::string Column(const SRow& row, ULONG tag) {
    for (ULONG i = 0; i < row.cValues; ++i)
        if (row.lpProps[i].ulPropTag == tag) return PropText(row.lpProps[i]);
    return {};
}

const SPropValue* Find(const SRow& row, ULONG tag) {
    for (ULONG i = 0; i < row.cValues; ++i)
        if (row.lpProps[i].ulPropTag == tag) return &row.lpProps[i];
    return nullptr;
}

struct BodyStream {
    MapiRef<IStream> stream;
    ULONG tag = 0;
    HRESULT result = S_OK;
};

BodyStream OpenBody(IMessage* message, ULONG tag) {
    BodyStream body;
    body.tag = tag;
    IUnknown* raw = nullptr;
    body.result = message->OpenProperty(tag, &IID_IStream, 0, MAPI_DEFERRED_ERRORS, &raw);
    if (body.result == MAPI_E_NOT_FOUND && tag == PR_BODY_W) {
        body.result = message->OpenProperty(PR_BODY_A, &IID_IStream, 0, MAPI_DEFERRED_ERRORS, &raw);
        if (body.result == S_OK) body.tag = PR_BODY_A;
    }
    if (body.result == S_OK) body.stream.reset(static_cast<IStream*>(raw));
    return body;
}

// Copies the stream's text into the part file; false when a write failed.
bool CopyBody(std::FILE* out, BodyStream& body, int codePage) {
    const size_t width = BodyLineWidth(body.tag, codePage);
    bool ok = true;
    if (body.stream) {
        Utf16Chunks utf16;
        std::vector<char> chunk(kChunkBytes);
        for (;;) {
            ULONG got = 0;
            if (body.stream->Read(chunk.data(), kChunkBytes, &got) != S_OK || got == 0) break;
            const std::string text = body.tag == PR_BODY_W ? utf16.Convert(chunk.data(), got)
                                                           : std::string(chunk.data(), got);
            ok = WriteBodyLines(out, text, width) && ok;
        }
        if (body.tag == PR_BODY_W) ok = WriteBodyLines(out, utf16.Finish(), width) && ok;
    }
    return WriteBodyLines(out, "\n", width) && ok;
}

// Adds one body part; false when the part could not be added or written.
bool AddBodyPart(mdat* record, BodyStream& body, const char* name, int type, const char* workDir) {
    mdat_part* part = com_AllocPart(record);
    if (!part) return false;
    com_strncpy(part->PartName, name, sizeof part->PartName - 1);
    part->PartType = type;
    char path[1024];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, workDir, record->Gen, record->nparts);
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        com_Log("VL Warning: Error %d on open of %s", errno, path);
        return false;
    }
    const bool written = CopyBody(out, body, record->CodePage);
    const bool closed = std::fclose(out) == 0;
    ++record->nparts;  // counted even when short, so that the record releases the file
    const bool sized = com_GetFileSize(path, &part->Len) != 0;
    if (!written || !closed || !sized) com_Log("VL Warning: unable to write %s", path);
    return written && closed && sized;
}

// Adds a part whose file is `from`, moved (or copied) into place; false when
// no part is left or the file did not get there.
bool AddFilePart(mdat* record, const char* name, int type, const std::string& from, bool move,
                 const char* workDir) {
    mdat_part* part = com_AllocPart(record);
    if (!part) return false;
    char path[1024];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, workDir, record->Gen, record->nparts);
    const bool placed = move ? std::rename(from.c_str(), path) == 0 : com_fcopy(from.c_str(), path) >= 0;
    if (!placed) {
        com_Log("VL Warning: unable to place %s as %s", from.c_str(), path);
        return false;
    }
    com_strncpy(part->PartName, name, sizeof part->PartName - 1);
    part->PartType = type;
    com_GetFileSize(path, &part->Len);
    ++record->nparts;
    return true;
}

enum class RtfResult { kNone, kHtml, kAttached, kPartFailed };

// The compressed RTF body: attached as "Message.rtf" under /RTFATTACH,
// otherwise converted into an "HTML Part" when it converts.
RtfResult ReadRtfBody(mdat* record, IMessage* message, const char* workDir) {
    IUnknown* raw = nullptr;
    if (message->OpenProperty(PR_RTF_COMPRESSED, &IID_IStream, 0, MAPI_DEFERRED_ERRORS, &raw) != S_OK || !raw)
        return RtfResult::kNone;
    MapiRef<IStream> compressed(static_cast<IStream*>(raw));
    IStream* rawRtf = nullptr;
    if (WrapCompressedRTFStream(compressed.get(), 0, &rawRtf) != S_OK || !rawRtf) return RtfResult::kNone;
    MapiRef<IStream> rtf(rawRtf);
    const std::string file = std::string(workDir) + "htmlpart.tmp";
    if (!CopyStreamToFile(rtf.get(), file.c_str())) {
        std::remove(file.c_str());
        return RtfResult::kNone;
    }
    if (Settings().rtfAttach) {
        const bool added = AddFilePart(record, "Message.rtf", PART_FILE, file, false, workDir);
        std::remove(file.c_str());
        return added ? RtfResult::kAttached : RtfResult::kPartFailed;
    }
    if (com_Convert_RTF(file.c_str(), workDir, nullptr) != RTF_CONVERTED) {
        std::remove(file.c_str());
        return RtfResult::kNone;
    }
    if (AddFilePart(record, "HTML Part", PART_HTML, file, true, workDir)) return RtfResult::kHtml;
    std::remove(file.c_str());
    return RtfResult::kPartFailed;
}

}  // namespace

mdat_recip* AddRecipient(mdat* Record, int RecipType, const std::string& Name, const std::string& Address) {
    mdat_recip* r = com_AllocRecip(Record);
    if (!r) return nullptr;
    std::string name = Name;
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    com_strncpy(r->RecipName, name.c_str(), 255);
    com_strncpy(r->RecipEmail, Address.c_str(), 255);
    r->RecipType = RecipType;
    ++Record->nrecip;
    return r;
}

void ReadRecipients(mdat* Record, IMessage* Message) {
    IMAPITable* rawTable = nullptr;
    if (Message->GetRecipientTable(0, &rawTable) != S_OK) return;
    MapiRef<IMAPITable> table(rawTable);
    ULONG tags[] = {PR_DISPLAY_NAME_W, PR_RECIPIENT_TYPE, PR_EMAIL_ADDRESS_A, PR_ADDRTYPE_A, PR_SMTP_ADDRESS_A};
    SPropTagArray columns{static_cast<ULONG>(std::size(tags)), tags};
    SRowSet* rawRows = nullptr;
    if (HrQueryAllRows(table.get(), &columns, nullptr, nullptr, 0, &rawRows) != S_OK) return;
    MapiRows rows(rawRows);
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SRow& row = rows->aRow[i];
        const SPropValue* type = Find(row, PR_RECIPIENT_TYPE);
        const int recipType = type ? RecipTypeOf(type->Value.l) : 0;
        if (!recipType) continue;
        std::string name = Column(row, PR_DISPLAY_NAME_W);
        std::replace(name.begin(), name.end(), '\r', ' ');
        std::replace(name.begin(), name.end(), '\n', ' ');
        std::string address = Column(row, PR_EMAIL_ADDRESS_A);
        if (Column(row, PR_ADDRTYPE_A) == "EX") address.clear();
        const std::string smtp = Column(row, PR_SMTP_ADDRESS_A);
        if (!smtp.empty()) address = smtp;
        if (address.empty() && name.find('@') != std::string::npos) address = name;
        if (!AddRecipient(Record, recipType, name.substr(0, kRecipientTextCap),
                          address.substr(0, kRecipientTextCap)))
            return;
    }
}

ULONG HtmlBodyTag(IMessage* Message) {
    SPropTagArray* raw = nullptr;
    if (Message->GetPropList(0, &raw) != S_OK || !raw) return 0;
    MapiProps held(reinterpret_cast<SPropValue*>(raw));
    ULONG tag = 0;
    for (ULONG i = 0; i < raw->cValues; ++i)
        if (raw->aulPropTag[i] == PR_BODY_HTML_A || raw->aulPropTag[i] == PR_HTML) tag = raw->aulPropTag[i];
    return tag;
}

BodyResult ReadBodyPart(mdat* Record, IMessage* Message, ULONG Tag, const char* Name, int Type,
                        const char* WorkDir) {
    BodyStream body;
    body.tag = Tag;
    IUnknown* raw = nullptr;
    body.result = Message->OpenProperty(Tag, &IID_IStream, 0, MAPI_DEFERRED_ERRORS, &raw);
    if (body.result == S_OK) body.stream.reset(static_cast<IStream*>(raw));
    else if (body.result != MAPI_E_NOT_FOUND) return BodyResult::kPassOver;
    return AddBodyPart(Record, body, Name, Type, WorkDir) ? BodyResult::kRead : BodyResult::kPartFailed;
}

BodyResult ReadBodyParts(mdat* Record, IMessage* Message, const char* WorkDir) {
    ULONG html = HtmlBodyTag(Message);
    if (!html || Settings().rtfAttach) {
        const RtfResult rtf = ReadRtfBody(Record, Message, WorkDir);
        if (rtf == RtfResult::kPartFailed) return BodyResult::kPartFailed;
        if (rtf != RtfResult::kNone) html = 0;  // the RTF gave the HTML part, or the plain body follows it
    }
    std::vector<ULONG> tags;
    if (html) tags.push_back(html);
    tags.push_back(PR_BODY_W);
    for (const ULONG tag : tags) {
        BodyStream body = OpenBody(Message, tag);
        if (body.result != S_OK && body.result != MAPI_E_NOT_FOUND) {
            com_Log("VL Warning: Error %lu on OpenProperty (A)", static_cast<unsigned long>(body.result & 0xFFFF));
            return BodyResult::kPassOver;
        }
        // The ANSI plain body read in place of the Unicode one keeps its
        // text type under the name of the HTML part.
        const char* name = body.tag == PR_BODY_W ? "Message Text" : "HTML Part";
        const int type = body.tag == PR_BODY_W || body.tag == PR_BODY_A ? PART_TEXT : PART_HTML;
        if (!AddBodyPart(Record, body, name, type, WorkDir)) return BodyResult::kPartFailed;
    }
    return BodyResult::kRead;
}
