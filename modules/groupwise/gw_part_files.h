// The work-directory files that hold the parts of a record.
#pragma once

#include "mdat.h"

#include <cstdio>
#include <functional>
#include <string>

// The file of part Index of Record.
std::string PartFilePath(const char* WorkDir, const mdat* Record, int Index);

// The size of the file at Path; 0 when it cannot be read.
int PartFileSize(const std::string& Path);

// Takes the record's next part of Type, named Name (cut to 500 bytes); null
// when the record holds no more parts. The part counts once its file is
// written (nparts + 1).
mdat_part* AppendPart(mdat* Record, int Type, const std::string& Name);

// Adds a "Message Text" part whose file Write fills; false, with the part
// given back and its file removed, when the file cannot be made, written or
// closed.
bool WriteTextPart(mdat* Record, const char* WorkDir, const std::function<bool(std::FILE*)>& Write);
