// The window "Velmora Migration Monitor": the grid of the run's jobs, the
// concurrency with its spin buttons, the wait text, the counters and the
// button that starts a waiting run now, stops it, or closes the window. A
// one-second timer ticks the job runner; the jobs' progress records are
// taken as they reach the monitor's descriptor. It owns the windows of a
// run's end: the completion report, and the wait form shown while a long
// migration report is written.
#pragma once

#include "monitor_grid_model.h"
#include "run_end.h"

#include <QDialog>

#include <functional>
#include <memory>

class CompletionReportWindow;
class ConsolePrompter;
class JobRunner;
class QLabel;
class QPushButton;
class QSocketNotifier;
class QTableView;
class QTimer;
class QToolButton;
class ReportWaitWindow;

inline constexpr int kMonitorHelpTopic = 1505;
inline constexpr const char* kStillRunningQuestion = "Migration is still running - exit now?";

// A run under way, as the monitor drives it.
struct MonitoredRun {
    JobRunner& runner;
    int descriptor = -1;                 // where progress records arrive; -1: none
    std::function<void()> tick;          // the runner's one-second tick
    std::function<void()> takeRecords;   // the records waiting at the descriptor
    // After a run that ended by itself: its end shown through the monitor
    // (end messages, completion report, migration report).
    std::function<void(RunEndView& view)> finish;
};

class MonitorWindow : public QDialog, private RunEndView {
    Q_OBJECT
public:
    static constexpr int kHeight = 560;
    static constexpr int kTimerMs = 1000;

    MonitorWindow(ConsolePrompter& prompter, std::function<void(int topic)> openHelp,
                  QWidget* parent = nullptr);
    ~MonitorWindow() override;

    // The window's width for a screen this wide.
    static int WidthFor(int screenWidth);

    // Shows the monitor modally over a run the runner has started; returns
    // once the run ended or was stopped and the window closed.
    void Run(const MonitoredRun& run);
    // "Last Monitor Results...": the last run's grid, view-only.
    void ShowLastResults();

    // The steps of Run, for the window's own tests: take the run and show
    // its state; Tick is the timer's.
    void Begin(const MonitoredRun& run);
    void Tick();
    void TakeRecords();
    bool ViewOnly() const { return viewOnly_; }

    QTableView& grid() { return *grid_; }
    MonitorGridModel& model() { return *model_; }
    QPushButton& button() { return *button_; }
    QLabel& waitLabel() { return *waitLabel_; }
    QLabel& concurrencyLabel() { return *count_; }
    QLabel& completedLabel() { return *completed_; }
    QLabel& remainingLabel() { return *remaining_; }
    QLabel& failedLabel() { return *failed_; }
    QToolButton& upButton() { return *up_; }
    QToolButton& downButton() { return *down_; }
    QTimer& timer() { return *timer_; }
    CompletionReportWindow& completionReport() { return *completion_; }
    ReportWaitWindow& reportWait() { return *wait_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ButtonClicked();
    // Ends the run's jobs after asking; false when the user kept it going.
    bool StopRun();
    void EndOfRun();
    void Refresh();
    void PlaceControls();
    void ChangeConcurrency(bool up);
    // Each activation hides the completion report's warning.
    void Activated();

    // The end of a run, shown by the monitor's windows.
    void Warn(const std::string& message) override;
    void ShowCompletionReport(const CompletionReport& report) override;
    void ReportStarting(bool waitForm) override;
    void ReportDone(bool waitForm) override;
    void BetweenJobs() override;

    ConsolePrompter& prompter_;
    std::function<void(int)> openHelp_;
    std::unique_ptr<MonitoredRun> run_;
    bool viewOnly_ = false;
    MonitorGridModel* model_;
    QTableView* grid_;
    QLabel* concurrencyCaption_;
    QLabel* count_;
    QToolButton* up_;
    QToolButton* down_;
    QLabel* waitLabel_;
    std::array<QLabel*, 3> counterCaptions_{};
    QLabel* completed_;
    QLabel* remaining_;
    QLabel* failed_;
    QLabel* whatsThis_;
    QPushButton* button_;
    QTimer* timer_;
    CompletionReportWindow* completion_;
    ReportWaitWindow* wait_;
    std::unique_ptr<QSocketNotifier> records_;
};
