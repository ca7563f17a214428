// Name texts of the contact reader: Notes canonical names shortened, the
// display part of a full-name list, quotes, and the category master list.
#pragma once

#include <string>

// From the fourth character on (past "CN="), each "OU=" or "O=" after a '/'
// left out; at most 1023 characters.
std::string ShortenNotesName(const std::string& Text);
// With a ';': the part from the second character after it up to the next
// ';'; else the text up to its first character that is not a blank, letter,
// digit, '.', apostrophe, hyphen or comma.
std::string PickDisplayPart(const std::string& Text);
// A text beginning with a double quote loses it and is cut at the next one.
std::string StripQuotes(const std::string& Text);
// Appends each ';'-separated piece not in the list yet, while the list stays
// within Cap characters.
void AddMasterCategories(std::string& List, const std::string& Text, size_t Cap);
