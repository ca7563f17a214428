// The small job description vlrun reads: "key = value" lines, '#' comments.
#pragma once

#include "job.h"

#include <string>

// Reads `path` into `job`; false with `*error` naming the line on failure.
bool ReadJobFile(const std::string& path, velcore::JobDescription& job, std::string* error);
