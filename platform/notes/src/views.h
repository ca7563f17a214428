// Design lookups and view selections, shared by collections and searches.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "objects.h"

namespace notes {

// The design note of the class whose title (or one of its '|' aliases) is
// name, owned by owner (empty: a shared one); ERR_NOT_FOUND.
STATUS FindDesign(DBHANDLE db, const char* name, WORD noteClass, const std::string& owner, NOTEID* id);

// The entries of a view or folder of viewDb over the documents of dataDb:
// note id and UNID, category rows with NOTEID_CATEGORY.
std::vector<std::pair<NOTEID, UNID>> ViewEntries(NotesDatabase& viewDb, NotesDatabase& dataDb, NOTEID view);

}  // namespace notes
