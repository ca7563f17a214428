/*
 * Lets the user tick, for each data type, a source and a target logon to test. It then runs the
 * batch logon test over the configured batch rows, with a progress bar, and shows the counts in
 * the shared report window. StartTest checks the switches and the boxes, locks the controls, opens
 * the report and fills a BatchLogonTest::Run for RunTest, which calls keepGoing and stepDone while
 * it works. keepGoing pumps events so that Cancel can clear running_ mid-run. Every path after the
 * locking ends in GiveBack.
 */
#include "batch_test_window.h"

#include "batch_report_window.h"
#include "batch_setup_report.h"
#include "console_prompter.h"
#include "dialog_controls.h"
#include "form_metrics.h"
#include "help_pages.h"
#include "migration_report.h"
#include "startup.h"
#include "switch_strings.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <ctime>
#include <filesystem>

namespace {

// For data type t, the source box is at index 2t and the target box at 2t + 1, matching the order
// in which the constructor fills boxes_.
constexpr std::array<const char*, kPageCount> kBoxNames = {"emailsource", "emailtarget", "absource", "abtarget",
                                                           "calsource",   "caltarget",   "tasksource", "tasktarget"};
constexpr std::array<const char*, 4> kDataTypes = {"Email", "Address", "Calendar", "Task"};
constexpr int kHelpTopic = 5250;
constexpr int kBatchTestButtonWidth = 100;

}  // namespace

BatchTestWindow::BatchTestWindow(Console& console, const VelcoreApi& velcore, ConsolePrompter& prompter,
                                 BatchReportWindow& reportWindow,
                                 std::function<std::array<LogonTestPanel, kPageCount>()> panels, QWidget* parent)
    : QDialog(parent),
      console_(console),
      velcore_(velcore),
      prompter_(prompter),
      reportWindow_(reportWindow),
      panels_(std::move(panels)),
      test_(velcore) {
    setObjectName("TForm14");
    setWindowTitle("Batch Migration Setup Test");
    setFixedSize(kWidth, kHeight);

    auto* text = new QLabel(
        "This feature tests the logon function (source and/or target) \nfor the selected data types.", this);
    text->setObjectName("Label1");
    text->setGeometry(kMargin, kMargin, kWidth - 2 * kMargin, 36);
    for (int side = 0; side < 2; ++side) {
        auto* heading = new QLabel(side == 0 ? "Source" : "Target", this);
        heading->setObjectName(side == 0 ? "SourceLabel" : "TargetLabel");
        heading->setGeometry(140 + side * 100, 56, 80, 20);
    }
    // Type rows step 24 pixels down from y 80, so type 3 sits at 152, with its source box at x 160
    // and its target box at x 260.
    for (size_t type = 0; type < kDataTypes.size(); ++type) {
        const int top = 80 + static_cast<int>(type) * 24;
        auto* name = new QLabel(kDataTypes[type], this);
        name->setObjectName(QString(kDataTypes[type]) + "Label");
        name->setGeometry(kMargin + 20, top, 100, 20);
        for (size_t side = 0; side < 2; ++side) {
            auto* box = new QCheckBox(this);
            box->setObjectName(kBoxNames[2 * type + side]);
            box->setGeometry(160 + static_cast<int>(side) * 100, top, 20, 20);
            boxes_[2 * type + side] = box;
        }
    }
    bar_ = new QProgressBar(this);
    bar_->setObjectName("PBar");
    bar_->setGeometry(kMargin, 180, kWidth - 2 * kMargin, 18);
    bar_->setRange(0, 100);
    bar_->hide();

    start_ = new QPushButton("&Start Test", this);
    start_->setObjectName("Button1");
    cancel_ = new QPushButton("&Cancel", this);
    cancel_->setObjectName("Button2");
    auto* help = new QPushButton("&Help", this);
    help->setObjectName("Button3");
    int index = 0;
    for (QPushButton* button : {start_, cancel_, help})
        button->setGeometry(ButtonRowPlace({kWidth, kHeight}, kMargin, {kBatchTestButtonWidth, kButtonHeight}, 3, index++));
    connect(start_, &QPushButton::clicked, this, &BatchTestWindow::StartTest);
    connect(cancel_, &QPushButton::clicked, this, &BatchTestWindow::Cancel);
    connect(help, &QPushButton::clicked, this,
            [this] { velcore_.HtmlHelp(HelpPagePath(console_.state.helpDirectory, kHelpTopic).c_str(), kHelpTopic); });
}

// While a test runs, Cancel only clears running_; keepGoing returns that flag to RunTest, which
// stops the test. When no test is running, Cancel closes the dialog.
void BatchTestWindow::Cancel() {
    if (running_) running_ = false;
    else reject();
}

void BatchTestWindow::GiveBack() {
    bar_->hide();
    start_->setEnabled(true);
    for (QCheckBox* box : boxes_) box->setEnabled(true);
    running_ = false;
}

void BatchTestWindow::StartTest() {
    const ConsoleState& state = console_.state;
    const std::string directory =
        ReportDirectory(state.settings.logDirectory, state.workDirectory, console_.session->name());
    std::error_code ignored;  // a folder that cannot be made shows as a report that cannot be opened
    std::filesystem::create_directories(directory, ignored);

    BatchLogonTest::Run run;
    run.switches = BuildLogonTestString(state.commandLinePrefix, console_.options);
    // A refused switch string ends the start before any control is locked, so there is nothing to
    // restore.
    if (!run.switches.ok()) {
        prompter_.Warn(run.switches.refused);
        return;
    }
    int checked = 0;
    // Each ticked box records its flag in run.checked and adds one to checked, so checked counts
    // the tested sections.
    for (size_t s = 0; s < kPageCount; ++s) checked += run.checked[s] = boxes_[s]->isChecked();
    if (!checked) {
        prompter_.Warn(std::string(kNoBoxChecked));
        return;
    }
    const std::vector<BatchRow>& rows = console_.configuration.batch;
    // The total is tested batch rows times ticked sections; for example, 5 rows with 3 boxes
    // ticked give 15 steps.
    const int steps = TestedBatchRows(rows) * checked;
    int done = 0;
    bar_->setValue(1);
    bar_->show();
    start_->setEnabled(false);
    for (QCheckBox* box : boxes_) box->setEnabled(false);
    running_ = true;
    reportWindow_.ClearCounts();

    const std::string path = directory + std::string(kBatchSetupReportName);
    BatchSetupReport report;
    // The controls are already locked at this point, so GiveBack must run before returning.
    if (!report.Open(path)) {
        prompter_.Warn("Cannot open report file " + path);
        GiveBack();
        return;
    }
    run.panels = panels_();
    run.rows = &rows;
    run.now = std::time(nullptr);
    // RunTest calls this between steps. Processing events here lets a Cancel click clear running_
    // before the flag is returned.
    run.keepGoing = [this] {
        QApplication::processEvents();
        return running_;
    };
    // With 15 steps, the fifth call sets 5 * 100 / 15 = 33. Zero steps would divide by zero, so
    // the bar goes straight to 100.
    run.stepDone = [&] { bar_->setValue(steps ? ++done * 100 / steps : 100); };
    const std::array<BatchTestCounts, kPageCount> counts = test_.RunTest(run, report);
    // Only a run that was not cancelled is shown as complete; a cancelled run keeps the bar's last
    // value.
    if (running_) bar_->setValue(100);
    if (const std::string problem = report.Finish(); !problem.empty())
        prompter_.Warn("The report " + path + " was not written: " + problem);
    reportWindow_.SetCounts(counts, path);
    reportWindow_.exec();
    GiveBack();
}
