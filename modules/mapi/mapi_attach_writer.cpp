/*
 * Turns a record's parts into MAPI attachments and writes an RTF body. For mail, Parse_AttachList
 * embeds sub-messages by writing them through Walk_MSG and attaches file parts by streaming their
 * part files. It hands the RTF body part back through RtfPath and attaches any S/MIME file last.
 * For other items, AddAttachments attaches file parts with a fixed property set. SetRtfBody then
 * writes the returned RTF path into the compressed RTF property. Text values are Unicode or 8-bit
 * according to /NOUNICODE.
 */
#include "mapi_attach_writer.h"

#include "attached_message.h"
#include "mapi_handles.h"
#include "mapi_mail_writer.h"
#include "mapi_prop_values.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "mapi_smime.h"
#include "smime_parts.h"
#include "mapi_write_tags.h"
#include "mapi_write_text.h"
#include "velcore.h"

#include <strings.h>

#include <cstdio>

using namespace mapi;
using namespace write_tags;

namespace {

constexpr size_t kAttachmentNameChars = 255;
constexpr size_t kContentIdChars = 511;

// An attachment's name as its text values: Unicode, or under /NOUNICODE
// 8-bit in the code page the names keep (0: as read). The texts stay here
// while the values are set.
class AttachName {
public:
    AttachName(const std::string& name, int codePage) {
        // The choice is fixed here. Under /NOUNICODE only narrow_ is filled; otherwise only wide_
        // is filled, capped at 255 characters.
        if (Settings().noUnicode) narrow_ = CodePageText(name, codePage);
        else wide_ = WideText(name, kAttachmentNameChars);
    }
    // The value of a text property, given by its 8-bit tag.
    SPropValue Prop(ULONG tag) const {
        // Unicode text takes the tag's PT_UNICODE form, for example PR_ATTACH_FILENAME_A with type
        // PT_UNICODE. The returned value points into this object.
        return Settings().noUnicode ? PropText(tag, narrow_) : PropWide(CHANGE_PROP_TYPE(tag, PT_UNICODE), wide_);
    }

private:
    std::u16string wide_;
    std::string narrow_;
};

// Streams a file into the attachment's PR_ATTACH_DATA_BIN; false (logged
// in the words of the mail or the item writer) on failure.
bool StreamFileInto(IAttach* attach, IStream* file, bool mail) {
    IUnknown* raw = nullptr;
    // MAPI_CREATE | MAPI_MODIFY makes the data property writable whether or not it exists yet.
    HRESULT hr = attach->OpenProperty(PR_ATTACH_DATA_BIN, &IID_IStream, 0, MAPI_CREATE | MAPI_MODIFY, &raw);
    MapiRef<IUnknown> holder(raw);
    if (hr != S_OK) {
        if (mail) com_Log("VL Warning: OpenProperty in Parse_AttachList failed: %lu", HresultCode(hr));
        else com_Log("VL Warning: OpenProperty PR_ATTACH_DATA_BIN failed, err=%lu", HresultCode(hr));
        return false;
    }
    auto* target = static_cast<IStream*>(raw);
    STATSTG stat{};
    hr = file->Stat(&stat, STATFLAG_NONAME);
    // The whole file is copied, with its size taken from Stat; the data reaches the attachment
    // only on Commit.
    if (hr == S_OK) hr = file->CopyTo(target, stat.cbSize, nullptr, nullptr);
    if (hr == S_OK) hr = target->Commit(STGC_DEFAULT);
    if (hr != S_OK) {
        if (mail) com_Log("VL Warning: CopyTo in Parse_AttachList failed: %lu", HresultCode(hr));
        else com_Log("VL Warning: CopyTo failed, err=%lu", HresultCode(hr));
        return false;
    }
    return true;
}

MapiRef<IStream> OpenFile(const std::string& path, ULONG flags, HRESULT* hr) {
    IStream* raw = nullptr;
    *hr = OpenStreamOnFile(MAPIAllocateBuffer, MAPIFreeBuffer, flags, path.c_str(), nullptr, &raw);
    return MapiRef<IStream>(raw);
}

// One embedded message: the nested record written into the attachment.
void AttachNested(mdat* nested, IMessage* message, const AttachInput& in, LONG position) {
    ULONG number = 0;
    IAttach* raw = nullptr;
    if (message->CreateAttach(nullptr, 0, &number, &raw) != S_OK) {
        com_Log("VL Warning: CreateAttach failed");
        return;
    }
    MapiRef<IAttach> attach(raw);
    IUnknown* rawInner = nullptr;
    HRESULT hr = attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_CREATE | MAPI_MODIFY, &rawInner);
    if (hr != S_OK) {
        // On this failure rawInner has no holder yet, so it is released by hand.
        UlRelease(rawInner);
        com_Log("VL Warning: SetProps (A) failed in Parse_AttachList: %lu", HresultCode(hr));
        return;
    }
    MessageWrite inner;
    inner.record = nested;
    inner.workDir = in.WorkDir;
    inner.writeContext = in.WriteContext;
    inner.embedded = true;
    // The nested record is written as a full message with embedded set; its subject then names the
    // attachment.
    Walk_MSG(inner, static_cast<IMessage*>(rawInner));  // takes the inner message over
    const AttachName name(nested->Subject, in.CodePage);
    SPropValue values[] = {PropLong(PR_ATTACH_METHOD, ATTACH_EMBEDDED_MSG),
                           name.Prop(PR_ATTACH_FILENAME_A),
                           name.Prop(PR_ATTACH_LONG_FILENAME_A),
                           PropLong(PR_RENDERING_POSITION, position)};
    // Method, both names and position are set together and the attachment is saved; the outer
    // message is not saved here.
    hr = attach->SetProps(4, values, nullptr);
    if (hr == S_OK) hr = attach->SaveChanges(0);
    if (hr != S_OK) com_Log("VL Warning: SetProps (A) failed in Parse_AttachList: %lu", HresultCode(hr));
}

// This is how Parse_AttachList counts an attachment from AttachFile; None means nothing is
// counted.
enum class Counted { None, Inline, Plain };

// One file attachment of a mail message.
// A part that came marked as an attachment stays one with its Content-ID: no
// MHTML reference flag, and counted as a plain attachment of the message.
Counted AttachFile(IMessage* message, const std::string& path, const std::string& name,
                   const std::string& contentId, bool markedAttachment, const AttachInput& in, int index,
                   LONG position) {
    std::vector<SPropValue> values;
    const AttachName names(name, in.CodePage);
    // The values point into these until SetProps.
    std::u16string wideId;
    std::string entityType;
    std::string file = path;
    Counted counted = Counted::None;
    // An S/MIME file gets the MIME type read from its multipart entity, or
    // application/x-pkcs7-mime when none is found, and MIME sequence 0.
    if (name == "smime.p7m") {
        entityType = MultipartEntityType(path.c_str());
        if (entityType.empty()) entityType = "application/x-pkcs7-mime";
        values.push_back(PropText(PR_ATTACH_MIME_TAG_A, entityType));
        values.push_back(PropLong(PR_ATTACH_MIME_SEQUENCE, 0));
    }
    // The guard deletes the temporary signed-message file on every return below.
    struct RemoveFile {
        std::string path;
        ~RemoveFile() {
            if (!path.empty()) std::remove(path.c_str());
        }
    } wrapped;
    if (name == "smime.p7s") {
        values.push_back(PropText(PR_ATTACH_MIME_TAG_A, "multipart/signed"));
        // smimeprt.tmp is built from the signature file and the body text. The attachment streams
        // that file rather than the .p7s, and gets no file-name properties.
        wrapped.path = std::string(in.WorkDir) + "smimeprt.tmp";
        if (!WrapSignedMessage(path, wrapped.path, in.Body ? *in.Body : std::string())) {
            com_Log("VL Warning: unable to build the signed message of %s", path.c_str());
            return counted;
        }
        file = wrapped.path;
    } else {
        values.push_back(names.Prop(PR_ATTACH_FILENAME_A));
        values.push_back(names.Prop(PR_ATTACH_LONG_FILENAME_A));
        // An attached message file says it is one, as a client opens it by
        // its type.
        if (IsMessageFileName(name.c_str())) values.push_back(PropText(PR_ATTACH_MIME_TAG_A, "message/rfc822"));
        if (!contentId.empty()) {
            wideId = WideText(contentId, kContentIdChars);
            values.push_back(PropWide(PR_ATTACH_CONTENT_ID_W, wideId));
            values.push_back(PropWide(PR_ATTACH_CONTENT_LOCATION_W, wideId));
            // A part with a Content-ID is inline unless it came marked as an attachment. A part
            // without a Content-ID is always plain.
            counted = markedAttachment ? Counted::Plain : Counted::Inline;
        } else {
            counted = Counted::Plain;
        }
    }
    ULONG number = 0;
    IAttach* raw = nullptr;
    HRESULT hr = message->CreateAttach(nullptr, 0, &number, &raw);
    MapiRef<IAttach> attach(raw);
    if (hr != S_OK) {
        com_Log("VL Warning: CreateAttach in Parse_AttachList failed for attachment %d: %lu", index, HresultCode(hr));
        return Counted::None;
    }
    MapiRef<IStream> source = OpenFile(file, STGM_READ, &hr);
    if (hr != S_OK) {
        com_Log("VL Warning: OpenStream failure %lu on file %s:%s", HresultCode(hr), file.c_str(), name.c_str());
        return Counted::None;
    }
    // Data is streamed before the properties are set. Any failure returns None without saving the
    // attachment.
    if (!StreamFileInto(attach.get(), source.get(), true))
        return Counted::None;
    values.push_back(PropLong(PR_ATTACH_METHOD, ATTACH_BY_VALUE));
    // Inline parts get attach flags 4 and rendering position -1. Other parts keep their computed
    // position, and get flags 0 only when they carry a Content-ID.
    if (counted == Counted::Inline) {
        values.push_back(PropLong(PR_ATTACH_FLAGS, 4));
        values.push_back(PropLong(PR_ATTACHMENT_FLAGS, 0));
        values.push_back(PropLong(PR_RENDERING_POSITION, -1));
    } else {
        if (!wideId.empty()) values.push_back(PropLong(PR_ATTACH_FLAGS, 0));
        values.push_back(PropLong(PR_RENDERING_POSITION, position));
    }
    hr = attach->SetProps(static_cast<ULONG>(values.size()), values.data(), nullptr);
    if (hr != S_OK) {
        com_Log("VL Warning: SetProps (B) failed, in Parse_AttachList: %lu, nprops=%d", HresultCode(hr),
                static_cast<int>(values.size()));
        return Counted::None;
    }
    hr = attach->SaveChanges(0);
    if (hr != S_OK) {
        com_Log("VL Warning: SaveChanges in Parse_AttachList failed: %lu", HresultCode(hr));
        return Counted::None;
    }
    return counted;
}

bool IsRtfBody(const std::string& name) {
    // Message.rtf must match exactly; BDY.RTF matches in any case.
    return name == "Message.rtf" || !strcasecmp(name.c_str(), "BDY.RTF");
}

}  // namespace

std::string PartFilePath(const char* WorkDir, const mdat* Record, int Index) {
    char path[1024];
    // A null WorkDir formats as an empty directory. Gen and the part index select the part file of
    // that record.
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, WorkDir ? WorkDir : "", Record->Gen, Index);
    return path;
}

std::vector<PartView> PartViews(const mdat* Record) {
    std::vector<PartView> views;
    for (int i = 0; i < Record->nparts; ++i) {
        const mdat_part* p = Record->PartList[i];
        // A null part keeps its place with an empty view, so views stay aligned by index with
        // PartList.
        views.push_back(p ? PartView{p->PartType, p->PartName} : PartView{});
    }
    return views;
}

int Parse_AttachList(const mdat* Record, const std::vector<PartView>& Parts, IMessage* Message,
                     const AttachInput& In, std::string& RtfPath) {
    const MapiSettings& s = Settings();
    RtfPath.clear();
    const LONG bodyLength = In.Body ? static_cast<LONG>(In.Body->size()) : 0;
    int made = 0;
    bool inlineSeen = false, plainSeen = false;
    // Each attachment made moves the position 30 further on from the body's end. With a
    // 1000-character body, the third attachment (made 2) sits at 1060.
    const auto position = [&] { return static_cast<LONG>(made * 30 + bodyLength); };
    // The loop is bounded by both counts, so a shorter Parts list ends it early.
    for (int i = 0; i < Record->nparts && i < static_cast<int>(Parts.size()); ++i) {
        const mdat_part* p = Record->PartList[i];
        const PartView& view = Parts[i];
        if (!p || view.type == PART_SKIP) continue;
        if (view.type == PART_MESSAGE) {
            // While a signed entity file is present, sub-messages are not embedded separately.
            if (p->SubMsg && In.signedEntityFile.empty()) {
                AttachNested(p->SubMsg, Message, In, position());
                ++made;
            }
            continue;
        }
        // Under /SMIME the encrypted copy carries every file part, and a
        // signed entity carries those of its message. An empty file is still
        // an attachment.
        if (view.type != PART_FILE || !In.smimeFile.empty() || !In.signedEntityFile.empty()) continue;
        // Under /D87 a winmail.dat part, matched in any case, is dropped.
        if (s.d87 && !strcasecmp(view.name.c_str(), "winmail.dat")) continue;
        const std::string path = PartFilePath(In.WorkDir, Record, i);
        if (IsRtfBody(view.name)) {
            // The RTF body part is not attached. Its path goes back to the caller, and the last
            // such part wins when there are several.
            RtfPath = path;
            continue;
        }
        const Counted c = AttachFile(Message, path, view.name, p->ContentId, p->PartAux1 & PART_MARKED_ATTACHMENT,
                                     In, i, position());
        // Failed parts do not advance the position.
        if (c == Counted::None) continue;
        inlineSeen |= c == Counted::Inline;
        plainSeen |= c == Counted::Plain;
        ++made;
    }
    const std::string& smime = !In.smimeFile.empty() ? In.smimeFile : In.signedEntityFile;
    // The S/MIME file is attached last as smime.p7m with the index after all parts. When made, it
    // counts as a plain attachment.
    if (!smime.empty() && AttachFile(Message, smime, "smime.p7m", "", false, In, Record->nparts, position()) != Counted::None)
        plainSeen = true;
    // Returns 1 only when at least one inline attachment and no plain one was made; embedded
    // messages count neither way.
    return inlineSeen && !plainSeen ? 1 : 0;
}

int AddAttachments(const mdat* Record, IMessage* Item, std::string& RtfPath, const char* WorkDir) {
    RtfPath.clear();
    // Outlook's own placeholder for attachments of such items: 4501-01-01.
    const FILETIME placeholder{0xA3DD4000, 0x0CB34557};
    for (int i = 0; i < Record->nparts; ++i) {
        const mdat_part* p = Record->PartList[i];
        // Only file parts are attached; "Message.rtf", in exact case, becomes the RTF path
        // instead.
        if (!p || p->PartType != PART_FILE) continue;
        const std::string name = p->PartName;
        const std::string path = PartFilePath(WorkDir, Record, i);
        if (name == "Message.rtf") {
            RtfPath = path;
            continue;
        }
        char ext[256] = "";
        com_ExtractFileExt(name.c_str(), ext, sizeof ext);
        // A name without an extension gives just ".".
        const std::string extension = std::string(".") + ext;
        HRESULT hr = S_OK;
        // The file is opened before the attachment is created, so a missing file creates no
        // attachment.
        MapiRef<IStream> source = OpenFile(path, STGM_READ, &hr);
        if (hr != S_OK) {
            com_Log("VL Warning: failed to open attachment %s (%s), err=%lu", name.c_str(), path.c_str(), HresultCode(hr));
            continue;
        }
        ULONG number = 0;
        IAttach* raw = nullptr;
        hr = Item->CreateAttach(nullptr, 0, &number, &raw);
        MapiRef<IAttach> attach(raw);
        if (hr != S_OK) {
            com_Log("VL Warning: CreateAttach failed, err=%lu", HresultCode(hr));
            continue;
        }
        if (!StreamFileInto(attach.get(), source.get(), false))
            continue;
        const std::string empty;
        // Code page 0 keeps the name's text as read under /NOUNICODE.
        const AttachName names(name, 0);
        SPropValue values[] = {names.Prop(PR_ATTACH_FILENAME_A),
                               PropLong(PR_ATTACH_METHOD, ATTACH_BY_VALUE),
                               PropLong(PR_RENDERING_POSITION, -1),
                               PropBool(PR_ATTACHMENT_HIDDEN, false),
                               PropBool(PR_ATTACHMENT_CONTACTPHOTO, false),
                               PropLong(PR_ATTACHMENT_FLAGS, 0),
                               PropLong(PR_ATTACHMENT_LINKID, 0),
                               names.Prop(PR_DISPLAY_NAME_A),
                               PropTime(PR_EXCEPTION_ENDTIME, placeholder),
                               PropTime(PR_EXCEPTION_STARTTIME, placeholder),
                               names.Prop(PR_ATTACH_LONG_FILENAME_A),
                               names.Prop(PR_ATTACH_LONG_PATHNAME_A),
                               PropText(PR_ATTACH_PATHNAME_A, empty),
                               PropText(PR_ATTACH_EXTENSION_A, extension)};
        // The count 14 must match the array. A failed SetProps or SaveChanges is logged and the
        // loop goes on, so the function always returns 0.
        hr = attach->SetProps(14, values, nullptr);
        if (hr == S_OK) hr = attach->SaveChanges(0);
        if (hr != S_OK) com_Log("VL Warning: SetProps in AddAttachments failed, err=%lu", HresultCode(hr));
    }
    return 0;
}

int SetRtfBody(IMessage* Item, const std::string& RtfFile) {
    // Every failure is logged and returns 0; only a fully written RTF body returns 1.
    if (RtfFile.empty()) {
        com_Log("VL Warning: No RTFFile");
        return 0;
    }
    HRESULT hr = S_OK;
    MapiRef<IStream> file = OpenFile(RtfFile, STGM_READ | STGM_SHARE_DENY_WRITE, &hr);
    if (hr != S_OK) {
        com_Log("VL Warning: Unable to open RTF File %s", RtfFile.c_str());
        return 0;
    }
    IUnknown* raw = nullptr;
    hr = Item->OpenProperty(PR_RTF_COMPRESSED, &IID_IStream, 0,
                            MAPI_CREATE | MAPI_MODIFY | MAPI_DEFERRED_ERRORS, &raw);
    MapiRef<IUnknown> compressed(raw);
    if (hr != S_OK) {
        com_Log("VL Warning: OpenProperty: %lu", HresultCode(hr));
        return 0;
    }
    // The mask is the store's: a message that does not show it is asked
    // through the store it is written into.
    SPropValue* rawMask = nullptr;
    hr = HrGetOneProp(Item, PR_STORE_SUPPORT_MASK, &rawMask);
    // Only MAPI_E_NOT_FOUND falls back to the store. If targetSlot is out of range, that error
    // stands.
    if (hr == MAPI_E_NOT_FOUND) {
        const MapiSession& m = Session();
        IMsgStore* store = m.targetSlot >= 0 && m.targetSlot < kMaxStores ? m.folders.slots[m.targetSlot] : nullptr;
        if (store) hr = HrGetOneProp(store, PR_STORE_SUPPORT_MASK, &rawMask);
    }
    MapiProps mask(rawMask);
    if (hr != S_OK) {
        com_Log("VL Warning: GetOneProp: %lu", HresultCode(hr));
        return 0;
    }
    const ULONG support = static_cast<ULONG>(rawMask->Value.l);
    IStream* rawWrapped = nullptr;
    // The STORE_UNCOMPRESSED_RTF bit of the mask is passed through to the wrapper.
    hr = WrapCompressedRTFStream(static_cast<IStream*>(raw),
                                 MAPI_MODIFY | (support & STORE_UNCOMPRESSED_RTF), &rawWrapped);
    MapiRef<IStream> wrapped(rawWrapped);
    if (hr != S_OK) {
        com_Log("VL Warning: WrapCompressedRTFStream: %lu", HresultCode(hr));
        return 0;
    }
    STATSTG stat{};
    if ((hr = file->Stat(&stat, STATFLAG_NONAME)) != S_OK) {
        com_Log("VL Warning: Stat: %lu", HresultCode(hr));
        return 0;
    }
    if ((hr = file->CopyTo(wrapped.get(), stat.cbSize, nullptr, nullptr)) != S_OK) {
        com_Log("VL Warning: CopyTo: %lu", HresultCode(hr));
        return 0;
    }
    if ((hr = wrapped->Commit(STGC_OVERWRITE)) != S_OK) {
        com_Log("VL Warning: Commit: %lu", HresultCode(hr));
        return 0;
    }
    // RTFSync runs only when the mask lacks STORE_RTF_OK, the store flag for stores that handle
    // RTF themselves.
    if (!(support & STORE_RTF_OK)) {
        bool updated = false;
        if ((hr = RTFSync(Item, RTF_SYNC_RTF_CHANGED, &updated)) != S_OK) {
            com_Log("VL Warning: RTFSync: %lu", HresultCode(hr));
            return 0;
        }
    }
    return 1;
}
