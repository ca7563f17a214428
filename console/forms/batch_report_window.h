// The batch logon test's counts per section, with the way to its report and
// to the master log.
#pragma once

#include "logon_test.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>

class ConsolePrompter;
class QLabel;
struct VelcoreApi;

class BatchReportWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    static constexpr int kHeight = 330;

    BatchReportWindow(const VelcoreApi& velcore, ConsolePrompter& prompter,
                      std::function<void(const std::string&)> openDocument, QWidget* parent = nullptr);

    // Empties the sixteen counts before a test.
    void ClearCounts();
    void SetCounts(const std::array<BatchTestCounts, kPageCount>& counts, std::string reportPath);
    QLabel& passed(int section) { return *passed_.at(static_cast<size_t>(section)); }
    QLabel& failed(int section) { return *failed_.at(static_cast<size_t>(section)); }

    // "View &Report" and "View &Log".
    void ViewReport();
    void ViewLog();

private:
    const VelcoreApi& velcore_;
    ConsolePrompter& prompter_;
    std::function<void(const std::string&)> openDocument_;
    std::string reportPath_;
    std::array<QLabel*, kPageCount> passed_{}, failed_{};
};
