// The value layouts of items (the type word is kept apart):
//   text        LMBCS bytes
//   text list   16-bit count, count 16-bit lengths, the texts
//   time        one TIMEDATE
//   time list   16-bit count, 16-bit 0, count TIMEDATEs
//   number      an IEEE double
//   note refs   16-bit count, count UNIDs
// All little-endian. Readers check every count and length against the value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "notes/notes_types.h"

namespace notes {

bool ReadTextList(std::string_view value, std::vector<std::string>* entries);
// False when an entry or the count passes 65535.
bool MakeTextList(const std::vector<std::string>& entries, std::string* value);
bool ReadTimeList(std::string_view value, std::vector<TIMEDATE>* times);
std::string MakeTimeList(const std::vector<TIMEDATE>& times);
std::string MakeTime(const TIMEDATE& t);
bool ReadTime(std::string_view value, TIMEDATE* t);
bool ReadNumber(std::string_view value, double* number);
bool ReadNoteRefs(std::string_view value, std::vector<UNID>* refs);
// The entries of a text or text list value; false for other types.
bool TextEntries(WORD type, std::string_view value, std::vector<std::string>* entries);

}  // namespace notes
