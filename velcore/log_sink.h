// Where velcore's own code writes log lines; the C entry points in log.cpp
// format and pass their lines here too.
#pragma once

#include <string_view>

namespace velcore {

// A job-log line (the master log while no job log is open). Debug lines are
// dropped unless debug logging is on.
void JobLogLine(std::string_view text);
void MasterLogLine(std::string_view text);

}  // namespace velcore
