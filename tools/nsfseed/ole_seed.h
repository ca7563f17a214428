// OLE objects of nsfseed's notes: a compound file written from the
// description, with the items that name it.
//
//   "ole_objects": [{"name": "EXT1234", "streams": [
//       {"path": "Word.Document.8/WordDocument", "text": "..."},
//       {"path": "\u0001Ole10Native", "hex": "..."}]}]
//
// A stream's path names its storages with '/'.
#pragma once

#include <cjson/cJSON.h>

#include <string>
#include <utility>
#include <vector>

#include "notes/nsf_store.h"

namespace nsfseed {

struct OleObject {
    std::string name;
    std::string compoundFile;                  // the bytes of the compound file
    std::vector<notes::StoredItem> items;      // $OLEOBJINFO and $FILE
};

// Throws nsftools::ToolError naming where.
OleObject SeedOleObject(const cJSON* object, const notes::TIMEDATE& when, const std::string& where);

}  // namespace nsfseed
