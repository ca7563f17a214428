// The item filters of a console job, from its switch string (option rows,
// the free-text row and the command line alike): date ranges, search texts,
// subject exclusions and the attachment limit that velcore applies to every
// item a reader hands on. velmain --help describes them.
#pragma once

#include "job.h"
#include "option_table.h"

#include <string>
#include <string_view>

// Sets the filters of job from the caret-ended tokens of job.switches, where
// a switch's value is the next token unless options knows that token as a
// switch, and adds /LSUB when subjects are to be skipped; answers why a
// value cannot be used, or empty.
std::string ApplyJobFilters(const OptionTable& options, velcore::JobDescription& job);
