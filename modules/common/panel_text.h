// Filling the logon panel's text fields of the caller.
#pragma once

#include <cstddef>

// Copies text into the caller's field out of cap bytes; a null out, a field
// the caller did not pass, is left alone.
void SetPanelText(char* out, size_t cap, const char* text);
