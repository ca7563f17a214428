// The identities of the items a store folder holds: each message the writer
// stores begins with a header line naming velcore's key of its item, so that
// a re-run after a crash (the message stored, the item not yet recorded)
// finds the item there and does not store it twice.
#pragma once

#include "oeapi/oeapi.h"

#include <string>
#include <string_view>
#include <unordered_set>

// The header line that carries the key, without its line end.
std::string ItemKeyHeader(std::string_view key);

class FolderItemKeys {
public:
    // Reads the keys of the folder's messages (one short read of each
    // message's start), and deletes the first of two messages of one key
    // that a write left next to each other. False when the folder could not
    // be walked.
    bool Load(oeapi::IFolder* folder);
    bool Holds(const std::string& key) const { return keys_.count(key) != 0; }
    // Whether the folder holds the item twice still (the delete failed).
    bool Twice(const std::string& key) const { return twice_.count(key) != 0; }
    void Add(const std::string& key) { keys_.insert(key); }
    void AddTwice(const std::string& key) { twice_.insert(key); }

private:
    std::unordered_set<std::string> keys_;
    std::unordered_set<std::string> twice_;
};
