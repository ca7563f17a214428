// Messages and attachments. An open message works on its own copy of the
// stored content; SaveChanges of a message in a folder writes the copy to the
// store file in one transaction, SaveChanges of an attachment or of an
// embedded message hands the copy to the object it was opened from.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "message_data.h"
#include "prop_object.h"

namespace mapi {

class Attach;

class Message final : public PropObject<IMessage> {
public:
    // A message stored in the file, or a new one in a folder (not stored yet).
    static Message* Open(std::shared_ptr<StoreDb> db, std::int64_t id);
    static Message* New(std::shared_ptr<StoreDb> db, std::int64_t folder);
    // A message kept outside the store (a .msg file): SaveChanges hands its
    // content to save; released runs when the last reference goes.
    static Message* Detached(std::shared_ptr<StoreDb> db, std::shared_ptr<MessageData> data,
                             std::function<HRESULT(const MessageData&)> save, std::function<void(IMessage*)> released);

    HRESULT SaveChanges(ULONG ulFlags) override;
    HRESULT OpenProperty(ULONG tag, const IID* iid, ULONG options, ULONG flags, IUnknown** out) override;
    HRESULT CopyTo(ULONG ciidExclude, const IID* rgiidExclude, const SPropTagArray* exclude,
                   ULONG uiParam, void* progress, const IID* iid, void* dest, ULONG flags,
                   SPropProblemArray** problems) override;
    HRESULT GetAttachmentTable(ULONG ulFlags, IMAPITable** lppTable) override;
    HRESULT OpenAttach(ULONG num, const IID* iid, ULONG flags, IAttach** out) override;
    HRESULT CreateAttach(const IID* iid, ULONG flags, ULONG* num, IAttach** out) override;
    HRESULT GetRecipientTable(ULONG ulFlags, IMAPITable** lppTable) override;
    HRESULT ModifyRecipients(ULONG ulFlags, const ADRLIST* lpMods) override;
    HRESULT SetReadFlag(ULONG ulFlags) override;
    // After a SaveChanges that failed writing the store file: the system's
    // error (a full disk) with its text.
    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, MAPIERROR** lppMAPIError) override;

    // From an attachment of this message: its saved content.
    void PutAttachment(const AttachmentData& a);

private:
    friend class Attach;
    Message(std::shared_ptr<StoreDb> db, std::int64_t folder, std::int64_t id, Attach* owner,
            std::shared_ptr<MessageData> data);
    ~Message() override;

    Value GetValue(ULONG propId) override;
    std::vector<ULONG> ListTags() override;
    HRESULT PutValue(ULONG propId, Value v) override;
    HRESULT RemoveValue(ULONG propId) override;

    int saveSystemError_ = 0;  // of the last SaveChanges
    std::int64_t folder_;  // 0 for an embedded message
    std::int64_t id_;      // 0 until first saved
    Attach* owner_;        // the attachment an embedded message was opened from
    std::shared_ptr<MessageData> data_;
    std::function<HRESULT(const MessageData&)> save_;
    std::function<void(IMessage*)> released_;
};

class Attach final : public PropObject<IAttach> {
public:
    HRESULT SaveChanges(ULONG ulFlags) override;
    HRESULT OpenProperty(ULONG tag, const IID* iid, ULONG options, ULONG flags, IUnknown** out) override;

    // From the embedded message of this attachment: its saved content.
    void PutEmbedded(const MessageData& m);

private:
    friend class Message;
    Attach(Message* owner, AttachmentData data);
    ~Attach() override;

    Value GetValue(ULONG propId) override;
    std::vector<ULONG> ListTags() override;
    HRESULT PutValue(ULONG propId, Value v) override;
    HRESULT RemoveValue(ULONG propId) override;

    Message* owner_;
    AttachmentData data_;
};

// Property streams of messages and attachments: open a text or binary value
// for reading, or with MAPI_CREATE / MAPI_MODIFY for writing into props.
HRESULT OpenValueStream(IUnknown* owner, PropMap& props, ULONG tag, ULONG flags, IUnknown** out);

// The OLE object of an attachment, kept as the bytes of a compound file in
// the attachment's data value: as IID_IStreamDocfile a stream over those
// bytes (for reading, or with MAPI_CREATE / MAPI_MODIFY for writing them),
// as IID_IStorage the compound file opened read-only.
HRESULT OpenOleObject(IUnknown* owner, PropMap& props, const IID& iid, ULONG flags, IUnknown** out);

}  // namespace mapi
