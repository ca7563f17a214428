// Small text steps of the calendar entry parser on NUL-terminated lines.
#pragma once

#include <cstddef>
#include <string>

// Whether Line begins with Prefix, without regard to ASCII case.
bool VcsBegins(const char* Line, const char* Prefix);
// The value of a property line: the text after its first ':' outside a
// quoted parameter value, whose text may hold ':' ';' ',' (RFC 5545 3.1);
// after the first ':' when the quotes do not close; "" when none.
const char* VcsValue(const char* Line);
// The name and parameters of a property line: the text before its value's ':'.
std::string VcsParamText(const char* Line);
// The value of the parameter Name ("CN", "TZID") of a property line, or of
// the text after its name (";TZID=...:value"), its enclosing quotes removed;
// only parameters are searched, never the value. "" when there is none, Found
// telling which.
std::string VcsLineParam(const char* Line, const char* Name, bool* Found = nullptr);
// The text after Name (found without regard to case) up to the first of
// Stops, or "" when Line lacks Name; Found tells which.
std::string VcsParam(const char* Line, const char* Name, const char* Stops, bool* Found = nullptr);
// "\n" and "\r" escapes (either case) turned into LF and CR, then every other
// backslash escape removed; at most MaxBytes bytes kept, cut on a character
// boundary.
std::string VcsUnescapeText(const char* Value, size_t MaxBytes);
// Copies Source into a record field: at most MaxBytes bytes (and never more
// than the field holds), cut on a character boundary.
void VcsCopy(char* Field, size_t FieldCap, const std::string& Source, size_t MaxBytes);
// A leading decimal number (optional sign); Ok false when none starts there
// or it does not fit an int.
int VcsNumber(const char* Text, bool* Ok = nullptr);
// Text with enclosing blanks removed.
std::string VcsTrim(const std::string& Text);
