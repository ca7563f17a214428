/*
 * Shows the batch logon test's passed and failed counts for each section, and lets the user open
 * the written report or the master log. The constructor builds one row per section, made of a
 * title and two count labels kept in passed_ and failed_, then adds a note and three buttons.
 * SetCounts fills the labels and stores the report path that ViewReport hands to openDocument.
 * Until SetCounts has given a non-empty path, ViewReport does nothing.
 */
#include "batch_report_window.h"

#include "console_prompter.h"
#include "dialog_controls.h"
#include "form_metrics.h"
#include "log_choosers.h"
#include "velcore_api.h"

#include <QLabel>
#include <QPushButton>

namespace {

// The labels' names: passed and failed per section, in DataType order.
constexpr std::array<const char*, kPageCount> kSectionNames = {"es", "et", "as", "at", "cs", "ct", "ts", "tt"};
constexpr int kBatchReportButtonWidth = 100;

}  // namespace

BatchReportWindow::BatchReportWindow(const VelcoreApi& velcore, ConsolePrompter& prompter,
                                     std::function<void(const std::string&)> openDocument, QWidget* parent)
    : QDialog(parent), velcore_(velcore), prompter_(prompter), openDocument_(std::move(openDocument)) {
    setObjectName("TForm15");
    setWindowTitle("Batch Migration Setup Report");
    setFixedSize(kWidth, kHeight);
    // Rows stack kRowHeight apart from the top margin, so section 2 starts at kMargin + 2 *
    // kRowHeight. Each row has its title at the margin, the passed count at x 170 and the failed
    // count at x 270.
    for (size_t s = 0; s < kPageCount; ++s) {
        const int top = kMargin + static_cast<int>(s) * kRowHeight;
        // The title is read as UTF-8 with its explicit size, so the text need not end in a null
        // character; a colon is appended.
        auto* title = new QLabel(QString::fromUtf8(kBatchTestSectionTitles[s].data(),
                                                   static_cast<qsizetype>(kBatchTestSectionTitles[s].size())) +
                                     ":",
                                 this);
        title->setObjectName(QString(kSectionNames[s]) + "title");
        title->setGeometry(kMargin, top, 150, 20);
        passed_[s] = new QLabel(this);
        passed_[s]->setObjectName(QString(kSectionNames[s]) + "p");
        passed_[s]->setGeometry(170, top, 90, 20);
        failed_[s] = new QLabel(this);
        failed_[s]->setObjectName(QString(kSectionNames[s]) + "f");
        failed_[s]->setGeometry(270, top, 90, 20);
    }
    auto* note = new QLabel("A detailed report is available in Migration Reports", this);
    note->setObjectName("Label9");
    note->setGeometry(kMargin, kMargin + 8 * kRowHeight + 8, kWidth - 2 * kMargin, 20);

    // Each button carries the member to run when clicked. A null member makes the button close the
    // dialog through accept.
    const struct {
        const char* caption;
        const char* name;
        void (BatchReportWindow::*run)();
    } buttons[] = {{"View &Report", "Button1", &BatchReportWindow::ViewReport},
                   {"View &Log", "Button3", &BatchReportWindow::ViewLog},
                   {"&OK", "Button2", nullptr}};
    int index = 0;
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.caption, this);
        button->setObjectName(b.name);
        // ButtonRowPlace gets each rectangle from the dialog size, the margin, the button size,
        // the count of three and the button's index, which runs 0, 1, 2 in list order.
        button->setGeometry(ButtonRowPlace({kWidth, kHeight}, kMargin, {kBatchReportButtonWidth, kButtonHeight}, 3, index++));
        if (b.run) connect(button, &QPushButton::clicked, this, b.run);
        else connect(button, &QPushButton::clicked, this, &QDialog::accept);
    }
}

void BatchReportWindow::ClearCounts() {
    for (size_t s = 0; s < kPageCount; ++s) {
        passed_[s]->clear();
        failed_[s]->clear();
    }
}

void BatchReportWindow::SetCounts(const std::array<BatchTestCounts, kPageCount>& counts, std::string reportPath) {
    reportPath_ = std::move(reportPath);
    for (size_t s = 0; s < kPageCount; ++s) {
        passed_[s]->setText(QString("Passed: %1").arg(counts[s].passed));
        failed_[s]->setText(QString("Failed: %1").arg(counts[s].failed));
    }
}

void BatchReportWindow::ViewReport() {
    if (!reportPath_.empty()) openDocument_(reportPath_);
}

void BatchReportWindow::ViewLog() {
    // DisplayLog is called with an empty string. A false result means the log was not shown, and
    // the user is warned.
    if (!velcore_.DisplayLog("")) prompter_.Warn(std::string(kMasterLogMissing));
}
