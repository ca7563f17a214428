// The write side's target folder for mail: InitWrite's folder path under
// the root folder made at the first mail folder.
#pragma once

#include "mdat.h"

#include <string>

// INITWRITE_READY when the mail folder for FolderName (under /D49 n without
// its first n levels) is found or made; INITWRITE_FAILED, logged, when it
// cannot be.
int InitMailWrite(const mdat* Record, const char* FolderName);

// The folder path InitWrite writes to: FolderName, or under /D49 n the part
// after its n-th '^' (all of it when it has fewer levels).
std::string TargetFolderName(const std::string& FolderName);
