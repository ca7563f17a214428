/*
 * Drives a modal monitor over a job runner: Run takes a MonitoredRun, shows it, and blocks in exec
 * until the button or the close box accepts. A one-second timer calls the run's tick, and a socket
 * notifier on the run's descriptor takes progress records; both paths end in Refresh, which points
 * the grid model at the runner's grid and copies the counters into the labels. When the runner
 * ends, EndOfRun hands the window to the run's finish callback as its RunEndView. After exec the
 * model keeps a copy of the grid for ShowLastResults, which reopens the window view-only.
 */
#include "monitor_window.h"

#include "completion_report_window.h"
#include "console_prompter.h"
#include "job_runner.h"
#include "report_wait_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace {

// Designed widths, one per column, summing to 1276 pixels; PlaceControls narrows them when the
// grid has less room.
constexpr std::array<int, kMonitorColumns> kColumnWidths = {58, 81, 164, 94, 65, 185, 125,
                                                             65, 125, 65, 89, 87, 73};
constexpr int kMonitorRowHeight = 27;
constexpr int kMonitorButtonWidth = 120;
constexpr int kMonitorButtonHeight = 28;
constexpr int kLabelHeight = 16;

QLabel* NewLabel(const char* text, const char* name, QWidget* parent, bool blue = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    if (blue) label->setStyleSheet("color: blue");
    return label;
}

}  // namespace

MonitorWindow::MonitorWindow(ConsolePrompter& prompter, std::function<void(int)> openHelp, QWidget* parent)
    : QDialog(parent), prompter_(prompter), openHelp_(std::move(openHelp)) {
    setObjectName("TForm8");
    setWindowTitle("Velmora Migration Monitor");
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);

    model_ = new MonitorGridModel(this);
    grid_ = new QTableView(this);
    grid_->setObjectName("grid");
    grid_->setModel(model_);
    grid_->setItemDelegate(new ProgressCellDelegate(grid_));
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(kMonitorRowHeight);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    concurrencyCaption_ = NewLabel("Concurrent Migrations:", "Label1", this);
    count_ = NewLabel("", "nmigrations", this, true);
    up_ = new QToolButton(this);
    up_->setObjectName("CSpinButtonUp");
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setObjectName("CSpinButtonDown");
    down_->setArrowType(Qt::DownArrow);
    waitLabel_ = NewLabel("", "waitlabel", this, true);
    waitLabel_->hide();
    const char* captions[] = {"Completed:", "Remaining:", "Failed:"};
    const char* names[] = {"Label2", "Label3", "Label4"};
    for (size_t n = 0; n < counterCaptions_.size(); ++n) counterCaptions_[n] = NewLabel(captions[n], names[n], this);
    completed_ = NewLabel("0", "completed", this);
    remaining_ = NewLabel("0", "remaining", this);
    failed_ = NewLabel("0", "failed", this);
    whatsThis_ = NewLabel("<a href=\"#\">What's This?</a>", "Label5", this);
    button_ = new QPushButton("Stop Migration", this);
    button_->setObjectName("Button1");
    timer_ = new QTimer(this);
    timer_->setObjectName("Timer1");
    timer_->setInterval(kTimerMs);
    completion_ = new CompletionReportWindow(this);
    wait_ = new ReportWaitWindow(this);

    connect(button_, &QPushButton::clicked, this, &MonitorWindow::ButtonClicked);
    connect(up_, &QToolButton::clicked, this, [this] { ChangeConcurrency(true); });
    connect(down_, &QToolButton::clicked, this, [this] { ChangeConcurrency(false); });
    connect(whatsThis_, &QLabel::linkActivated, this, [this] {
        if (openHelp_) openHelp_(kMonitorHelpTopic);
    });
    connect(timer_, &QTimer::timeout, this, &MonitorWindow::Tick);

    // Without a primary screen the width falls to the smallest, 790.
    resize(WidthFor(QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry().width() : 0),
           kHeight);
}

MonitorWindow::~MonitorWindow() = default;

// For example, a 1366-pixel screen is at least 1280 but under 1440, so the window is 1250 wide.
int MonitorWindow::WidthFor(int screenWidth) {
    if (screenWidth >= 1440) return 1308;
    if (screenWidth >= 1280) return 1250;
    if (screenWidth >= 1024) return 1010;
    return 790;
}

void MonitorWindow::Activated() { completion_->HideWarning(); }

void MonitorWindow::Begin(const MonitoredRun& run) {
    // The run is copied, but the copy still refers to the same runner.
    run_ = std::make_unique<MonitoredRun>(run);
    viewOnly_ = false;
    Activated();
    wait_->setWindowTitle(QString::fromStdString(std::string(kConsoleCaption)));
    // The notifier of an earlier run goes before a new one is made. With a descriptor below zero
    // there are no records, and only the timer updates the grid.
    records_.reset();
    if (run.descriptor >= 0) {
        records_ = std::make_unique<QSocketNotifier>(run.descriptor, QSocketNotifier::Read);
        connect(records_.get(), &QSocketNotifier::activated, this, &MonitorWindow::TakeRecords);
    }
    Refresh();
    // A run that is not active, such as one that ended at once, gets no ticks.
    if (run_->runner.RunActive()) timer_->start();
}

void MonitorWindow::Run(const MonitoredRun& run) {
    Begin(run);
    // A run that could not start anything has already ended.
    if (run_->runner.Ended() && !run_->runner.RunActive()) EndOfRun();
    // exec blocks until accept; the ticks, records and finish callback all run inside it.
    exec();
    timer_->stop();
    records_.reset();
    // The copy is taken while the model still points at the runner's grid and before run_ is
    // dropped; afterwards Refresh, Tick and TakeRecords return at once.
    model_->Keep();
    run_.reset();
}

void MonitorWindow::ShowLastResults() {
    // View-only makes StopRun return true at once, so the button and the close box just close the
    // window. Before any Run, the model shows its empty kept grid: no rows and the fixed titles.
    viewOnly_ = true;
    Activated();
    button_->setText("&OK");
    exec();
    viewOnly_ = false;
}

void MonitorWindow::Tick() {
    if (!run_) return;
    // Ticks never overlap: the runner may wait for a job's window for
    // seconds, and the timer must not fire again meanwhile.
    timer_->stop();
    run_->tick();
    Refresh();
    // A run that neither ended nor is active leaves the timer stopped.
    if (run_->runner.Ended()) {
        EndOfRun();
    } else if (run_->runner.RunActive()) {
        timer_->start();
    }
}

void MonitorWindow::TakeRecords() {
    if (!run_) return;
    // Called whenever the descriptor has data to read; the records change the grid, so the view is
    // refreshed.
    run_->takeRecords();
    Refresh();
}

void MonitorWindow::EndOfRun() {
    // No more ticks or records come after the end. The button now reads OK, and Refresh leaves
    // that caption because it sets the caption only while the run is active.
    timer_->stop();
    records_.reset();
    button_->setText("&OK");
    // The finish callback shows the run's end through this window's RunEndView overrides.
    if (run_->finish) run_->finish(*this);
}

void MonitorWindow::Warn(const std::string& message) { prompter_.Warn(message); }

void MonitorWindow::ShowCompletionReport(const CompletionReport& report) {
    completion_->Fill(report);
    completion_->exec();
}

void MonitorWindow::ReportStarting(bool waitForm) {
    if (waitForm) {
        wait_->show();
        wait_->raise();
        QApplication::processEvents();  // the form is painted before the report blocks
    }
    // ReportDone restores the override cursor, so each ReportStarting must be paired with it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void MonitorWindow::ReportDone(bool waitForm) {
    QApplication::restoreOverrideCursor();
    if (waitForm && wait_->isVisible()) wait_->hide();
}

// Lets the window repaint and take input between the jobs of a run's end.
void MonitorWindow::BetweenJobs() { QApplication::processEvents(); }

void MonitorWindow::Refresh() {
    if (!run_) return;
    const JobRunner& runner = run_->runner;
    model_->Show(runner.Grid());
    count_->setText(QString::number(runner.Concurrency()));
    completed_->setText(QString::number(runner.CompletedJobs()));
    remaining_->setText(QString::number(runner.RemainingJobs()));
    failed_->setText(QString::number(runner.FailedJobs()));
    waitLabel_->setText(QString::fromStdString(runner.WaitText()));
    waitLabel_->setVisible(runner.Waiting());
    // Only an active run sets the caption, so the OK set by EndOfRun stays.
    if (runner.RunActive()) button_->setText(QString::fromStdString(runner.ButtonCaption()));
    // The labels' texts change width, and PlaceControls positions them by their current sizes.
    PlaceControls();
}

void MonitorWindow::ButtonClicked() {
    // While an active run waits, the button starts it now instead of stopping anything.
    if (run_ && run_->runner.RunActive() && run_->runner.Waiting()) {
        run_->runner.StartNow();
        Refresh();
        return;
    }
    if (StopRun()) accept();
}

bool MonitorWindow::StopRun() {
    if (viewOnly_ || !run_) return true;
    const bool stopped =
        run_->runner.StopAllJobs([this] { return prompter_.Confirm(kStillRunningQuestion); });
    if (stopped) timer_->stop();
    return stopped;
}

void MonitorWindow::closeEvent(QCloseEvent* event) {
    // Closing the window goes through the same stop question as the button.
    if (StopRun()) event->accept();
    else event->ignore();
}

void MonitorWindow::ChangeConcurrency(bool up) {
    if (!run_) return;
    const std::string text = up ? run_->runner.ConcurrencyUp() : run_->runner.ConcurrencyDown();
    // A non-empty text from the runner is shown as information; the count is refreshed either way.
    if (!text.empty()) prompter_.Inform(text);
    Refresh();
}

void MonitorWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceControls();
}

void MonitorWindow::PlaceControls() {
    // At 560 pixels high the grid is 560 - 4 * 28 = 448 high; a 1308-pixel window gives a centred
    // 1281-pixel grid, 98 percent of the width.
    const int gridWidth = width() * 98 / 100;
    const int gridHeight = height() - 4 * kMonitorButtonHeight;
    grid_->setGeometry((width() - gridWidth) / 2, 0, gridWidth, gridHeight);
    // The columns as designed where the grid has room for them, else
    // narrowed in proportion: on a narrower screen the last column (the
    // time of the last record) must not be cut off.
    const int room = gridWidth - 2 * grid_->frameWidth();
    int designed = 0;
    for (int w : kColumnWidths) designed += w;
    for (int c = 0; c < kMonitorColumns; ++c) {
        const int w = kColumnWidths[static_cast<size_t>(c)];
        // For example, a 790-pixel window gives a 774-pixel grid. With a 1-pixel frame the room is
        // 772, under the 1276 designed, so a 185-pixel column becomes 185 * 772 / 1276 = 111.
        grid_->setColumnWidth(c, designed <= room ? w : w * room / designed);
    }
    const int buttonLeft = (width() - kMonitorButtonWidth) / 2;
    // One button height of gap lies below the grid: at 560 high the button's top is 476 and the
    // row's middle is 490.
    const int buttonTop = gridHeight + kMonitorButtonHeight;
    button_->setGeometry(buttonLeft, buttonTop, kMonitorButtonWidth, kMonitorButtonHeight);
    const int middle = buttonTop + kMonitorButtonHeight / 2;
    // adjustSize comes first so the height used for centring fits the label's current text.
    auto placeAt = [&](QWidget* w, int left) {
        w->adjustSize();
        w->move(left, middle - w->height() / 2);
    };
    // The concurrency group starts half a button width right of the button. Each later control
    // follows 10 pixels after the previous one's right edge, so it moves when the count's text
    // widens.
    placeAt(concurrencyCaption_, buttonLeft + kMonitorButtonWidth * 3 / 2);
    placeAt(count_, concurrencyCaption_->geometry().right() + 10);
    const int spinLeft = count_->geometry().right() + 10;
    up_->setGeometry(spinLeft, middle - 12, 16, 12);
    down_->setGeometry(spinLeft, middle, 16, 12);
    placeAt(waitLabel_, spinLeft + 60);
    const int counterLeft = 10;
    const std::array<QLabel*, 3> values = {completed_, remaining_, failed_};
    for (size_t n = 0; n < values.size(); ++n) {
        // The three counters stack down the left edge, one label height apart: tops 476, 492 and
        // 508 at the default height.
        const int top = buttonTop + static_cast<int>(n) * kLabelHeight;
        counterCaptions_[n]->setGeometry(counterLeft, top, 70, kLabelHeight);
        values[n]->setGeometry(counterLeft + 72, top, 50, kLabelHeight);
    }
    whatsThis_->adjustSize();
    // The help link sits 100 pixels left of the count, below the button row.
    whatsThis_->move(count_->x() - 100, buttonTop + kMonitorButtonHeight + 4);
}
