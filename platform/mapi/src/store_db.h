// One store file of the SQLite store provider: its objects (folders,
// messages, recipient rows, attachments) in a tree, their property values,
// the store's named-property map and a few store-wide settings. Statements
// take their inputs as bound parameters only.
//
// Errors of the file throw DbError (guard.h).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guard.h"
#include "message_data.h"
#include "value.h"

namespace mapi {

enum ObjectKind : int {
    kFolderObject = 1,
    kMessageObject = 2,
    kRecipientObject = 3,
    kAttachmentObject = 4,
};

struct PropName {
    GUID guid{};
    ULONG kind = MNID_ID;
    LONG id = 0;       // MNID_ID
    std::string name;  // MNID_STRING, UTF-8
};

class StoreDb {
public:
    // A new store file with its root folder, its top of information store
    // and the given name; MAPI_E_COLLISION when the file exists.
    static HRESULT Create(const std::string& path, const std::string& displayName, bool ansiOnly);
    static HRESULT Open(const std::string& path, std::shared_ptr<StoreDb>* out);
    // A store held in memory only: the named-property map of messages that
    // live in files of their own.
    static HRESULT OpenInMemory(std::shared_ptr<StoreDb>* out);
    ~StoreDb();
    StoreDb(const StoreDb&) = delete;
    StoreDb& operator=(const StoreDb&) = delete;

    const std::string& path() const { return path_; }
    const std::string& uid() const { return uid_; }
    std::string DisplayName();
    bool AnsiOnly();
    // The salted check value of the store's password; empty when it has none.
    std::string PasswordCheck();
    void SetPasswordCheck(const std::string& check);
    std::int64_t RootFolder();
    std::int64_t IpmSubtree();
    // The folder that receives messages, 0 when none is set.
    std::int64_t ReceiveFolder();
    void SetReceiveFolder(std::int64_t folder);

    std::int64_t NewObject(std::int64_t parent, ObjectKind kind, std::int64_t num);
    // False when no such object exists.
    bool ObjectInfo(std::int64_t id, ObjectKind* kind, std::int64_t* parent);
    std::vector<std::int64_t> Children(std::int64_t parent, ObjectKind kind);
    // Deletes the object with everything below it.
    void DeleteTree(std::int64_t id);

    PropMap LoadProps(std::int64_t id);
    Value LoadProp(std::int64_t id, ULONG propId);
    void StoreProp(std::int64_t id, ULONG propId, const Value& v);
    void DeleteProp(std::int64_t id, ULONG propId);

    // Writes a message's content in place of what the object held (a new
    // message object when *id is 0) in one transaction; answers
    // MAPI_E_STORE_FULL, with nothing written, when the file would pass the
    // size cap, and MAPI_E_OBJECT_DELETED when the message or its folder is
    // gone.
    HRESULT SaveMessage(std::int64_t folder, std::int64_t* id, const MessageData& data);
    // The system's error number behind the last SaveMessage that failed
    // writing the file (a full disk: ENOSPC); 0 when it did not fail so.
    int SaveSystemError() const { return saveSystemError_; }
    std::shared_ptr<MessageData> LoadMessage(std::int64_t id);

    // Named-property map: 0 when the name has no id yet.
    ULONG FindName(const PropName& name);
    ULONG CreateName(const PropName& name);
    bool NameOf(ULONG propId, PropName* name);

    // Runs a group of writes as one transaction under the size cap.
    class Transaction {
    public:
        explicit Transaction(StoreDb& db);
        ~Transaction();
        HRESULT Commit();

    private:
        StoreDb& db_;
        bool done_ = false;
    };

private:
    StoreDb(sqlite3* db, std::string path);
    HRESULT Initialize(const std::string& displayName, bool ansiOnly);
    sqlite3_stmt* Prepare(const char* sql);
    void Exec(const char* sql);
    std::string InfoText(const char* key);
    std::int64_t InfoInt(const char* key);
    void SetInfo(const char* key, const std::string& text);
    void WriteProps(std::int64_t id, const PropMap& props);
    HRESULT WriteMessage(std::int64_t folder, std::int64_t* id, const MessageData& data);
    void WriteMessageBody(std::int64_t id, const MessageData& data);
    void LoadMessageBody(std::int64_t id, MessageData& data);
    std::uint64_t FileBytes();

    sqlite3* db_;
    std::string path_;
    std::string uid_;
    std::map<const char*, sqlite3_stmt*> statements_;
    int saveSystemError_ = 0;
};

}  // namespace mapi
