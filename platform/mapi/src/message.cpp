/*
 * Implements messages and attachments over an in-memory MessageData that edits change directly. A
 * Message is stored (a folder and id in a StoreDb), new (folder only), detached (a save callback,
 * as for .msg storages) or embedded (owned by an Attach). SaveChanges first derives the display,
 * flag and time values, then sends the data to whichever destination applies. Attachments and
 * embedded messages work on deep copies and write back to their owner only on SaveChanges. Each
 * child references its owner, keeping the parent alive while it is open.
 */
#include "message.h"

#include <csignal>
#include <cstring>
#include <string>

#include "entry_id.h"
#include "faults.h"
#include "guard.h"
#include "mapi/mapi_alloc.h"
#include "stream.h"
#include "table.h"

namespace mapi {
namespace {

constexpr ULONG kMessageRecipients = 0x0E12;  // PR_MESSAGE_RECIPIENTS: CopyTo exclusion
constexpr ULONG kMessageAttachments = 0x0E13; // PR_MESSAGE_ATTACHMENTS: CopyTo exclusion

// Every map read goes through here, so an absent id yields an error value carrying
// MAPI_E_NOT_FOUND.
Value Get(const PropMap& props, ULONG propId) {
    auto it = props.find(propId);
    return it == props.end() ? Value::Missing(MAPI_E_NOT_FOUND) : it->second;
}

// A missing value counts as 0.
std::int64_t IntOr0(const PropMap& props, ULONG propId) {
    Value v = Get(props, propId);
    return v.present() ? v.i : 0;
}

// Copies with their own embedded messages, so that saving one copy never
// changes another.
std::shared_ptr<MessageData> Clone(const MessageData& m);

// The copy shares no embedded message with the source; nested attachments are cloned recursively.
AttachmentData Clone(const AttachmentData& a) {
    AttachmentData copy = a;
    if (a.embedded) copy.embedded = Clone(*a.embedded);
    return copy;
}

// Copying MessageData alone would still share each attachment's embedded pointer, so every
// attachment is replaced by a deep clone.
std::shared_ptr<MessageData> Clone(const MessageData& m) {
    auto copy = std::make_shared<MessageData>(m);
    for (auto& a : copy->attachments) a = Clone(a);
    return copy;
}

// Named-property ids differ between stores: carry each value over by name.
void RemapNames(PropMap& props, StoreDb& from, StoreDb& to) {
    PropMap out;
    for (auto& [id, v] : props) {
        PropName name;
        if (id < FIRST_NAMED_PROP_ID) out[id] = std::move(v);
        else if (from.NameOf(id, &name)) out[to.CreateName(name)] = std::move(v);
    }
    props = std::move(out);
}

void RemapNames(MessageData& m, StoreDb& from, StoreDb& to) {
    RemapNames(m.props, from, to);
    for (auto& r : m.recipients) RemapNames(r, from, to);
    for (auto& a : m.attachments) {
        RemapNames(a.props, from, to);
        if (a.embedded) RemapNames(*a.embedded, from, to);
    }
}

// Joins the display names of recipients of one type with "; ". A recipient without
// PR_RECIPIENT_TYPE counts as type 0, and one without a name is skipped. Two To recipients named A
// and B give "A; B".
std::string RecipientNames(const MessageData& m, ULONG type) {
    std::string names;
    for (const PropMap& r : m.recipients) {
        if (IntOr0(r, PROP_ID(PR_RECIPIENT_TYPE)) != static_cast<std::int64_t>(type)) continue;
        Value name = Coerce(Get(r, PROP_ID(PR_DISPLAY_NAME_W)), PT_UNICODE);
        if (!name.present()) continue;
        if (!names.empty()) names += "; ";
        names += name.s;
    }
    return names;
}

// Values a store derives from a message's content when it is saved.
void Derive(MessageData& m) {
    FILETIME now = Now();
    // The two FILETIME halves are joined into one 64-bit count for a PT_SYSTIME value.
    Value stamp = Value::Long(static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
                                                        now.dwLowDateTime), PT_SYSTIME);
    // try_emplace keeps an existing creation time, so it is set only on the first save, while the
    // modification time is renewed on every save.
    m.props.try_emplace(PROP_ID(PR_CREATION_TIME), stamp);
    m.props[PROP_ID(PR_LAST_MODIFICATION_TIME)] = stamp;
    m.props[PROP_ID(PR_DISPLAY_TO_A)] = Value::Text(RecipientNames(m, MAPI_TO));
    m.props[PROP_ID(PR_DISPLAY_CC_A)] = Value::Text(RecipientNames(m, MAPI_CC));
    m.props[PROP_ID(PR_DISPLAY_BCC_A)] = Value::Text(RecipientNames(m, MAPI_BCC));
    std::int64_t flags = IntOr0(m.props, PROP_ID(PR_MESSAGE_FLAGS));
    // The has-attachment flag bit and PR_HASATTACH always follow whether the attachment list is
    // empty, whatever was set before.
    flags = m.attachments.empty() ? (flags & ~std::int64_t{MSGFLAG_HASATTACH}) : (flags | MSGFLAG_HASATTACH);
    m.props[PROP_ID(PR_MESSAGE_FLAGS)] = Value::Long(flags);
    m.props[PROP_ID(PR_HASATTACH)] = Value::Long(!m.attachments.empty(), PT_BOOLEAN);
}

// Counts only the byte length of the binary data value; an attachment without one counts as 0.
std::int64_t AttachmentBytes(const AttachmentData& a) {
    Value data = Get(a.props, PROP_ID(PR_ATTACH_DATA_BIN));
    return data.present() ? static_cast<std::int64_t>(data.s.size()) : 0;
}

// A table row holds the attachment's values without the data itself, plus the number, the computed
// size and the object type.
PropMap AttachmentRow(const AttachmentData& a) {
    PropMap row = a.props;
    row.erase(PROP_ID(PR_ATTACH_DATA_BIN));  // contents are read through the attachment
    row[PROP_ID(PR_ATTACH_NUM)] = Value::Long(a.num);
    row[PROP_ID(PR_ATTACH_SIZE)] = Value::Long(AttachmentBytes(a));
    row[PROP_ID(PR_OBJECT_TYPE)] = Value::Long(MAPI_ATTACH);
    return row;
}

// Entries whose values convert to absent or error values are left out of the row.
PropMap RowFromEntry(const ADRENTRY& e) {
    PropMap row;
    for (ULONG k = 0; k < e.cValues; ++k) {
        Value v = FromPropValue(e.rgPropVals[k]);
        if (v.present()) row[PROP_ID(e.rgPropVals[k].ulPropTag)] = std::move(v);
    }
    return row;
}

}  // namespace

// Opens a stream over one binary or string value of a property map. Without MAPI_CREATE, the
// current value, coerced to the asked type, seeds the stream, and its absence is MAPI_E_NOT_FOUND;
// with it, the stream starts empty. The write-back stores into props by reference, so the map must
// stay valid while the stream can write.
HRESULT OpenValueStream(IUnknown* owner, PropMap& props, ULONG tag, ULONG flags, IUnknown** out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    ULONG type = PROP_TYPE(tag), id = PROP_ID(tag);
    if (type != PT_BINARY && type != PT_STRING8 && type != PT_UNICODE) return MAPI_E_NO_SUPPORT;
    bool create = flags & MAPI_CREATE;
    Value current = Coerce(Get(props, id), type);
    if (!create && !current.present()) return MAPI_E_NOT_FOUND;
    std::string content = create ? std::string() : StreamBytes(current);
    *out = NewPropertyStream(owner, std::move(content), flags & (MAPI_CREATE | MAPI_MODIFY),
                             [&props, id, type](const std::string& bytes) {
                                 props[id] = FromStreamBytes(type, bytes);
                                 return S_OK;
                             });
    return S_OK;
}

// An embedded message references its owning Attach, so the attachment, and through it the parent
// message, outlive it.
Message::Message(std::shared_ptr<StoreDb> db, std::int64_t folder, std::int64_t id, Attach* owner,
                 std::shared_ptr<MessageData> data)
    : PropObject(std::move(db)), folder_(folder), id_(id), owner_(owner), data_(std::move(data)) {
    if (owner_) owner_->AddRef();
}

// The released callback runs last, after the owner is let go, and still receives this message.
Message::~Message() {
    if (owner_) owner_->Release();
    if (released_) released_(this);
}

// The folder comes from the object record first. An unknown id throws DbError, which Guarded at
// the call boundary turns into MAPI_E_NOT_FOUND.
Message* Message::Open(std::shared_ptr<StoreDb> db, std::int64_t id) {
    ObjectKind kind;
    std::int64_t folder = 0;
    if (!db->ObjectInfo(id, &kind, &folder)) throw DbError{MAPI_E_NOT_FOUND};
    auto data = db->LoadMessage(id);
    return new Message(std::move(db), folder, id, nullptr, std::move(data));
}

// Id 0 marks the message as not yet stored; id_ is passed to SaveMessage by pointer on save.
Message* Message::New(std::shared_ptr<StoreDb> db, std::int64_t folder) {
    return new Message(std::move(db), folder, 0, nullptr, std::make_shared<MessageData>());
}

// A detached message has no folder or id, so it answers no entry ids, and its SaveChanges hands
// the data to save instead of a store.
Message* Message::Detached(std::shared_ptr<StoreDb> db, std::shared_ptr<MessageData> data,
                           std::function<HRESULT(const MessageData&)> save, std::function<void(IMessage*)> released) {
    auto* m = new Message(std::move(db), 0, 0, nullptr, std::move(data));
    m->save_ = std::move(save);
    m->released_ = std::move(released);
    return m;
}

// Identity and has-attachment values are computed on each read. PR_ENTRYID needs both an id and a
// folder, so new and detached messages have none; PR_PARENT_ENTRYID needs only the folder.
Value Message::GetValue(ULONG propId) {
    switch (propId) {
    case PROP_ID(PR_ENTRYID):
        return id_ && folder_ ? Value::Binary(MakeObjectEntryId(db().uid(), id_)) : Value::Missing(MAPI_E_NOT_FOUND);
    case PROP_ID(PR_PARENT_ENTRYID):
        return folder_ ? Value::Binary(MakeObjectEntryId(db().uid(), folder_)) : Value::Missing(MAPI_E_NOT_FOUND);
    case PROP_ID(PR_OBJECT_TYPE): return Value::Long(MAPI_MESSAGE);
    case PROP_ID(PR_HASATTACH): return Value::Long(!data_->attachments.empty(), PT_BOOLEAN);
    default: return Get(data_->props, propId);
    }
}

std::vector<ULONG> Message::ListTags() {
    std::vector<ULONG> tags = TagsOf(data_->props);
    tags.push_back(PR_OBJECT_TYPE);
    tags.push_back(PR_HASATTACH);
    // Listed under the same condition on which GetValue answers it; PR_PARENT_ENTRYID is not
    // listed even when answered.
    if (id_ && folder_) tags.push_back(PR_ENTRYID);
    return tags;
}

// Writes to these computed properties succeed but change nothing.
HRESULT Message::PutValue(ULONG propId, Value v) {
    if (propId == PROP_ID(PR_ENTRYID) || propId == PROP_ID(PR_OBJECT_TYPE) || propId == PROP_ID(PR_HASATTACH))
        return S_OK;  // derived by the store
    data_->props[propId] = std::move(v);
    return S_OK;
}

HRESULT Message::RemoveValue(ULONG propId) {
    data_->props.erase(propId);
    return S_OK;
}

HRESULT Message::SaveChanges(ULONG) {
    return Guarded([&] {
        // Derived values are refreshed first, so every destination gets them. An embedded message
        // goes to its Attach, which keeps it until that attachment is saved. A detached one goes
        // to its callback, and only otherwise is the store written.
        Derive(*data_);
        if (owner_) {
            owner_->PutEmbedded(*data_);
            return S_OK;
        }
        if (save_) return save_(*data_);
        // Reset so GetLastError reports only this save's file error.
        saveSystemError_ = 0;
        if (TakeFault(Faults().failSaveMessage)) return MAPI_E_CALL_FAILED;
        HRESULT hr = MAPI_E_CALL_FAILED;
        try {
            hr = db().SaveMessage(folder_, &id_, *data_);
        } catch (const DbError&) {
            saveSystemError_ = db().SaveSystemError();
            throw;
        }
        saveSystemError_ = db().SaveSystemError();
        // killAfterSave counts successful store saves down and kills the process when it reaches
        // zero, after the write has returned.
        if (Succeeded(hr) && Faults().killAfterSave > 0 && --Faults().killAfterSave == 0) raise(SIGKILL);
        return hr;
    });
}

// Reports the errno of the last store save as strerror text; with none recorded it succeeds with
// *out null. The text is allocated with MAPIAllocateMore on the MAPIERROR, so one MAPIFreeBuffer
// releases both.
HRESULT Message::GetLastError(HRESULT, ULONG, MAPIERROR** out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    if (!saveSystemError_) return S_OK;
    const std::string text = std::strerror(saveSystemError_);
    MAPIERROR* e = nullptr;
    HRESULT hr = MAPIAllocateBuffer(sizeof(MAPIERROR), reinterpret_cast<void**>(&e));
    if (Failed(hr)) return hr;
    std::memset(e, 0, sizeof *e);
    e->ulLowLevelError = static_cast<ULONG>(saveSystemError_);
    hr = MAPIAllocateMore(static_cast<ULONG>(text.size() + 1), e, reinterpret_cast<void**>(&e->lpszError));
    if (Failed(hr)) {
        MAPIFreeBuffer(e);
        return hr;
    }
    std::memcpy(e->lpszError, text.c_str(), text.size() + 1);
    *out = e;
    return S_OK;
}

HRESULT Message::OpenProperty(ULONG tag, const IID* iid, ULONG, ULONG flags, IUnknown** out) {
    // Only a null IID or IStream is accepted. Stream writes land in data_->props and reach the
    // store only on SaveChanges.
    if (iid && !(*iid == IID_IStream)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    return Guarded([&] { return OpenValueStream(this, data_->props, tag, flags, out); });
}

HRESULT Message::CopyTo(ULONG, const IID*, const SPropTagArray* exclude, ULONG, void*, const IID* iid,
                        void* dest, ULONG, SPropProblemArray** problems) {
    if (problems) *problems = nullptr;
    // The destination must be a Message of this implementation and not the source itself.
    if (!dest || !iid || !(*iid == IID_IMessage)) return MAPI_E_INVALID_PARAMETER;
    auto* to = dynamic_cast<Message*>(static_cast<IMessage*>(dest));
    if (!to || to == this) return MAPI_E_INVALID_PARAMETER;
    return Guarded([&] {
        // Cloning first lets excluded values be dropped and names remapped without touching the
        // source.
        std::shared_ptr<MessageData> copy = Clone(*data_);
        for (auto it = copy->props.begin(); it != copy->props.end();)
            it = TagListed(exclude, it->first) ? copy->props.erase(it) : std::next(it);
        if (TagListed(exclude, kMessageRecipients)) copy->recipients.clear();
        if (TagListed(exclude, kMessageAttachments)) copy->attachments.clear();
        // Named ids are remapped only when the two messages use different store databases.
        if (&to->db() != &db()) RemapNames(*copy, db(), to->db());
        // Values merge into the destination, overwriting equal ids and keeping its others.
        // Recipients and attachments, unless excluded, replace the destination's lists wholesale
        // together with their counters.
        for (auto& [id, v] : copy->props) to->data_->props[id] = std::move(v);
        if (!TagListed(exclude, kMessageRecipients)) {
            to->data_->recipients = std::move(copy->recipients);
            to->data_->nextRowId = copy->nextRowId;
        }
        if (!TagListed(exclude, kMessageAttachments)) {
            to->data_->attachments = std::move(copy->attachments);
            to->data_->nextAttachNum = copy->nextAttachNum;
        }
        return S_OK;
    });
}

// The table is built from copies of the rows at call time, so later changes do not show in it.
HRESULT Message::GetAttachmentTable(ULONG, IMAPITable** table) {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    return Guarded([&] {
        std::vector<PropMap> rows;
        for (const auto& a : data_->attachments) rows.push_back(AttachmentRow(a));
        *table = NewTable(std::make_shared<MemoryRows>(std::move(rows)),
                          {PR_ATTACH_NUM, PR_ATTACH_METHOD, PR_DISPLAY_NAME_W, PR_ATTACH_SIZE});
        return S_OK;
    });
}

// The Attach works on a clone; its edits reach this message only through its SaveChanges.
HRESULT Message::OpenAttach(ULONG num, const IID*, ULONG, IAttach** out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    for (const auto& a : data_->attachments) {
        if (a.num != num) continue;
        return Guarded([&] {
            *out = new Attach(this, Clone(a));
            return S_OK;
        });
    }
    return MAPI_E_NOT_FOUND;
}

HRESULT Message::CreateAttach(const IID*, ULONG, ULONG* num, IAttach** out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    return Guarded([&] {
        AttachmentData a;
        // Numbers come from nextAttachNum and are not reused within the message. The attachment
        // joins the list only when it is saved.
        a.num = data_->nextAttachNum++;
        a.props[PROP_ID(PR_ATTACH_NUM)] = Value::Long(a.num);
        if (num) *num = a.num;
        *out = new Attach(this, std::move(a));
        return S_OK;
    });
}

// Replaces the attachment with the same number or appends it. Storing a clone keeps the Attach's
// later edits out until its next save.
void Message::PutAttachment(const AttachmentData& a) {
    AttachmentData copy = Clone(a);
    for (auto& held : data_->attachments) {
        if (held.num == a.num) {
            held = std::move(copy);
            return;
        }
    }
    data_->attachments.push_back(std::move(copy));
}

// The rows are copied at call time, like the attachment table.
HRESULT Message::GetRecipientTable(ULONG, IMAPITable** table) {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    return Guarded([&] {
        *table = NewTable(std::make_shared<MemoryRows>(data_->recipients),
                          {PR_ROWID, PR_DISPLAY_NAME_W, PR_RECIPIENT_TYPE, PR_EMAIL_ADDRESS_A, PR_ADDRTYPE_A});
        return S_OK;
    });
}

// Flags 0 replaces the whole list and restarts row ids at 0, and MODRECIP_ADD appends with fresh
// row ids. Otherwise each entry must carry PR_ROWID and either removes (MODRECIP_REMOVE) or
// replaces the matching row; a row id matching nothing is ignored. With rows 0 and 1, adding two
// entries gives them ids 2 and 3.
HRESULT Message::ModifyRecipients(ULONG flags, const ADRLIST* mods) {
    if (!mods || (mods->cEntries && !mods->aEntries)) return MAPI_E_INVALID_PARAMETER;
    return Guarded([&] {
        auto& rows = data_->recipients;
        if (flags == 0) {
            rows.clear();
            data_->nextRowId = 0;
        }
        for (ULONG k = 0; k < mods->cEntries; ++k) {
            PropMap row = RowFromEntry(mods->aEntries[k]);
            if (flags == 0 || (flags & MODRECIP_ADD)) {
                row[PROP_ID(PR_ROWID)] = Value::Long(data_->nextRowId++);
                rows.push_back(std::move(row));
                continue;
            }
            Value rowId = Get(row, PROP_ID(PR_ROWID));
            // An entry without a row id ends the call, with the entries before it already applied.
            if (!rowId.present()) return MAPI_E_INVALID_PARAMETER;
            for (auto it = rows.begin(); it != rows.end(); ++it) {
                if (Get(*it, PROP_ID(PR_ROWID)).i != rowId.i) continue;
                if (flags & MODRECIP_REMOVE) rows.erase(it);
                else *it = std::move(row);
                break;
            }
        }
        return S_OK;
    });
}

HRESULT Message::SetReadFlag(ULONG flags) {
    return Guarded([&] {
        std::int64_t bits = IntOr0(data_->props, PROP_ID(PR_MESSAGE_FLAGS));
        bits = (flags & CLEAR_READ_FLAG) ? (bits & ~std::int64_t{MSGFLAG_READ}) : (bits | MSGFLAG_READ);
        Value v = Value::Long(bits);
        data_->props[PROP_ID(PR_MESSAGE_FLAGS)] = v;
        // The read state of a stored message changes without SaveChanges.
        if (!id_ || !folder_) return S_OK;
        // Only the flags value is written, in its own transaction; other unsaved edits stay
        // pending.
        StoreDb::Transaction tx(db());
        db().StoreProp(id_, PROP_ID(PR_MESSAGE_FLAGS), v);
        return tx.Commit();
    });
}

// Holds a reference on the message, so PutAttachment in SaveChanges always has a live owner.
Attach::Attach(Message* owner, AttachmentData data)
    : PropObject(owner->sharedDb()), owner_(owner), data_(std::move(data)) {
    owner_->AddRef();
}

Attach::~Attach() { owner_->Release(); }

// Number, object type and size are computed and never taken from props.
Value Attach::GetValue(ULONG propId) {
    switch (propId) {
    case PROP_ID(PR_ATTACH_NUM): return Value::Long(data_.num);
    case PROP_ID(PR_OBJECT_TYPE): return Value::Long(MAPI_ATTACH);
    case PROP_ID(PR_ATTACH_SIZE): return Value::Long(AttachmentBytes(data_));
    default: return Get(data_.props, propId);
    }
}

std::vector<ULONG> Attach::ListTags() {
    std::vector<ULONG> tags = TagsOf(data_.props);
    tags.push_back(PR_OBJECT_TYPE);
    tags.push_back(PR_ATTACH_SIZE);
    if (data_.embedded) tags.push_back(PR_ATTACH_DATA_OBJ);
    return tags;
}

HRESULT Attach::PutValue(ULONG propId, Value v) {
    // The number and object type are fixed by the attachment, so writes to them are ignored.
    if (propId != PROP_ID(PR_ATTACH_NUM) && propId != PROP_ID(PR_OBJECT_TYPE)) data_.props[propId] = std::move(v);
    return S_OK;
}

HRESULT Attach::RemoveValue(ULONG propId) {
    data_.props.erase(propId);
    return S_OK;
}

HRESULT Attach::SaveChanges(ULONG) {
    return Guarded([&] {
        // This only updates the parent message in memory; the parent must still be saved for the
        // store to see it.
        owner_->PutAttachment(data_);
        return S_OK;
    });
}

// Called by the embedded Message's SaveChanges; cloning keeps that message's later edits out until
// its next save.
void Attach::PutEmbedded(const MessageData& m) { data_.embedded = Clone(m); }

HRESULT Attach::OpenProperty(ULONG tag, const IID* iid, ULONG, ULONG flags, IUnknown** out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    // PR_ATTACH_DATA_OBJ as IMessage opens the embedded message on a clone, or a fresh empty one
    // with MAPI_CREATE. Without either, there is nothing to open.
    if (PROP_ID(tag) == PROP_ID(PR_ATTACH_DATA_OBJ) && iid && *iid == IID_IMessage) {
        return Guarded([&] {
            std::shared_ptr<MessageData> content;
            if (flags & MAPI_CREATE) content = std::make_shared<MessageData>();
            else if (data_.embedded) content = Clone(*data_.embedded);
            else return MAPI_E_NOT_FOUND;
            *out = new Message(sharedDb(), 0, 0, this, std::move(content));
            return S_OK;
        });
    }
    // The same tag as a docfile stream or IStorage is handed to OpenOleObject over the
    // attachment's values.
    if (PROP_ID(tag) == PROP_ID(PR_ATTACH_DATA_OBJ) && iid && (*iid == IID_IStreamDocfile || *iid == IID_IStorage))
        return Guarded([&] { return OpenOleObject(this, data_.props, *iid, flags, out); });
    // Any other tag opens as a plain value stream.
    if (iid && !(*iid == IID_IStream)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    return Guarded([&] { return OpenValueStream(this, data_.props, tag, flags, out); });
}

}  // namespace mapi
