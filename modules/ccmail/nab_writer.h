// NAB address books written as a target: one row per contact, a bracketed run
// of member rows per distribution list.
#pragma once

#include "mdat.h"

#include <cstdio>
#include <string>
#include <vector>

// The NAB file contacts folders are written to, from InitWrite to CloseWrite.
class NabWriter {
public:
    // Creates the file with the byte order mark and the tag map, or with
    // Append opens it to add the rows of a further folder. False when the
    // file cannot be opened.
    bool Open(const std::string& Path, bool Append);
    bool IsOpen() const { return file_ != nullptr; }
    void WriteEntry(mdat* Record, const char* WorkDir);
    void Close();

private:
    std::FILE* file_ = nullptr;
    std::vector<char> notes_;  // the entry's notes, read through velcore
};

// A value prepared for a field between double quotes.
std::string NabQuoted(const std::string& Value);
