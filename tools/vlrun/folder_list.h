// vlrun --folders: the source of a job logged on as the console's logon
// test does, and its folder texts printed as the console's folder list
// receives them.
#pragma once

#include "job.h"

// Prints one folder text a line. 0 when the source logged on; else the
// logon's result (1 when the source module did not load).
int ListSourceFolders(const velcore::JobDescription& job);
