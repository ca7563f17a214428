// The keys of the source items a target folder or address book already
// holds. Each written item carries its source item's key
// (com_CurrentItemKey), stamped as its last step (a group's as its first, see
// the contact writer); a job that died after the write and before velcore
// recorded the item finds the key on the re-run and does not write the item
// again.
#pragma once

#include "gw_com.h"

#include <string>
#include <unordered_map>

// Each key with the place (from 1) of its item in the collection it was
// learned from; 0 for an item stamped since.
using ItemKeys = std::unordered_map<std::string, com::LONG>;

// Reads the keys the items of Messages (or the entries of a book) carry, in
// one pass, into Keys (emptied first). False when the collection cannot be
// counted; an item that cannot be read is logged and passed over.
bool LearnItemKeys(gw::IGWMessages* Messages, ItemKeys* Keys);
bool LearnItemKeys(gw::IGWAddressBookEntries* Entries, ItemKeys* Keys);

// The key of the item velcore hands on now; empty when it has none.
std::string CurrentItemKey();

// Stamps Item (or Entry) with Key (nothing to do for an empty key) and notes
// the key in Keys. False when the item refuses it.
bool StampItemKey(gw::IGWMessage* Item, const std::string& Key, ItemKeys* Keys);
bool StampItemKey(gw::IGWAddressBookEntry* Entry, const std::string& Key, ItemKeys* Keys);
