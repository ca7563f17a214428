/*
 * Shows the enabled options of a configuration in a read-only, unwrapped text view, and exports
 * them to a file. Fill keeps the lines it displays, so Export writes the same lines the view
 * shows. The prompter supplies the save path and shows any export problem.
 */
#include "options_summary_window.h"

#include "console_prompter.h"
#include "enabled_options.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The filter in the 'description|pattern' form that the prompter takes.
constexpr const char* kOptionsFileFilter = "All Files (*.*)|*.*";

}  // namespace

OptionsSummaryWindow::OptionsSummaryWindow(ConsolePrompter& prompter, std::string workDirectory,
                                           QWidget* parent)
    : QDialog(parent), prompter_(prompter), workDirectory_(std::move(workDirectory)) {
    setObjectName("TForm11");
    setWindowTitle("Migration Options");
    // The size is fixed; the layout fills it with the memo above the centred OK and Export
    // buttons.
    setFixedSize(kWidth, kHeight);

    viewoptions_ = new QPlainTextEdit(this);
    viewoptions_->setObjectName("viewoptions");
    viewoptions_->setReadOnly(true);
    viewoptions_->setLineWrapMode(QPlainTextEdit::NoWrap);
    viewoptions_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewoptions_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    okButton_ = new QPushButton("&OK", this);
    okButton_->setObjectName("Button1");
    exportButton_ = new QPushButton("&Export", this);
    exportButton_->setObjectName("Button2");
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(exportButton_, &QPushButton::clicked, this, &OptionsSummaryWindow::Export);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(exportButton_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(viewoptions_);
    layout->addLayout(buttons);
}

void OptionsSummaryWindow::Fill(const OptionTable& table) {
    lines_ = EnabledOptionsLines(table);
    viewoptions_->clear();
    // The memo is cleared first, so a second Fill replaces the earlier text instead of appending
    // to it.
    for (const std::string& line : lines_) viewoptions_->appendPlainText(QString::fromStdString(line));
}

void OptionsSummaryWindow::ShowSummary(const OptionTable& table) {
    Fill(table);
    exec();
}

void OptionsSummaryWindow::Export() {
    const std::string path =
        prompter_.ChooseFileToWrite(workDirectory_, std::string(kEnabledOptionsFileName), kOptionsFileFilter);
    // An empty path means the dialog was cancelled, and nothing is written.
    if (path.empty()) return;
    // ExportEnabledOptions reports a failure as text and returns an empty string on success.
    if (const std::string problem = ExportEnabledOptions(path, lines_); !problem.empty())
        prompter_.Warn(problem);
}
