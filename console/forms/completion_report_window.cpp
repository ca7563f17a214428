/*
 * Shows a run's summary and seven figures, plus three red warning lines that can be shown or
 * hidden, and sizes the window to match. Place lays out both cases from full_, the height and
 * button top with the warning shown, and asks PlaceCompletionReport for the OK button's top and
 * the window height. HideWarning lays out the window without the warning. Fill writes the texts
 * and switches to the warning layout only when the report has a warning. showEvent calls beep_ on
 * every show.
 */
#include "completion_report_window.h"

#include "dialog_controls.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kCompletionMargin = 16;
constexpr int kFirstFigureTop = 40;
constexpr int kFigureStep = 20;
constexpr int kCaptionLeft = 32;
constexpr int kFigureCaptionWidth = 150;
constexpr int kValueLeft = 190;
constexpr int kValueWidth = 90;
constexpr int kWarningTop = 184;
constexpr int kCompletionButtonWidth = 75;
// These two values describe the layout with the warning shown; Place works out the shorter layout
// from them.
constexpr int kFullButtonTop = 240;
constexpr int kFullHeight = 276;

struct Figure {
    const char* caption;
    const char* captionName;
    const char* valueName;
};

// In the order the window lists them.
constexpr std::array<Figure, 7> kFigures = {{
    {"Folders:", "Label2", "Label8"},
    {"Messages:", "Label3", "Label9"},
    {"Attachments:", "Label7", "Label10"},
    {"Address Book Entries:", "Label4", "Label11"},
    {"Calendar Entries:", "Label5", "Label12"},
    {"Task Entries:", "Label6", "Label13"},
    {"Skipped Entries:", "Label14", "Label15"},
}};

}  // namespace

CompletionReportWindow::CompletionReportWindow(QWidget* parent)
    : QDialog(parent), beep_([] { QApplication::beep(); }) {
    setObjectName("TForm10");
    setWindowTitle("Migration Completed Report");
    // No border icons, and not resizable.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    summary_ = DialogLabel("", "Label1", {kCompletionMargin, 12, kWidth - 2 * kCompletionMargin, 18}, this);
    for (size_t n = 0; n < kFigures.size(); ++n) {
        // Figure n sits at 40 + 20n, so the seventh figure, Skipped Entries, is at 160, with its
        // value at x 190.
        const int top = kFirstFigureTop + static_cast<int>(n) * kFigureStep;
        DialogLabel(kFigures[n].caption, kFigures[n].captionName, {kCaptionLeft, top, kFigureCaptionWidth, kLineHeight},
                    this);
        figures_[n] = DialogLabel("0", kFigures[n].valueName, {kValueLeft, top, kValueWidth, kLineHeight}, this);
    }
    const char* warningNames[] = {"Label16", "Label17", "Label18"};
    for (size_t n = 0; n < warning_.size(); ++n) {
        warning_[n] = DialogLabel(kCompletionWarningLines[n], warningNames[n],
                                  {kCompletionMargin, kWarningTop + static_cast<int>(n) * kLineHeight, kWidth - 2 * kCompletionMargin,
                                   kLineHeight},
                                  this);
        warning_[n]->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        warning_[n]->setStyleSheet("color: red; font-weight: bold");
    }
    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("Button1");
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    full_ = {kFullHeight, kFullButtonTop};
    // The window starts in the warning layout, so its first size is the full one.
    Place(true);
}

void CompletionReportWindow::Place(bool warning) {
    for (QLabel* line : warning_) line->setVisible(warning);
    const CompletionReportPlacement placement = PlaceCompletionReport(full_, kButtonHeight, kLineHeight, warning);
    ok_->setGeometry((kWidth - kCompletionButtonWidth) / 2, placement.buttonTop, kCompletionButtonWidth, kButtonHeight);
    setFixedSize(kWidth, placement.height);
}

void CompletionReportWindow::HideWarning() { Place(false); }

void CompletionReportWindow::Fill(const CompletionReport& report) {
    summary_->setText(QString::fromStdString(report.summary));
    const std::array<int, 7> values = {report.folders,         report.messages,        report.attachments,
                                       report.addressBookEntries, report.calendarEntries, report.taskEntries,
                                       report.skippedEntries};
    for (size_t n = 0; n < values.size(); ++n) figures_[n]->setText(QString::number(values[n]));
    // Fill only ever turns the warning on. A report without one leaves whatever layout HideWarning
    // or the constructor set.
    if (report.warning) Place(true);
}

void CompletionReportWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (beep_) beep_();
}
