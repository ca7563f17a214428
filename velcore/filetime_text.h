// Dates as text, for logs and for callers of com_FileTimeToText.
#pragma once

#include "mdat.h"

#include <string>

namespace velcore {

// "YYYY-MM-DD HH:MM:SS" of the date as it stands.
std::string FileTimeText(const FILETIME& date);

}  // namespace velcore
