#include "gw_item_keys.h"

#include "module.h"
#include "velcore.h"

#include <new>

bool LearnItemKeys(gw::IGWMessages* Messages, ItemKeys* Keys) {
    Keys->clear();
    com::LONG count = 0;
    if (!Messages || com::Failed(Messages->get_Count(&count))) return false;
    for (com::LONG i = 1; i <= count; ++i) {
        Ref<gw::IGWMessage> item;
        if (com::Failed(ItemAs(Messages, I4Arg(i).v, gw::IID_IGWMessage, &item.p))) {
            com_Log("VL Warning: Unable to read item %ld of the target folder for its key", static_cast<long>(i));
            continue;
        }
        std::string key = ReadText([&](com::BSTR* t) { return item->get_SourceKey(t); });
        if (!key.empty()) Keys->insert(std::move(key));
    }
    return true;
}

std::string CurrentItemKey() {
    char key[128];
    return com_CurrentItemKey(key, sizeof key) ? std::string(key) : std::string();
}

bool StampItemKey(gw::IGWMessage* Item, const std::string& Key, ItemKeys* Keys) {
    if (Key.empty()) return true;
    com::Bstr text(com::SysAllocString(com::Utf8ToUtf16(Key).c_str()));
    if (!text.p) throw std::bad_alloc();
    if (com::Failed(Item->put_SourceKey(text.p))) return false;
    Keys->insert(Key);
    return true;
}
