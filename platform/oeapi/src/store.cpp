/*
 * Provides the store entry points and the store and folder-enumeration objects. CreateStore uses
 * the default root. CreateStoreAt checks the library-absent knob and COM initialisation, and
 * OpenStore prepares the directory and wraps one shared state that every object made from the
 * store holds. A folder enumeration snapshots the top folder's children and yields them one at a
 * time through NextFolder, skipping any that disappeared after the snapshot.
 */
#include <cstdio>
#include <new>

#include "com/com_guard.h"
#include "faults.h"
#include "objects.h"

namespace oeapi {
namespace {

using com::S_FALSE;
using com::S_OK;

// Whole runs of a program cannot ask for the live count themselves: when the
// process ends with objects of the store never released, standard error
// says so.
struct UnreleasedReport {
    // As a static destructor it fires only on normal process exit, so a process ended by SIGKILL
    // writes nothing.
    ~UnreleasedReport() {
        if (const long live = com::LiveObjects(); live != 0)
            std::fprintf(stderr, "oeapi: %ld objects never released\n", live);
    }
} gUnreleasedReport;

class FolderEnum : public IFolderEnum {
public:
    explicit FolderEnum(SharedState state) : state_(std::move(state)) {}

    HRESULT GetFirstFolder(IFolder** folder) override {
        return com::Guarded([&]() -> HRESULT {
            if (!folder) return com::E_POINTER;
            *folder = nullptr;
            const FolderTable* table = state_->Folders();
            if (!table) return com::E_FAIL;
            // Each call retakes the snapshot, so GetFirstFolder restarts the walk and picks up
            // folders added since. The top folder, id 0, is present in every table that reads.
            walk_.Take(table->at(0).children);
            return NextFolder(state_, walk_, folder);
        });
    }
    HRESULT GetNextFolder(IFolder** folder) override {
        // Before any GetFirstFolder the snapshot is empty, so this returns S_FALSE.
        if (!folder) return com::E_POINTER;
        *folder = nullptr;
        return NextFolder(state_, walk_, folder);
    }

private:
    SharedState state_;
    Snapshot walk_;
};

class Store : public IStore {
public:
    explicit Store(SharedState state) : state_(std::move(state)) {}

    HRESULT GetFolderEnum(IFolderEnum** folders) override {
        if (!folders) return com::E_POINTER;
        *folders = new (std::nothrow) FolderEnum(state_);
        return *folders ? S_OK : com::E_OUTOFMEMORY;
    }

    HRESULT GetFolder(LONG id, IFolder** folder) override {
        return com::Guarded([&]() -> HRESULT {
            if (!folder) return com::E_POINTER;
            *folder = nullptr;
            if (TakeFault(Faults().failGetFolder)) return com::E_FAIL;
            return NewFolder(state_, id, folder);
        });
    }

    HRESULT CreateFolder(LONG parentId, BSTR name, LONG* newId) override {
        return com::Guarded([&]() -> HRESULT {
            if (!newId) return com::E_POINTER;
            if (TakeFault(Faults().failCreateFolder)) return com::E_FAIL;
            // AddFolder returns S_OK with the existing id when the parent already has a child of
            // that name, ignoring case, so creating the same folder twice is not an error.
            return state_->dir().AddFolder(parentId, std::u16string(com::View(name)), newId);
        });
    }

private:
    SharedState state_;
};

}  // namespace

HRESULT NextFolder(const SharedState& state, Snapshot& walk, IFolder** folder) {
    return com::Guarded([&]() -> HRESULT {
        LONG id = 0;
        // A folder listed in the snapshot that is gone since is passed over.
        while (walk.Next(&id)) {
            // A false TakeWalkStep ends the step with E_FAIL after the snapshot position has
            // already moved past this id.
            if (!TakeWalkStep()) return com::E_FAIL;
            HRESULT hr = NewFolder(state, id, folder);
            // Success and any error other than not-found end the step. For example, with snapshot
            // ids 4 and 7 and folder 4 deleted, a single call yields folder 7.
            if (hr != OE_E_NOTFOUND) return hr;
        }
        return S_FALSE;
    });
}

HRESULT OpenStore(const std::string& root, IStore** store) {
    if (!store) return com::E_POINTER;
    *store = nullptr;
    return com::Guarded([&]() -> HRESULT {
        auto state = std::make_shared<StoreState>(root);
        HRESULT hr = state->dir().Prepare();
        if (com::Failed(hr)) return hr;
        *store = new Store(std::move(state));
        return S_OK;
    });
}

HRESULT CreateStoreAt(const std::string& root, IStore** store) {
    if (!store) return com::E_POINTER;
    *store = nullptr;
    // This is checked before COM initialisation, so the absent-library result wins when both
    // conditions hold.
    if (Faults().libraryAbsent) return com::REGDB_E_CLASSNOTREG;
    if (!com::IsInitialized()) return com::CO_E_NOTINITIALIZED;
    return com::Guarded([&] { return OpenStore(root, store); });
}

HRESULT CreateStore(IStore** store) { return CreateStoreAt(StoreRoot(), store); }

}  // namespace oeapi
