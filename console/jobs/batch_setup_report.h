// "Batch Migration Setup Report.xml": the batch logon test's outcome as a
// workbook of three columns, each tested section under three heading rows,
// one row per batch row logged on for. The row count in the header is that
// of the rows written, whatever the test got through.
#pragma once

#include "logon_test.h"

#include <fstream>
#include <string>
#include <string_view>

inline constexpr std::string_view kBatchSetupReportName = "Batch Migration Setup Report.xml";

class BatchSetupReport : public BatchTestReport {
public:
    BatchSetupReport() = default;
    BatchSetupReport(const BatchSetupReport&) = delete;
    BatchSetupReport& operator=(const BatchSetupReport&) = delete;
    // Removes the part file if Finish did not run.
    ~BatchSetupReport() override;

    // Starts the report at path: its rows go to a part file beside it until
    // Finish. False when that file cannot be created.
    bool Open(const std::string& path);
    void Section(std::string_view title) override;
    void Row(bool passed, const std::string& database, const std::string& userId) override;
    // Writes the report (header, rows, closing) and replaces the file at path
    // once it is complete. Empty when done; otherwise why not.
    std::string Finish();

private:
    void WriteRow(const std::string& cells);

    std::string path_, partPath_;
    std::ofstream part_;
    int rows_ = 0;
};
