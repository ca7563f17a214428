/*
 * Presents the messages and attachments of a personal folders file as read-only MAPI objects. Each
 * object holds the file, its libpff item and the item's values, and every call that would write
 * returns MAPI_E_NO_ACCESS. Attachment and recipient tables are built from the item when asked. An
 * attachment opens its data as a stream, a compound file or an embedded message, and each passes
 * its code page down as the outer one. CopyTo hands the whole message to CopyMessage, which writes
 * through the destination's own calls.
 */
#include "pst_message.h"

#include "../message.h"
#include "../message_data.h"
#include "pst_copy.h"
#include "pst_rows.h"
#include "pst_stream.h"

namespace mapi::pst {
namespace {

constexpr ULONG kAttachDataId = PROP_ID(PR_ATTACH_DATA_BIN);

// MAPI_CREATE or MAPI_MODIFY in the flags asks for write access, which every object here refuses.
bool Writing(ULONG flags) { return flags & (MAPI_CREATE | MAPI_MODIFY); }

// A value of an item as a stream over its bytes in the file.
HRESULT OpenEntryStream(IUnknown* owner, const ItemValues& values, ULONG tag, IUnknown** out) {
    const Record::Entry* e = values.Find(PROP_ID(tag));
    if (!e) return MAPI_E_NOT_FOUND;
    ULONG type = e->type;
    // Only byte and text values are served as streams; a long or time value answers
    // MAPI_E_NOT_FOUND even when it is present.
    if (type != PT_BINARY && type != PT_STRING8 && type != PT_UNICODE) return MAPI_E_NOT_FOUND;
    // A typed tag must match the stored type: asking for PR_BODY_W when the body is stored as
    // PT_STRING8 gives MAPI_E_NOT_FOUND, while PT_UNSPECIFIED takes whatever is stored.
    if (PROP_TYPE(tag) != PT_UNSPECIFIED && PROP_TYPE(tag) != type) return MAPI_E_NOT_FOUND;
    IStream* stream = nullptr;
    HRESULT hr = NewEntryStream(owner, values.Open(PROP_ID(tag)), &stream);
    if (Succeeded(hr)) *out = stream;
    return hr;
}

class PstAttach final : public PropObject<IAttach> {
public:
    PstAttach(std::shared_ptr<PstFile> file, IUnknown* owner, ItemPtr item, ULONG num, int outerCodePage)
        : PropObject(file->names()), file_(file), owner_(owner), item_(std::move(item)), num_(num),
          values_(file, file->ReadRecord(item_, 0), outerCodePage) {
        // The attachment holds a reference on the message that opened it and releases it in the
        // destructor, so the parent lives as long as its attachments.
        owner_->AddRef();
    }

    HRESULT SaveChanges(ULONG) override { return MAPI_E_NO_ACCESS; }

    HRESULT OpenProperty(ULONG tag, const IID* iid, ULONG, ULONG flags, IUnknown** out) override {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        if (Writing(flags)) return MAPI_E_NO_ACCESS;
        return Guarded([&]() -> HRESULT {
            // Values other than PR_ATTACH_DATA_BIN are plain entry streams, and IStream is the
            // only interface they offer.
            if (PROP_ID(tag) != kAttachDataId) {
                if (iid && !(*iid == IID_IStream)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
                return OpenEntryStream(this, values_, tag, out);
            }
            int type = Type();
            // An embedded message opens with entry id 0, and this attachment's code page becomes
            // its outer one. An attachment of any other type answers MAPI_E_NOT_FOUND.
            if (iid && *iid == IID_IMessage) {
                if (type != LIBPFF_ATTACHMENT_TYPE_ITEM) return MAPI_E_NOT_FOUND;
                libpff_error_t* error = nullptr;
                libpff_item_t* inner = nullptr;
                if (libpff_attachment_get_item(item_.get(), &inner, &error) != 1 || !inner) ThrowCorrupt(error);
                *out = NewPstMessage(file_, file_->Adopt(inner), 0, values_.CodePage());
                return S_OK;
            }
            // Past this point only a data attachment has bytes to give; with no iid, the caller
            // gets a stream.
            if (type != LIBPFF_ATTACHMENT_TYPE_DATA) return MAPI_E_NOT_FOUND;
            if (iid && *iid == IID_IStorage) {
                // OLE objects are small compound files: opened from their bytes.
                PropMap props;
                // ReadData loads the whole attachment into memory before the storage is opened.
                props[kAttachDataId] = Value::Binary(ReadData());
                return OpenOleObject(this, props, IID_IStorage, flags, out);
            }
            if (iid && !(*iid == IID_IStream) && !(*iid == IID_IStreamDocfile)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
            IStream* stream = nullptr;
            HRESULT hr = NewAttachmentDataStream(this, item_, &stream);
            if (Succeeded(hr)) *out = stream;
            return hr;
        });
    }

private:
    ~PstAttach() override { owner_->Release(); }

    int Type() {
        libpff_error_t* error = nullptr;
        int type = 0;
        if (libpff_attachment_get_type(item_.get(), &type, &error) != 1) ThrowCorrupt(error);
        return type;
    }

    std::string ReadData() {
        IStream* stream = nullptr;
        HRESULT hr = NewAttachmentDataStream(this, item_, &stream);
        if (Failed(hr)) throw DbError{hr};
        std::string bytes;
        char chunk[16384];
        ULONG got = 0;
        while (Succeeded(hr = stream->Read(chunk, sizeof chunk, &got)) && got) bytes.append(chunk, got);
        stream->Release();
        if (Failed(hr)) throw DbError{hr};
        return bytes;
    }

    Value GetValue(ULONG propId) override {
        // The number is the one OpenAttach was given, which is the attachment's index in the
        // message, so it matches the table's PR_ATTACH_NUM.
        if (propId == PROP_ID(PR_ATTACH_NUM)) return Value::Long(num_);
        if (propId == PROP_ID(PR_OBJECT_TYPE)) return Value::Long(MAPI_ATTACH);
        return values_.Get(propId);
    }

    std::vector<ULONG> ListTags() override {
        std::vector<ULONG> tags = values_.Tags();
        tags.push_back(PR_ATTACH_NUM);
        return tags;
    }

    std::shared_ptr<PstFile> file_;
    IUnknown* owner_;
    ItemPtr item_;
    ULONG num_;
    ItemValues values_;
};

class PstMessage final : public PropObject<IMessage> {
public:
    PstMessage(std::shared_ptr<PstFile> file, ItemPtr item, std::uint32_t id, int outerCodePage)
        : PropObject(file->names()), file_(file), item_(std::move(item)), id_(id),
          values_(file, file->ReadRecord(item_, 0), outerCodePage) {}

    HRESULT SaveChanges(ULONG) override { return MAPI_E_NO_ACCESS; }

    HRESULT OpenProperty(ULONG tag, const IID* iid, ULONG, ULONG flags, IUnknown** out) override {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        if (Writing(flags)) return MAPI_E_NO_ACCESS;
        if (iid && !(*iid == IID_IStream)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
        return Guarded([&] { return OpenEntryStream(this, values_, tag, out); });
    }

    HRESULT CopyTo(ULONG, const IID*, const SPropTagArray* exclude, ULONG, void*, const IID* iid, void* dest, ULONG,
                   SPropProblemArray** problems) override {
        if (problems) *problems = nullptr;
        // Only an IMessage destination other than this message is accepted.
        if (!dest || !iid || !(*iid == IID_IMessage) || dest == static_cast<IMessage*>(this))
            return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] { return CopyMessage(this, exclude, static_cast<IMessage*>(dest)); });
    }

    HRESULT GetAttachmentTable(ULONG, IMAPITable** table) override {
        if (!table) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            // Rows open attachments one at a time through Attachment, so the table reads only the
            // row it is asked for. The row index is the PR_ATTACH_NUM that OpenAttach accepts.
            auto rows = std::make_shared<ItemRows>(
                file_, Count(item_, libpff_message_get_number_of_attachments),
                [this](int k) { return Attachment(k); },
                [](size_t row, std::uint32_t, const ItemValues& values, ULONG propId) {
                    if (propId == PROP_ID(PR_ATTACH_NUM)) return Value::Long(static_cast<std::int64_t>(row));
                    if (propId == PROP_ID(PR_OBJECT_TYPE)) return Value::Long(MAPI_ATTACH);
                    if (propId == kAttachDataId) return Value::Missing(MAPI_E_NOT_FOUND);  // never in a row
                    return values.Get(propId);
                },
                values_.CodePage());
            *table = NewTable(std::move(rows), {PR_ATTACH_NUM});
            return S_OK;
        });
    }

    HRESULT OpenAttach(ULONG num, const IID*, ULONG flags, IAttach** out) override {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        if (Writing(flags)) return MAPI_E_NO_ACCESS;
        return Guarded([&] {
            // num is checked against the current attachment count; a num equal to the count is
            // already past the end.
            if (num >= static_cast<ULONG>(Count(item_, libpff_message_get_number_of_attachments)))
                return MAPI_E_NOT_FOUND;
            *out = new PstAttach(file_, this, Attachment(static_cast<int>(num)), num, values_.CodePage());
            return S_OK;
        });
    }

    HRESULT GetRecipientTable(ULONG, IMAPITable** table) override {
        if (!table) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            std::vector<PropMap> rows;
            libpff_error_t* error = nullptr;
            libpff_item_t* raw = nullptr;
            // libpff gives 0 when the message has no recipients item, and the table is then empty
            // instead of failing.
            int found = libpff_message_get_recipients(item_.get(), &raw, &error);
            if (found == -1) ThrowCorrupt(error);
            if (found == 1 && raw) {
                ItemPtr recipients = file_->Adopt(raw);
                int sets = 0;
                if (libpff_item_get_number_of_record_sets(recipients.get(), &sets, &error) != 1) ThrowCorrupt(error);
                for (int k = 0; k < sets; ++k) {
                    // Unlike attachments, every recipient record set is read into memory at once,
                    // and each row takes the message's code page for its 8-bit names.
                    PropMap row = ItemValues(file_, file_->ReadRecord(recipients, k), values_.CodePage()).All();
                    // PR_ROWID is the record set's index, counted from 0 in file order.
                    row[PROP_ID(PR_ROWID)] = Value::Long(k);
                    rows.push_back(std::move(row));
                }
            }
            *table = NewTable(std::make_shared<MemoryRows>(std::move(rows)),
                              {PR_ROWID, PR_DISPLAY_NAME_W, PR_RECIPIENT_TYPE});
            return S_OK;
        });
    }

    HRESULT CreateAttach(const IID*, ULONG, ULONG*, IAttach** out) override {
        if (out) *out = nullptr;
        return MAPI_E_NO_ACCESS;
    }
    HRESULT ModifyRecipients(ULONG, const ADRLIST*) override { return MAPI_E_NO_ACCESS; }
    HRESULT SetReadFlag(ULONG) override { return MAPI_E_NO_ACCESS; }

private:
    ItemPtr Attachment(int k) {
        libpff_error_t* error = nullptr;
        libpff_item_t* raw = nullptr;
        // A null item counts as damage, just like a failed call.
        if (libpff_message_get_attachment(item_.get(), k, &raw, &error) != 1 || !raw) ThrowCorrupt(error);
        return file_->Adopt(raw);
    }

    Value GetValue(ULONG propId) override { return MessageRowValue(*file_, id_, values_, propId); }

    std::vector<ULONG> ListTags() override {
        std::vector<ULONG> tags = values_.Tags();
        // Embedded messages (id 0) have no entry id, so PR_ENTRYID is listed only for messages
        // opened from a folder.
        if (id_) tags.push_back(PR_ENTRYID);
        tags.push_back(PR_OBJECT_TYPE);
        // PR_HASATTACH is added only when the item does not store it but it can be derived, so it
        // is never listed twice.
        if (!values_.Find(PROP_ID(PR_HASATTACH)) && MessageRowValue(*file_, id_, values_, PROP_ID(PR_HASATTACH)).present())
            tags.push_back(PR_HASATTACH);
        return tags;
    }

    std::shared_ptr<PstFile> file_;
    ItemPtr item_;
    std::uint32_t id_;
    ItemValues values_;
};

}  // namespace

IMessage* NewPstMessage(std::shared_ptr<PstFile> file, ItemPtr item, std::uint32_t entryId, int outerCodePage) {
    return new PstMessage(std::move(file), std::move(item), entryId, outerCodePage);
}

Value MessageRowValue(const PstFile& file, std::uint32_t id, const ItemValues& values, ULONG propId) {
    switch (propId) {
    case PROP_ID(PR_ENTRYID):
        // Id 0 marks an embedded message, which has no entry id of its own.
        return id ? Value::Binary(file.EntryId(id)) : Value::Missing(MAPI_E_NOT_FOUND);
    case PROP_ID(PR_OBJECT_TYPE): return Value::Long(MAPI_MESSAGE);
    case PROP_ID(PR_HASATTACH): {
        // The file keeps the flag in the message flags only; the stored
        // value, when a writer left one, answers a message without flags.
        const Value flags = values.Get(PROP_ID(PR_MESSAGE_FLAGS));
        // MSGFLAG_HASATTACH in a long PR_MESSAGE_FLAGS wins over any stored PR_HASATTACH and comes
        // back as PT_BOOLEAN; otherwise the stored value is used.
        if (flags.present() && flags.type == PT_LONG) return Value::Long((flags.i & MSGFLAG_HASATTACH) != 0, PT_BOOLEAN);
        return values.Get(propId);
    }
    default: return values.Get(propId);
    }
}

}  // namespace mapi::pst
