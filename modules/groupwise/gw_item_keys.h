// The keys of the source items a target folder already holds. Each written
// item carries its source item's key (com_CurrentItemKey), stamped as its
// last step; a job that died after the write and before velcore recorded the
// item finds the key on the re-run and does not write the item again.
#pragma once

#include "gw_com.h"

#include <string>
#include <unordered_set>

using ItemKeys = std::unordered_set<std::string>;

// Reads the keys the items of Messages carry, in one pass, into Keys
// (emptied first). False when the collection cannot be counted; an item that
// cannot be read is logged and passed over.
bool LearnItemKeys(gw::IGWMessages* Messages, ItemKeys* Keys);

// The key of the item velcore hands on now; empty when it has none.
std::string CurrentItemKey();

// Stamps Item with Key (nothing to do for an empty key) and notes the key in
// Keys. False when the item refuses it.
bool StampItemKey(gw::IGWMessage* Item, const std::string& Key, ItemKeys* Keys);
