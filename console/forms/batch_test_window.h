// The batch logon test's window: which sections to test, its progress, and
// Cancel, which stops the test after the row under way; the report and the
// counts window follow.
#pragma once

#include "logon_test.h"

#include <QDialog>

#include <array>
#include <functional>

class BatchReportWindow;
class ConsolePrompter;
class QCheckBox;
class QProgressBar;
class QPushButton;
struct Console;

class BatchTestWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 260;

    // `panels` reads the main window's eight logon panels.
    BatchTestWindow(Console& console, const VelcoreApi& velcore, ConsolePrompter& prompter,
                    BatchReportWindow& reportWindow,
                    std::function<std::array<LogonTestPanel, kPageCount>()> panels, QWidget* parent = nullptr);

    QCheckBox& box(int section) { return *boxes_.at(static_cast<size_t>(section)); }
    QPushButton& startButton() { return *start_; }
    QPushButton& cancelButton() { return *cancel_; }
    bool running() const { return running_; }

    // "&Start Test": tests the checked sections for every batch row with a
    // $Var1, writes the report and shows the counts.
    void StartTest();
    // "&Cancel": stops a running test after its row; else closes.
    void Cancel();

private:
    void GiveBack();

    Console& console_;
    const VelcoreApi& velcore_;
    ConsolePrompter& prompter_;
    BatchReportWindow& reportWindow_;
    std::function<std::array<LogonTestPanel, kPageCount>()> panels_;
    BatchLogonTest test_;
    bool running_ = false;
    std::array<QCheckBox*, kPageCount> boxes_{};
    QProgressBar* bar_;
    QPushButton* start_;
    QPushButton* cancel_;
};
