// Copies a MAPI stream into a file in 16 KiB chunks, signalling the job
// every minute so that a long copy does not look like a hang.
#pragma once

#include "mapi/mapi.h"

// False when the file did not open or a write or its close failed.
bool CopyStreamToFile(mapi::IStream* Stream, const char* Path);
