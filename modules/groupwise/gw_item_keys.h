// The keys of the source items a target folder or address book already
// holds. Each written item carries its source item's key
// (com_CurrentItemKey): it is added with the partial form of the key (in the
// same step as the add) and stamped with the key as its last step (a group
// is added with the key itself, see the contact writer). A job that died
// after the write and before velcore recorded the item finds the key on the
// re-run and does not write the item again; one that died while the item was
// written finds it partial and deletes it, so the item is written once.
#pragma once

#include "gw_com.h"

#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

// Each key with the place (from 1) of its item in the collection it was
// learned from; 0 for an item stamped since.
using ItemKeys = std::unordered_map<std::string, com::LONG>;

// Reads the keys the items of Messages (or the entries of a book) carry, in
// one pass, into Keys (emptied first); items whose key is partial are
// deleted first. False when the collection cannot be counted or a partial
// item not deleted; an item that cannot be read is logged and passed over.
bool LearnItemKeys(gw::IGWMessages* Messages, ItemKeys* Keys);
bool LearnItemKeys(gw::IGWAddressBookEntries* Entries, ItemKeys* Keys);

// A source key as the Add of an item or entry takes it: left out when empty.
struct KeyArg : com::Variant {
    explicit KeyArg(std::string_view utf8) {
        if (!utf8.empty() && !SetText(com::Utf8ToUtf16(utf8))) throw std::bad_alloc();
    }
};

// The key of the item velcore hands on now; empty when it has none.
std::string CurrentItemKey();

// The key an item is added with until its last step: Key marked partial
// (empty for an empty Key).
std::string PartialItemKey(const std::string& Key);

// Stamps Item (or Entry) with Key (nothing to do for an empty key) and notes
// the key in Keys. False when the item refuses it.
bool StampItemKey(gw::IGWMessage* Item, const std::string& Key, ItemKeys* Keys);
bool StampItemKey(gw::IGWAddressBookEntry* Entry, const std::string& Key, ItemKeys* Keys);

// The key of a person entry the contact writer made for a group member the
// book did not hold: such a person belongs to its group and is read back as
// a member only, not as a contact of its own.
std::string GroupMemberKey(const std::string& Address);
bool IsGroupMemberEntry(const std::string& Key);
