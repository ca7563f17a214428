// The items a job user has migrated, kept in a SQLite file so that a later
// run, also one after a crash, skips them. Each mark is committed at once.
#pragma once

#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace velcore {

class DuplicateStore {
public:
    // Opens or creates the store; null with `*error` set on failure.
    static std::unique_ptr<DuplicateStore> Open(const std::string& path, std::string* error);
    ~DuplicateStore();
    DuplicateStore(const DuplicateStore&) = delete;
    DuplicateStore& operator=(const DuplicateStore&) = delete;

    bool Contains(const std::string& folder, const std::string& item);
    bool Mark(const std::string& folder, const std::string& item);

private:
    DuplicateStore() = default;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* contains_ = nullptr;
    sqlite3_stmt* mark_ = nullptr;
};

}  // namespace velcore
