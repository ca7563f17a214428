// The small job description vlrun reads: "key = value" lines, '#' comments.
#pragma once

#include "job.h"

#include <string>

// The keys a job file may hold, one or a few a line, for the usage text.
extern const char* const kJobFileKeys;

// Reads `path` into `job`; false with `*error` naming the line on failure: an
// unknown key, a number out of its range or a date that is not one, a tag no
// system has or a system number that is not its tag's. A side's system
// number and its reader or writer default as the console sets them.
bool ReadJobFile(const std::string& path, velcore::JobDescription& job, std::string* error);
