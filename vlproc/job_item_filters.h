// The item filters of a console job handed to velcore: the job's switch
// string read by ReadJobFilters, with /LSUB turned on when subjects are to
// be skipped.
#pragma once

#include "job.h"
#include "option_table.h"

#include <string>

// Sets the filters of job from job.switches; answers why a value cannot be
// used, or empty.
std::string ApplyJobFilters(const OptionTable& options, velcore::JobDescription& job);
