// What the store-file reader tests share: a work directory and the messages a
// reader hands on, read back from the message file at each call.
#pragma once

#include "store_message.h"
#include "temp_dir.h"

#include <string>
#include <vector>

class StoreFileTest : public TempDirTest {
protected:
    std::string MessageFile() const { return Dir() + "message.tmp"; }

    // A handler that keeps each message's bytes (of those handed on) and what
    // the reader said of each; answers false once stopAfter items were taken
    // (0: never).
    StoreMessageHandler Keep(size_t stopAfter = 0) {
        return [this, stopAfter](const std::string& file, StoreItem item) {
            if (item != StoreItem::kUnreadable) messages_.push_back(ReadFile(file));
            items_.push_back(item);
            return stopAfter == 0 || items_.size() < stopAfter;
        };
    }

    // Writes bytes as the store file name and reads it with read.
    template <typename Read>
    StoreRead ReadStore(Read read, const std::string& name, const std::string& bytes) {
        WriteFile(Dir() + name, bytes);
        return read(Dir() + name, MessageFile(), Keep());
    }

    void ClearTaken() {
        messages_.clear();
        items_.clear();
    }

    std::vector<std::string> messages_;
    std::vector<StoreItem> items_;
};
