#include "mapi_written_items.h"

#include "mapi_folder_column.h"
#include "mapi_handles.h"
#include "mapi_named_props.h"
#include "module.h"
#include "velcore.h"

using namespace mapi;

namespace {

// The property set of this system's own named properties on written items.
constexpr GUID kMigrationSet = {0x6C4E0B7A, 0x3D91, 0x4F25, {0x9A, 0x17, 0xE2, 0x58, 0x0C, 0xB4, 0x71, 0x3F}};
constexpr char kItemKeyName[] = "VelmoraItemKey";

}  // namespace

std::string CurrentItemKey() {
    char key[64] = "";
    return com_CurrentItemKey(key, sizeof key) ? key : "";
}

void StampItemKey(IMessage* Message, const std::string& Key) {
    if (Key.empty()) return;
    const ULONG tag = NamedStringTag(Message, kMigrationSet, kItemKeyName, true);
    SPropValue value{};
    value.ulPropTag = tag | PT_STRING8;
    value.Value.lpszA = const_cast<char*>(Key.c_str());
    const HRESULT hr = tag ? Message->SetProps(1, &value, nullptr) : MAPI_E_NOT_FOUND;
    if (hr != S_OK) com_Log("VL Warning: unable to stamp the item key on the message, error=%lu", HresultCode(hr));
}

const std::vector<BYTE>* WrittenItems::Find(IMAPIFolder* Folder, const std::string& Key) {
    if (Key.empty() || !Folder) return nullptr;
    if (!read_) Read(Folder);
    const auto at = keys_.find(Key);
    return at == keys_.end() ? nullptr : &at->second;
}

void WrittenItems::Add(const std::string& Key, std::vector<BYTE> EntryId) {
    if (!Key.empty()) keys_[Key] = std::move(EntryId);
}

void WrittenItems::Read(IMAPIFolder* Folder) {
    read_ = true;
    // A store that never took a stamp does not know the name: nothing to read.
    const ULONG tag = NamedStringTag(Folder, kMigrationSet, kItemKeyName, false);
    if (!tag) return;
    const HRESULT hr = ForEachColumnValue(Folder, tag | PT_STRING8, [&](const SPropValue& key, const SPropValue& id) {
        if (!key.Value.lpszA) return;
        std::vector<BYTE>& entryId = keys_[key.Value.lpszA];
        if (PROP_TYPE(id.ulPropTag) == PT_BINARY && id.Value.bin.lpb)
            entryId.assign(id.Value.bin.lpb, id.Value.bin.lpb + id.Value.bin.cb);
    });
    if (hr != S_OK)
        com_Log("VL Warning: unable to read the item keys of the target folder, error=%lu; items of an "
                "interrupted run may be written again",
                HresultCode(hr));
}
