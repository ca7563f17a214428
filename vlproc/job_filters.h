// The item filters of a console job, from the configuration's option rows:
// date ranges, search texts, subject exclusions and the attachment limit
// that velcore applies to every item a reader hands on. velmain --help
// describes them.
#pragma once

#include "job.h"
#include "option_table.h"

#include <functional>
#include <string>
#include <string_view>

using FilterValueSubstitution = std::function<std::string(std::string_view)>;

// Sets the filters of job from the enabled rows of options (each value
// through substitute); answers why a value cannot be used, or empty.
std::string ApplyJobFilters(const OptionTable& options, const FilterValueSubstitution& substitute,
                            velcore::JobDescription& job);
