// The module's folder table: what GetFolderNames listed, addressed by
// position by ConvertFolder and GetTrueFolder.
#pragma once

#include "module.h"

#include <string>
#include <vector>

struct ExpressFolder {
    std::string name;         // display name; for the store API the '^'-separated path
    std::string source;       // message file, Kerio "#msgs" pattern, source path or URL
    long storeId = 0;         // the store API's folder id
    int count = 0;
    int folderClass = FCLASS_MAIL;
    // The name with '/' turned into '\' and then '^' into '/'.
    std::string DisplayPath() const;
};

class ExpressFolderTable {
public:
    static constexpr size_t kCapacity = 10000;

    ExpressFolderTable() = default;
    explicit ExpressFolderTable(size_t capacity) : capacity_(capacity) {}
    size_t Capacity() const { return capacity_; }
    void Clear() { folders_.clear(); }
    // False, with nothing added, once the table is full.
    bool Add(ExpressFolder folder);
    bool Full() const { return folders_.size() >= capacity_; }
    const ExpressFolder* At(int position) const;
    size_t Size() const { return folders_.size(); }
    // Reports each folder as "<name> {VL:<count>:FCLASS:<class>}", in order.
    void Report(FolderNameProc FolderName) const;

private:
    size_t capacity_ = kCapacity;
    std::vector<ExpressFolder> folders_;
};
