/*
 * Checks a store directory and lists what the store API would pass over. Each root entry is sorted
 * into one of four groups: folder directories, the "ids" and "store.lock" files, temporaries, or
 * foreign entries. Every folder directory is then searched for stray files and message files that
 * fail to open, and each folder's parent is recorded from its metadata. A final pass follows every
 * recorded parent chain and reports folders that never reach the top. The findings come back
 * sorted, so the output does not depend on listing order.
 */
#include "oeapi/oeapi_check.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "store_dir.h"

namespace oeapi {
namespace {

// A message file is "<id>.msg" with an id IdFromName reads as above 0, so ".msg" alone or a stem
// read as 0 or less is not one.
bool IsMessageName(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".msg") == 0 &&
           IdFromName(name.substr(0, name.size() - 4)) > 0;
}

// rfind at position 0 is a prefix test for ".tmp-".
bool IsTemporary(const std::string& name) { return name.rfind(".tmp-", 0) == 0; }

}  // namespace

std::vector<std::string> CheckStore(const std::string& root) {
    StoreDir dir(root);
    std::vector<std::string> problems, names, files;
    if (!ListDirectory(dir.root(), &names)) return {"cannot list the store root " + dir.root()};
    std::sort(names.begin(), names.end());
    // The top (id 0) maps to itself, so chains end there, and it has no metadata file of its own.
    std::map<LONG, LONG> parents{{0, 0}};
    for (const std::string& n : names) {
        LONG id = IdFromName(n);
        if (id < 0) {
            if (n != "ids" && n != "store.lock")
                problems.push_back(n + (IsTemporary(n) ? ": left-over temporary" : ": foreign entry"));
            continue;
        }
        if (!ListDirectory(dir.FolderDir(id), &files)) {
            problems.push_back(n + ": not a folder directory");
            continue;
        }
        if (id > 0) {
            std::ifstream in(dir.FolderDir(id) + "folder", std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            std::u16string name;
            LONG parent = 0;
            // Only folders with sound metadata enter parents. One naming itself as parent counts
            // as unreadable, so a one-step loop is reported here rather than in the chain pass.
            if (!in.is_open()) problems.push_back(n + ": folder metadata missing");
            else if (!ParseFolderMetadata(text, &name, &parent) || parent == id)
                problems.push_back(n + ": folder metadata unreadable");
            else parents[id] = parent;
        }
        std::sort(files.begin(), files.end());
        for (const std::string& f : files) {
            // In the top directory a file named "folder" is reported as foreign, since only
            // subfolders keep metadata there.
            if (f == "folder" && id > 0) continue;
            std::string where = n + "/" + f;
            if (IsTemporary(f)) problems.push_back(where + ": left-over temporary");
            else if (!IsMessageName(f)) problems.push_back(where + ": foreign entry");
            else if (MessageFile m; !m.Open(dir.FolderDir(id) + f)) problems.push_back(where + ": no flags line");
        }
    }
    // Folders whose chain of parents does not reach the top are not listed.
    for (const auto& [id, parent] : parents) {
        // A walk stops at the top, at a parent with no entry, or after size+1 steps, which ends
        // cycles. With {0:0, 5:7, 7:5} the walk from 5 alternates until steps reaches 4 and stops
        // at 5, so 5 is reported. With {0:0, 4:9} it stops at 9. count is checked before
        // operator[], so the map never grows while it is iterated.
        LONG at = id;
        size_t steps = 0;
        while (at != 0 && parents.count(at) && steps++ <= parents.size()) at = parents[at];
        if (at != 0) problems.push_back(std::to_string(id) + ": outside the folder tree (parent " +
                                        std::to_string(parent) + ")");
    }
    std::sort(problems.begin(), problems.end());
    return problems;
}

}  // namespace oeapi
