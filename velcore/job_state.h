// The job's state that several velcore services share: the globals they read
// and the debug switch. Set through com_SetGlobal and com_UpdateParams.
#pragma once

#include "mdat.h"

#include <string>
#include <string_view>

namespace velcore {

// The work directory, ending in '/', or empty.
std::string WorkDir();
// WorkDir when given and not empty, else the job's work directory.
std::string ResolveWorkDir(const char* workDir);
// The master log's path, or empty when neither it nor a work directory is set.
std::string MasterLogPath();

bool DebugOn();
void SetDebug(bool on);

// Raises the error or warning count when a logged line is one, and keeps
// the first error line's text (GLOBAL_FIRSTERROR).
void CountLogLine(std::string_view line);

// A reader reset or freed `record`: the running job's count of the item the
// target failed in it is settled (an item the reader reports after that is
// another one).
void RecordReleased(const mdat* record);


}  // namespace velcore
