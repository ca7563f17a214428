// The View menu's report and log choosers: the filters they offer. They
// open where the migration reports and job logs of the configuration are
// written (ReportDirectory).
#pragma once

#include <string_view>

inline constexpr std::string_view kReportChooserFilter =
    "Migration Reports (*.xml)|*.xml|All Files (*.*)|*.*";

// The job logs are HTML pages unless /LTEXT made them text files.
constexpr std::string_view LogChooserFilter(bool htmlJobLogs) {
    return htmlJobLogs ? "Log Files (vllog*.html)|vllog*.html|All Files (*.*)|*.*"
                       : "Log Files (vllog*.txt)|vllog*.txt|All Files (*.*)|*.*";
}

inline constexpr std::string_view kMasterLogMissing = "Unable to open log file";
