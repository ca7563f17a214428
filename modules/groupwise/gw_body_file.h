// The body text file the mail writer hands to GroupWise.
#pragma once

#include <string>

// ReadBodyTextFile's answers.
enum : int { BODYFILE_OK = 0, BODYFILE_NOT_OPENED = 1 };

// Reads the text file at Path into Body: each line ends in one LF whatever
// its line end was; a text past 64000 bytes is cut on a character boundary
// (logged). BODYFILE_NOT_OPENED, logged, when the file cannot be read.
int ReadBodyTextFile(const std::string& Path, std::u16string* Body);
