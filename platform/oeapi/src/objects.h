// The objects behind the interfaces of oeapi.h. Each keeps the store's shared
// state alive, so a folder or message may outlive the store reference it
// came through.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "oeapi/oeapi.h"
#include "store_dir.h"

namespace oeapi {

// What every object of one store shares: the directory with its cached
// folder table.
class StoreState {
public:
    explicit StoreState(std::string root) : dir_(std::move(root)) {}
    StoreDir& dir() { return dir_; }
    const FolderTable* Folders() { return dir_.Folders(); }

private:
    StoreDir dir_;
};

using SharedState = std::shared_ptr<StoreState>;

// A walk over a list taken once: each step is one index move.
class Snapshot {
public:
    void Take(std::vector<LONG> ids) {
        ids_ = std::move(ids);
        next_ = 0;
    }
    bool Next(LONG* id) {
        if (next_ >= ids_.size()) return false;
        *id = ids_[next_++];
        return true;
    }

private:
    std::vector<LONG> ids_;
    size_t next_ = 0;
};

// A folder object for a folder of the table (id 0: the top).
HRESULT NewFolder(const SharedState& state, LONG id, IFolder** folder);

// The next folder of a walk over a snapshot of ids, honouring the walk
// knob: S_FALSE with a null folder at the end.
HRESULT NextFolder(const SharedState& state, Snapshot& walk, IFolder** folder);

// A message object for a stored message, or a new one of given content.
HRESULT NewStoredMessage(const SharedState& state, LONG folder, LONG id, IMessage** message);
HRESULT NewUnsavedMessage(const SharedState& state, LONG folder, MessageContent content, bool isCopy,
                          IMessage** message);

}  // namespace oeapi
