// What the objects of the GroupWise stand-in share: the files of a logged-on
// account, the automation base that answers QueryInterface, collections over
// a list of row ids taken once, and the factories of every object kind.
#pragma once

#include <cerrno>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "com/com_guard.h"
#include "faults.h"
#include "groupwise/gw_api.h"
#include "groupwise/gw_store.h"

namespace gw {

using com::E_POINTER;
using com::S_FALSE;
using com::S_OK;

// The account an object belongs to: its store file (mailbox or archive) and
// the post office's file.
struct Context {
    std::shared_ptr<Db> store;
    std::shared_ptr<Db> postOffice;
    std::string dir;     // the post-office directory
    std::string userId;  // whose mailbox
    bool archive = false;
};
using SharedContext = std::shared_ptr<const Context>;

// An automation object of one kind: answers QueryInterface for its ids (and
// IUnknown, IDispatch), unless the qi.<kind> knob is due.
template <class I>
class Automation : public I {
public:
    Automation(const char* kind, std::initializer_list<com::IID> iids) : kind_(kind), iids_(iids) {}

    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        bool known = iid == com::IID_IUnknown || iid == com::IID_IDispatch;
        for (const IID& own : iids_) known = known || own == iid;
        if (!known || TakeNamedFault(Faults().failQueryInterface, kind_)) return com::E_NOINTERFACE;
        this->AddRef();
        *out = static_cast<I*>(this);
        return S_OK;
    }

protected:
    const char* kind() const { return kind_; }

private:
    const char* kind_;
    std::vector<IID> iids_;
};

// Hands out a new object through an out pointer.
template <class T, class... A>
HRESULT Make(IDispatch** out, A&&... args) {
    *out = new (std::nothrow) T(std::forward<A>(args)...);
    return *out ? S_OK : com::E_OUTOFMEMORY;
}

// Runs body with store errors and exceptions turned into result codes: a
// store file the disk has no room for gives the system's disk-full code.
template <typename F>
HRESULT Call(F&& body) noexcept {
    return com::Guarded([&]() -> HRESULT {
        try {
            return body();
        } catch (const StoreError& e) {
            return (e.code & 0xFF) == SQLITE_FULL ? com::FromErrno(ENOSPC) : GW_E_STORE;
        }
    });
}

// A UTF-8 text as a new BSTR.
HRESULT OutText(const std::string& utf8, BSTR* out);
std::string InText(BSTR text);
// A text VARIANT's text as UTF-8.
HRESULT ArgText(const VARIANT& v, std::string* utf8);
// ArgText of a text argument that may be left out (empty or null): "" then.
HRESULT OptionalArgText(const VARIANT& v, std::string* utf8);
// Writes all bytes to a new file (0600) or leaves no file behind.
HRESULT WriteWholeFile(const std::string& path, const std::string& bytes);
// 1-based index within count, honouring the item knob.
HRESULT CheckIndex(const VARIANT& index, size_t count, size_t* at);

// Makes the object for one row id of a collection.
using Maker = HRESULT (*)(const SharedContext& ctx, std::int64_t id, IDispatch** out);

// A collection over ids taken when it was made: Count and Item(n) cost the
// same whatever the collection holds.
template <class I>
class IdCollection : public Automation<I> {
public:
    IdCollection(const char* kind, std::initializer_list<com::IID> iids, SharedContext ctx,
                 std::vector<std::int64_t> ids, Maker make, int extra = 0)
        : Automation<I>(kind, iids), ctx_(std::move(ctx)), ids_(std::move(ids)), make_(make), extra_(extra) {}

    HRESULT get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(ids_.size()) + extra_;
        return S_OK;
    }

    HRESULT Item(VARIANT index, IDispatch** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        return Call([&]() -> HRESULT {
            size_t at = 0;
            HRESULT hr = CheckIndex(index, ids_.size(), &at);
            if (com::Failed(hr)) return hr;
            // The collection listed the row: a store that does not give it
            // now has an index that disagrees with its table (damage).
            hr = make_(ctx_, ids_[at], item);
            return hr == GW_E_NOT_FOUND ? GW_E_STORE : hr;
        });
    }

protected:
    const SharedContext& ctx() const { return ctx_; }
    std::vector<std::int64_t>& ids() { return ids_; }

private:
    SharedContext ctx_;
    std::vector<std::int64_t> ids_;
    Maker make_;
    int extra_;
};

// Factories, one per object kind (row ids of the context's store unless said).
HRESULT NewAccount(const SharedContext& ctx, IDispatch** out);
HRESULT NewAddress(const std::string& name, const std::string& email, IDispatch** out);
HRESULT NewFolder(const SharedContext& ctx, std::int64_t id, IDispatch** out);
HRESULT NewFolders(const SharedContext& ctx, std::int64_t parent, IDispatch** out);
HRESULT NewAllFolders(const SharedContext& ctx, IDispatch** out);
HRESULT NewMessages(const SharedContext& ctx, std::int64_t folder, IDispatch** out);
HRESULT NewMessageList(const SharedContext& ctx, std::vector<std::int64_t> ids, IDispatch** out);
HRESULT NewMessage(const SharedContext& ctx, std::int64_t id, IDispatch** out);
HRESULT NewFormattedText(const SharedContext& ctx, std::int64_t item, const char* column, IDispatch** out);
HRESULT NewRecipients(const SharedContext& ctx, std::int64_t item, IDispatch** out);
HRESULT NewAttachments(const SharedContext& ctx, std::int64_t item, IDispatch** out);
HRESULT NewQuery(const SharedContext& ctx, IDispatch** out);
HRESULT NewTrash(const SharedContext& ctx, IDispatch** out);
HRESULT NewAddressBooks(const SharedContext& ctx, IDispatch** out);
HRESULT NewDocumentLibraries(const SharedContext& ctx, IDispatch** out);

// One column of the row id of a table (names are constants of our code):
// GW_E_NOT_FOUND when the row is gone. An unset date reads as 0.
HRESULT ColumnText(Db& db, const char* table, const char* column, std::int64_t id, BSTR* out);
HRESULT ColumnInt(Db& db, const char* table, const char* column, std::int64_t id, LONG* out);
HRESULT ColumnDate(Db& db, const char* table, const char* column, std::int64_t id, DATE* out);
HRESULT SetColumnText(Db& db, const char* table, const char* column, std::int64_t id, const std::string& text);

// Stores key in the source_key column of the row (an item or an address-book
// entry); the process dies here when the killafterwrite knob is due.
HRESULT PutSourceKey(Db& db, const char* table, std::int64_t id, BSTR key);

// Called once a message or entry is added: the process dies here when the
// killafteradd knob is due.
void AfterAdd();

// Root folder of a store: the folder without a parent.
std::int64_t RootFolderId(Db& db);

// The items an expression finds in the context's store: "(SENT)" the items
// of box type 2, "(TASK)" the tasks, another text what the seed lists for
// it (GW_E_NOT_FOUND when it lists nothing). folder 0: every folder.
HRESULT QueryIds(const SharedContext& ctx, const std::string& expression, std::int64_t folder,
                 std::vector<std::int64_t>* ids);

// Folder ids as FolderID texts and back.
std::string FolderIdText(std::int64_t id);
bool ParseFolderId(const std::string& text, std::int64_t* id);

}  // namespace gw
