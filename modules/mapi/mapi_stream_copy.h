// Copies a MAPI stream into a file in 16 KiB chunks, signalling the job
// every minute so that a long copy does not look like a hang.
#pragma once

#include "mapi/mapi.h"

#include <functional>

// Reads up to the given bytes; false when the read failed.
using ChunkReader = std::function<bool(char* Bytes, mapi::ULONG Count, mapi::ULONG* Got)>;

// False when the file did not open or a write or its close failed. With
// Bitmap, tells whether the bytes begin "BM" (a Windows bitmap).
bool CopyChunksToFile(const ChunkReader& Read, const char* Path, bool* Bitmap = nullptr);
bool CopyStreamToFile(mapi::IStream* Stream, const char* Path);
