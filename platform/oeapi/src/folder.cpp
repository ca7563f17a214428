/*
 * Implements IFolder for one folder id over the shared store state, with NewFolder as the only way
 * to build one. The subfolder and message walks each copy a list of ids into their own Snapshot on
 * the "first" call and step through it on "next" calls. Later changes therefore do not alter a
 * walk in progress, and a message that has vanished is skipped. Counts and lists come from the
 * folder directory each time, while the name is copied from the folder table when the object is
 * made. CreateMessage only builds an unsaved message, and storing it is left to that message's
 * Commit.
 */
#include <new>

#include "com/com_guard.h"
#include "faults.h"
#include "objects.h"
#include "oeapi/oeapi_source.h"

namespace oeapi {
namespace {

using com::S_FALSE;
using com::S_OK;

class Folder : public IFolder {
public:
    Folder(SharedState state, LONG id, std::u16string name)
        : state_(std::move(state)), id_(id), name_(std::move(name)) {}

    HRESULT GetName(BSTR* name) override {
        if (!name) return com::E_POINTER;
        *name = com::SysAllocStringLen(name_.data(), static_cast<unsigned>(name_.size()));
        return *name ? S_OK : com::E_OUTOFMEMORY;
    }

    HRESULT GetId(LONG* id) override {
        if (!id) return com::E_POINTER;
        *id = id_;
        return S_OK;
    }

    HRESULT GetMessageCount(LONG* count) override {
        return com::Guarded([&]() -> HRESULT {
            if (!count) return com::E_POINTER;
            std::vector<LONG> ids;
            HRESULT hr = state_->dir().ListMessages(id_, &ids);
            *count = com::Succeeded(hr) ? static_cast<LONG>(ids.size()) : 0;
            return hr;
        });
    }

    HRESULT GetFirstSubFolder(IFolder** folder) override {
        return com::Guarded([&]() -> HRESULT {
            if (!folder) return com::E_POINTER;
            *folder = nullptr;
            const FolderTable* table = state_->Folders();
            // A folder missing from the table gives an empty list, so the walk has nothing to hand
            // out.
            if (!table) return com::E_FAIL;
            auto self = table->find(id_);
            subfolders_.Take(self == table->end() ? std::vector<LONG>() : self->second.children);
            return NextFolder(state_, subfolders_, folder);
        });
    }

    HRESULT GetNextSubFolder(IFolder** folder) override {
        if (!folder) return com::E_POINTER;
        *folder = nullptr;
        return NextFolder(state_, subfolders_, folder);
    }

    HRESULT GetFirstMessage(IMessage** message) override {
        return com::Guarded([&]() -> HRESULT {
            if (!message) return com::E_POINTER;
            *message = nullptr;
            std::vector<LONG> ids;
            HRESULT hr = state_->dir().ListMessages(id_, &ids);
            if (com::Failed(hr)) return hr;
            messages_.Take(std::move(ids));
            // The first step shares the skipping loop of GetNextMessage. Messages committed after
            // this listing are not in the walk.
            return GetNextMessage(message);
        });
    }

    HRESULT GetNextMessage(IMessage** message) override {
        return com::Guarded([&]() -> HRESULT {
            if (!message) return com::E_POINTER;
            *message = nullptr;
            LONG id = 0;
            // Messages deleted since the walk began, or files that are not sound
            // messages, are passed over.
            while (messages_.Next(&id)) {
                // Any other answer, whether success or another failure, ends this step and is
                // returned as is.
                HRESULT hr = NewStoredMessage(state_, id_, id, message);
                if (hr != OE_E_NOTFOUND) return hr;
            }
            return S_FALSE;
        });
    }

    HRESULT CreateMessage(BSTR source, LONG unread, IMessage** message) override {
        return com::Guarded([&]() -> HRESULT {
            if (!message) return com::E_POINTER;
            *message = nullptr;
            // One createmsg count is spent before the source is checked, even if the source then
            // proves invalid.
            if (TakeFault(Faults().failCreateMessage)) return com::E_FAIL;
            MessageContent content;
            // A source character above 255 is refused with E_INVALIDARG before any message is
            // made.
            if (!AppendSourceBytes(source, &content.bytes)) return com::E_INVALIDARG;
            content.flags = unread ? OE_MSG_UNREAD : 0;
            return NewUnsavedMessage(state_, id_, std::move(content), false, message);
        });
    }

private:
    SharedState state_;
    LONG id_;
    std::u16string name_;
    // Each walk has its own snapshot, so subfolder and message walks on one object can interleave.
    Snapshot subfolders_;
    Snapshot messages_;
};

}  // namespace

// The caller must pass a non-null folder, since it is not checked here. An id absent from the
// folder table answers OE_E_NOTFOUND, and a missing table answers E_FAIL.
HRESULT NewFolder(const SharedState& state, LONG id, IFolder** folder) {
    const FolderTable* table = state->Folders();
    if (!table) return com::E_FAIL;
    auto found = table->find(id);
    if (found == table->end()) return OE_E_NOTFOUND;
    *folder = new (std::nothrow) Folder(state, id, found->second.name);
    return *folder ? S_OK : com::E_OUTOFMEMORY;
}

}  // namespace oeapi
