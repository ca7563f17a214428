#include "gw_item_keys.h"

#include "module.h"
#include "velcore.h"

#include <new>

namespace {

// Messages and book entries answer SourceKey alike; only their interface
// differs.
template <class Item>
bool Learn(gw::IGWCollection* Items, const com::IID& Iid, ItemKeys* Keys) {
    Keys->clear();
    com::LONG count = 0;
    if (!Items || com::Failed(Items->get_Count(&count))) return false;
    for (com::LONG i = 1; i <= count; ++i) {
        Ref<Item> item;
        if (com::Failed(ItemAs(Items, I4Arg(i).v, Iid, &item.p))) {
            com_Log("VL Warning: Unable to read item %ld of the target folder for its key", static_cast<long>(i));
            continue;
        }
        std::string key = ReadText([&](com::BSTR* t) { return item->get_SourceKey(t); });
        if (!key.empty()) Keys->emplace(std::move(key), i);
    }
    return true;
}

template <class Item>
bool Stamp(Item* Target, const std::string& Key, ItemKeys* Keys) {
    if (Key.empty()) return true;
    com::Bstr text(com::SysAllocString(com::Utf8ToUtf16(Key).c_str()));
    if (!text.p) throw std::bad_alloc();
    if (com::Failed(Target->put_SourceKey(text.p))) return false;
    Keys->emplace(Key, 0);
    return true;
}

}  // namespace

bool LearnItemKeys(gw::IGWMessages* Messages, ItemKeys* Keys) {
    return Learn<gw::IGWMessage>(Messages, gw::IID_IGWMessage, Keys);
}

bool LearnItemKeys(gw::IGWAddressBookEntries* Entries, ItemKeys* Keys) {
    return Learn<gw::IGWAddressBookEntry>(Entries, gw::IID_IGWAddressBookEntry, Keys);
}

std::string CurrentItemKey() {
    char key[128];
    return com_CurrentItemKey(key, sizeof key) ? std::string(key) : std::string();
}

bool StampItemKey(gw::IGWMessage* Item, const std::string& Key, ItemKeys* Keys) { return Stamp(Item, Key, Keys); }

bool StampItemKey(gw::IGWAddressBookEntry* Entry, const std::string& Key, ItemKeys* Keys) {
    return Stamp(Entry, Key, Keys);
}
