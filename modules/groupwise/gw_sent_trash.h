// Sent items, found by a query on the account, and deleted items, the
// entries of the account's trash, read and handed on like mail.
#pragma once

#include "folder_run.h"

// Both answer 0; run's counts say what was handed on. Listed, when given,
// receives the number of items the sent-items query found.
int Convert_GWSent(FolderRun& run, long* Listed = nullptr);
int Convert_GWTrash(FolderRun& run);
