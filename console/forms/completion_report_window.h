// The window "Migration Completed Report": the run's summary line and
// figures, and in red the three warning lines when jobs reported errors or
// warnings. Without the warning the window is shorter and its OK button
// higher. It beeps each time it is shown.
#pragma once

#include "completion_report.h"

#include <QDialog>

#include <array>
#include <functional>

class QLabel;
class QPushButton;

class CompletionReportWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kButtonHeight = 25;
    static constexpr int kLineHeight = 16;

    explicit CompletionReportWindow(QWidget* parent = nullptr);

    // What the window sounds each time it is shown; the information beep
    // unless a test listens instead.
    void SetBeep(std::function<void()> beep) { beep_ = std::move(beep); }

    // At each activation of the monitor: the warning hidden, the window
    // shortened.
    void HideWarning();
    // At the end of a run: the figures, and the warning with the full height
    // when the report has one.
    void Fill(const CompletionReport& report);

    QLabel& summaryLabel() { return *summary_; }
    QLabel& warningLine(size_t n) { return *warning_.at(n); }
    QPushButton& okButton() { return *ok_; }
    // The designed window with the warning, as taken when it was created.
    const CompletionReportPlacement& fullPlacement() const { return full_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Place(bool warning);

    std::function<void()> beep_;
    QLabel* summary_;
    std::array<QLabel*, 7> figures_{};
    std::array<QLabel*, 3> warning_{};
    QPushButton* ok_;
    CompletionReportPlacement full_;
};
