// The work-directory files that hold the parts of a record.
#pragma once

#include "mdat.h"

#include <string>

// The file of part Index of Record.
std::string PartFilePath(const char* WorkDir, const mdat* Record, int Index);

// The size of the file at Path; 0 when it cannot be read.
int PartFileSize(const std::string& Path);
