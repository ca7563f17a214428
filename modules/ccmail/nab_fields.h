// The fields of NAB address-book files: comma-separated, double-quoted where
// a field begins with a double quote, in columns the first line maps to
// property tags.
#pragma once

#include <cstdio>
#include <string>

inline constexpr size_t kNabFieldCap = 16384;  // a field holds up to 16383 characters

enum : int { NAB_FIELD_READ = 0, NAB_ROW_ENDED = 1, NAB_LAST_FIELD_READ = 2 };

// Reads one field into Field (kNabFieldCap bytes). NAB_FIELD_READ when a field
// was read and the row may go on; NAB_LAST_FIELD_READ when a field was read
// and the row ends after it: a row's last field as the writer lays it out
// (after a comma and a blank, between double quotes), or an unquoted field
// up to the line end; NAB_ROW_ENDED when the row or the file ended (Field is
// then not used). The rest of a field too long for the buffer is passed
// over, so the columns after it stay in place; Overflow (when given) tells
// whether that happened.
int ReadCsvField(char* Field, std::FILE* File, bool LastColumn, bool* Overflow = nullptr);

// Reduces an address field in place: "Name" <addr> gives addr, SMTP:addr
// gives addr.
void CleanNabAddress(std::string& Text);
