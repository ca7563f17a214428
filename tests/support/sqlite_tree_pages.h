// Where the b-trees of an SQLite file lie: the bytes of each page of the
// named tables and indexes that hold their cells (the page header with its
// cell pointers, and the cell content area), as SQLite's dbstat table lists
// the pages. A damage sweep flips these to hit a tree's keys and rows
// rather than a page's free space.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "damage_sweep.h"

// file: the bytes of the file at path.
inline std::vector<ByteRange> TreeCellBytes(const std::string& path, const std::string& file,
                                            const std::vector<std::string>& trees) {
    std::vector<ByteRange> ranges;
    sqlite3* db = nullptr;
    sqlite3_stmt* pages = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT pageno, pgoffset, pgsize, ncell FROM dbstat WHERE name = ?1", -1, &pages,
                           nullptr) == SQLITE_OK) {
        for (const std::string& tree : trees) {
            sqlite3_bind_text(pages, 1, tree.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(pages) == SQLITE_ROW) {
                const size_t offset = static_cast<size_t>(sqlite3_column_int64(pages, 1));
                const size_t size = static_cast<size_t>(sqlite3_column_int64(pages, 2));
                const size_t cells = static_cast<size_t>(sqlite3_column_int64(pages, 3));
                const size_t header = sqlite3_column_int64(pages, 0) == 1 ? 100 : 0;
                if (offset + size > file.size()) continue;
                // Twelve header bytes on an interior page, eight on a leaf,
                // then two per cell pointer; the cells fill the page's end
                // from where the header's bytes 5-6 say.
                const auto byte = [&](size_t at) { return static_cast<size_t>(static_cast<unsigned char>(file[at])); };
                const size_t start = byte(offset + header + 5) << 8 | byte(offset + header + 6);
                ranges.push_back({offset + header, offset + header + 12 + 2 * cells});
                ranges.push_back({offset + (start == 0 ? 65536 : start), offset + size});
            }
            sqlite3_reset(pages);
        }
    }
    sqlite3_finalize(pages);
    sqlite3_close(db);
    return ranges;
}
