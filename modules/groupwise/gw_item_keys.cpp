/*
 * Learns the source keys a target collection's items carry and stamps new items with theirs, using
 * the same templates for messages and address-book entries. Learn fills the map a writer checks
 * before adding an item. PartialItemKey gives the key an item is added with. StampItemKey replaces
 * it with the full key once the item is done and records the key in the same map with place 0.
 * Group-member keys are a prefix form kept apart from source keys.
 */
#include "gw_item_keys.h"

#include "module.h"
#include "velcore.h"

#include <deque>
#include <new>

namespace {

constexpr char kPartial[] = "-partial";
constexpr char kGroupMember[] = "group-member:";

bool IsPartial(const std::string& Key) {
    const size_t n = sizeof kPartial - 1;
    // The key needs at least one byte before the suffix, so "-partial" alone is an ordinary key.
    return Key.size() > n && Key.compare(Key.size() - n, n, kPartial) == 0;
}

// Messages and book entries answer SourceKey alike; only their interface
// differs. An item an earlier run died while writing (its key still
// partial) is deleted, and the pass made once more over what is left.
template <class Item>
bool Learn(gw::IGWCollection* Items, const com::IID& Iid, ItemKeys* Keys) {
    // There are at most two passes: the first deletes half-written items and the second must find
    // none. Keys is cleared on each pass, so it holds only what the last pass saw.
    for (int pass = 0;; ++pass) {
        Keys->clear();
        std::deque<Ref<Item>> halfWritten;  // Ref does not move
        com::LONG count = 0;
        if (!Items || com::Failed(Items->get_Count(&count))) return false;
        for (com::LONG i = 1; i <= count; ++i) {
            Ref<Item> item;
            if (com::Failed(ItemAs(Items, I4Arg(i).v, Iid, &item.p))) {
                com_Log("VL Warning: Unable to read item %ld of the target folder for its key", static_cast<long>(i));
                continue;
            }
            std::string key = ReadText([&](com::BSTR* t) { return item->get_SourceKey(t); });
            // swap hands the item's reference to the deque without an extra AddRef. When two items
            // carry one key, emplace keeps the first place.
            if (IsPartial(key)) std::swap(halfWritten.emplace_back().p, item.p);
            else if (!key.empty()) Keys->emplace(std::move(key), i);
        }
        if (halfWritten.empty()) return true;
        if (pass > 0) {
            com_Log("VL Error: %zu half-written items of an earlier run are still in the target folder",
                    halfWritten.size());
            return false;
        }
        for (Ref<Item>& item : halfWritten) {
            if (com::Failed(item->Delete())) {
                com_Log("VL Error: Unable to delete an item an earlier run left half-written");
                return false;
            }
        }
        com_Log("VL Info: %zu items an earlier run left half-written were deleted; they are written again",
                halfWritten.size());
    }
}

template <class Item>
bool Stamp(Item* Target, const std::string& Key, ItemKeys* Keys) {
    if (Key.empty()) return true;
    com::Bstr text(com::SysAllocString(com::Utf8ToUtf16(Key).c_str()));
    // An allocation failure for a non-empty key is thrown rather than leaving the item unstamped.
    if (!text.p) throw std::bad_alloc();
    if (com::Failed(Target->put_SourceKey(text.p))) return false;
    // Place 0 marks an item stamped in this run, which has no place in the learned collection.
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

// "abc" becomes "abc-partial", which IsPartial recognizes on the next learn.
std::string PartialItemKey(const std::string& Key) { return Key.empty() ? Key : Key + kPartial; }

std::string CurrentItemKey() {
    char key[128];
    // The key must fit in 128 bytes. A false return gives an empty key, which Stamp and KeyArg
    // skip.
    return com_CurrentItemKey(key, sizeof key) ? std::string(key) : std::string();
}

bool StampItemKey(gw::IGWMessage* Item, const std::string& Key, ItemKeys* Keys) { return Stamp(Item, Key, Keys); }

bool StampItemKey(gw::IGWAddressBookEntry* Entry, const std::string& Key, ItemKeys* Keys) {
    return Stamp(Entry, Key, Keys);
}

std::string GroupMemberKey(const std::string& Address) { return kGroupMember + Address; }

// rfind from position 0 matches only at the start, so this is a prefix test.
bool IsGroupMemberEntry(const std::string& Key) { return Key.rfind(kGroupMember, 0) == 0; }
