// What the store tools share: owned references, failures as exceptions with
// a text, and opening a store file the way a module does.
#pragma once

#include <string>

#include "mapi/mapi.h"

namespace mapijson {

struct ToolError {
    std::string text;
};

// Throws ToolError "<what> failed: 0x8004010F" for a failed result.
void Check(mapi::HRESULT hr, const std::string& what);

template <typename T>
struct Ref {
    T* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { mapi::UlRelease(p); }
    T* operator->() const { return p; }
};

// A row set freed when a failure unwinds the tool.
struct Rows {
    mapi::SRowSet* p = nullptr;
    ~Rows() { mapi::FreeProws(p); }
};

// One MAPIInitialize for the life of a tool run.
struct MapiRun {
    MapiRun() { Check(mapi::MAPIInitialize(nullptr), "MAPIInitialize"); }
    ~MapiRun() { mapi::MAPIUninitialize(); }
    MapiRun(const MapiRun&) = delete;
    MapiRun& operator=(const MapiRun&) = delete;
};

// A session on the file (given by a relative or absolute path), its store
// and the top of its information store.

mapi::HRESULT OpenStoreTop(const std::string& path, mapi::IMAPISession** session, mapi::IMsgStore** store,
                           mapi::IMAPIFolder** top);

}  // namespace mapijson
