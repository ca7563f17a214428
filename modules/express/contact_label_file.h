// The label file of contact CSV files ("fieldlab.dat" beside the CSV file,
// or the file /D223 names): its lines 1-30 replace the labels of the first 30
// fields in order, and the line of a field that can be fixed at a column is
// also read as a number: n >= 1 fixes the field at column n, 0 or any text
// leaves it to the header.
#pragma once

#include "contact_labels.h"

#include <cstdio>
#include <string>

// A fixed column beyond this is no real file's: it is ignored with a warning.
inline constexpr int kMaxFixedColumn = 4096;

// Reads the label file in into labels; path names it in messages.
void ReadContactLabelFile(FILE* in, const std::string& path, ContactLabelSet& labels);
