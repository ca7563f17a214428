// The statuses callers branch on. A status is 16 bits; callers mask it with
// 0x3FFF (0x7FF for the not-found test of design lookups).
#pragma once

#include <cstddef>

#include "notes/notes_types.h"

namespace notes {

constexpr STATUS NOERROR = 0;
constexpr STATUS ERR_MASK = 0x3FFF;
constexpr STATUS ERR_NO_SUCH_FILE = 259;        // no such database file
constexpr STATUS ERR_NOT_ENCRYPTED = 610;
constexpr STATUS ERR_COMPACTING = 716;
constexpr STATUS ERR_NOT_FOUND = 1028;          // 0x404: no such note, item or view
constexpr STATUS ERR_FOLDER_EXISTS = 1144;
constexpr STATUS ERR_SERVER_UNREACHABLE = 2051;
constexpr STATUS ERR_BUSY = 2562;
constexpr STATUS ERR_SEARCH_FAILED = 2567;
constexpr STATUS ERR_EXTRACT_FAILED = 5906;
constexpr STATUS ERR_WRONG_PASSWORD = 5928;      // refused
constexpr STATUS ERR_ID_LOCKED = 6022;
constexpr STATUS ERR_NO_PASSWORD = 6408;         // refused: nobody answered the prompt
// Ours, for failures the callers do not tell apart.
constexpr STATUS ERR_NOT_INITIALIZED = 2;
constexpr STATUS ERR_INVALID = 3;
constexpr STATUS ERR_NO_MEMORY = 7;
constexpr STATUS ERR_DATABASE = 17;
constexpr STATUS ERR_EXISTS = 260;
constexpr STATUS ERR_CANT_CREATE = 261;
constexpr STATUS ERR_NOT_A_DATABASE = 262;
constexpr STATUS ERR_UNID_EXISTS = 1137;
constexpr STATUS ERR_BAD_ID_FILE = 6000;
constexpr STATUS ERR_BAD_VALUE = 1030;
constexpr STATUS ERR_BAD_RICH_TEXT = 315;      // a rich-text record of a broken layout
constexpr STATUS ERR_CALENDAR_TEXT = 4704;     // calendar text without an event to create

// `error text get`: the status's text into buffer (NUL-terminated, cut on a
// character boundary); the text's length.
WORD ErrorTextGet(STATUS status, char* buffer, WORD capacity);

}  // namespace notes
