// The messages a target folder already holds by the identity velcore records
// each item under. A job killed after the store saved a message and before
// velcore recorded the item meets the item again on its re-run; the stamp
// on the saved message lets the writer answer for it without a second copy.
#pragma once

#include "mapi/mapi.h"

#include <string>
#include <unordered_map>
#include <vector>

// The identity of the item being written, as velcore will record it; empty
// outside a job or for an item the reader did not ask velcore about.
std::string CurrentItemKey();

// Stamps Key on a message before it is saved. A refusal is logged and the
// message is written all the same (only a crash re-run would miss it).
void StampItemKey(mapi::IMessage* Message, const std::string& Key);

// The stamped keys of one target folder, read in one pass of its contents
// table the first time a key is asked about.
class WrittenItems {
public:
    // Whether Folder holds a message stamped with Key. A folder whose table
    // cannot be read answers false (logged): the item is written.
    bool Holds(mapi::IMAPIFolder* Folder, const std::string& Key) { return Find(Folder, Key) != nullptr; }
    // The entry id of the message of Folder stamped with Key (empty when the
    // store gave none), or null when Folder holds no such message.
    const std::vector<mapi::BYTE>* Find(mapi::IMAPIFolder* Folder, const std::string& Key);
    // A message saved into the folder with Key.
    void Add(const std::string& Key, std::vector<mapi::BYTE> EntryId = {});

private:
    void Read(mapi::IMAPIFolder* Folder);

    bool read_ = false;
    std::unordered_map<std::string, std::vector<mapi::BYTE>> keys_;
};
