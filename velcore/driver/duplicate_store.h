// The items a job user has migrated, kept in a SQLite file so that a later
// run, also one after a crash, skips them. Each mark is committed at once.
// The driver marks an item only once its target holds it durably.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

    const std::string& Path() const { return path_; }
    // Why the last Mark, MarkAll or Replace answered false: SQLite's words
    // and the system's error ("database or disk is full: No space left on
    // device (errno 28)").
    std::string Failure() const;

    bool Contains(const std::string& folder, const std::string& item);
    bool Mark(const std::string& folder, const std::string& item);
    // Records (folder, to) in place of (folder, from), in one transaction.
    bool Replace(const std::string& folder, const std::string& from, const std::string& to);
    // Marks (folder, item) pairs in one transaction: all or none.
    bool MarkAll(const std::vector<std::pair<std::string, std::string>>& items);
    // Records every item the store at `earlier` records, in one
    // transaction; false (Failure() says why) when it could not be read or
    // the items not recorded.
    bool TakeOver(const std::string& earlier);
    // Whether `match` holds for a (folder, item) pair the store records: 1
    // (the walk stops at the first one), 0, or -1 when the store could not be
    // read to its end.
    int Any(const std::function<bool(const std::string& folder, const std::string& item)>& match);

    // From now on, in every store of this process, Mark, MarkAll and Replace
    // record nothing and answer false. For a job process whose job directory
    // is being emptied before it ends (its console is gone): an item converted
    // from here on may have missed a part file that went with the directory,
    // so it must convert again on the re-run, as after a kill.
    static void RefuseMarks();

private:
    DuplicateStore() = default;
    // Keeps why the store refused (SQLite's words and the system's error),
    // rolls an open transaction back and answers false.
    bool Failed();

    std::string path_;
    std::string failure_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* contains_ = nullptr;
    sqlite3_stmt* mark_ = nullptr;
    sqlite3_stmt* forget_ = nullptr;
};

}  // namespace velcore
