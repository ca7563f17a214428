// The design of a new mail database: every view and folder our module
// reads, each selecting what its reader expects.
#pragma once

#include "notes/nsf_store.h"

namespace notes {

// Adds the design notes to a database (inside the caller's transaction).
void AddMailDesign(NsfStore& store);

}  // namespace notes
