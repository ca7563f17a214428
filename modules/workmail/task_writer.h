// The task path of WriteMsg: one t:Task created per task record, then its
// file attachments.
#pragma once

#include "mdat.h"

#include <string>

// WRITE_OK when the server created the task, else WRITE_ITEM_FAILED.
int WriteTask(mdat* Record, const std::string& WorkDir);
