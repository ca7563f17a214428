// What a job's store of migrated items holds, for the end-to-end tests.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>

// Items the store of migrated items holds, per folder.
inline std::map<std::string, int> MarkedItems(const std::filesystem::path& store) {
    std::map<std::string, int> marked;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT folder, count(*) FROM migrated GROUP BY folder", -1,
                               &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                marked[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
                    sqlite3_column_int(st, 1);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return marked;
}
