// The task path of WriteMsg: one t:Task created per task record, then its
// file attachments.
#pragma once

#include "mdat.h"

#include <string>

// WRITE_OK when the server created the task, else WRITE_ITEM_FAILED.
// ItemKey (empty for none) is kept with the task.
int WriteTask(mdat* Record, const std::string& WorkDir, const std::string& ItemKey);
