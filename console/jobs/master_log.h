// The master log as the console's logic writes it: one formatted line at a
// time. The console sends the lines to velcore's com_Logit; tests collect them.
#pragma once

#include "velcore.h"

#include <string>
#include <vector>

class MasterLog {
public:
    virtual ~MasterLog() = default;
    virtual void Line(const std::string& text) = 0;
};

// printf-style formatting into a text of at most 4095 characters.
std::string FormatLine(const char* format, ...) VEL_PRINTF(1, 2);

// Formats one line (at most 4095 characters, as the console's buffer holds)
// and writes it.
void LogMasterLine(MasterLog& log, const char* format, ...) VEL_PRINTF(2, 3);

// Keeps the lines, for tests and for callers that show them afterwards.
class CollectedMasterLog : public MasterLog {
public:
    void Line(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};
