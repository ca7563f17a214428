// The companion CSV file of a calendar output file (/CSVTASK): one line per
// calendar record with its title, start and end day, notes and priority, in
// the columns a task list import takes.
#pragma once

#include "mdat.h"

#include <string>

// Beside the output file: the same directory, the file name cut before its
// first ".vcs" (in any case) and ".CSV" appended.
std::string CompanionCsvPath(const std::string& outputPath);

std::string CompanionCsvHeader();
// One line, ended by LF: the title in CSV quotes, the UTC start and end days
// as month/day/year, an empty completion date, the notes (double quotes made
// single ones) and "Low", "High" or nothing. Title and notes are guarded
// against being taken for formulas.
std::string CompanionCsvLine(const mdat& record, const std::string& notes);
