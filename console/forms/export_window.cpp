/*
 * Builds the export dialog: five radio buttons choosing the list, a file path edit with Browse,
 * and Export and Cancel. ShowExport seeds the path and runs the dialog modally. Export asks before
 * overwriting an existing file, builds the lines with ExportLines from the configuration, writes
 * them with WriteExport and reports how many were written. The radio buttons are stored in
 * choices_ by their ExportedList value, so the order of kChoices only sets their order down the
 * group.
 */
#include "export_window.h"

#include "console_prompter.h"
#include "form_metrics.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

namespace {

// One radio button: the list it selects, its object name and its caption.
struct Choice {
    ExportedList list;
    const char* name;
    const char* caption;
};
constexpr std::array<Choice, 5> kChoices = {{
    {ExportedList::kConvert, "exconvert", "Folder Convert List"},
    {ExportedList::kExclude, "exexclude", "Folder Exclude List"},
    {ExportedList::kFolderMap, "exfmap", "Folder Mapping"},
    {ExportedList::kTranslation, "exaddress", "Address Translation"},
    {ExportedList::kBatch, "exbatch", "Batch Mode Data"},
}};


}  // namespace

ExportWindow::ExportWindow(const Configuration& configuration, ConsolePrompter& prompter, QWidget* parent)
    : QDialog(parent), configuration_(configuration), prompter_(prompter) {
    setObjectName("TForm17");
    setWindowTitle("Export Migration/Batch Data");
    setFixedSize(kWidth, kHeight);

    auto* text = new QLabel("This function exports migration and  batch data to .csv files for editing via spreadsheet",
                            this);
    text->setObjectName("Label1");
    text->setWordWrap(true);
    text->setGeometry(kMargin, kMargin, kWidth - 2 * kMargin, 36);

    auto* group = new QGroupBox("Batch Data Type", this);
    group->setObjectName("GroupBox1");
    group->setGeometry(kMargin, 54, kWidth - 2 * kMargin, 142);
    for (size_t i = 0; i < kChoices.size(); ++i) {
        auto* button = new QRadioButton(kChoices[i].caption, group);
        button->setObjectName(kChoices[i].name);
        // Rows are 23 pixels apart from y 20, so the fifth button sits at 20 + 4 * 23 = 112 and
        // ends at 133, inside the group's 142.
        button->setGeometry(12, 20 + static_cast<int>(i) * 23, 240, 21);
        // Indexed by the list's enum value rather than by i, so choice() and Chosen() find a
        // button by its list.
        choices_[static_cast<size_t>(kChoices[i].list)] = button;
    }
    // Batch Mode Data starts checked, so one button is on before the user picks.
    choice(ExportedList::kBatch).setChecked(true);

    auto* label = new QLabel("Export to file:", this);
    label->setObjectName("Label2");
    label->setGeometry(kMargin, 206, 100, 20);
    fileName_ = new QLineEdit(this);
    fileName_->setObjectName("exfilename");
    fileName_->setGeometry(kMargin, 228, kWidth - 3 * kMargin - kButtonWidth, 24);
    auto* browse = new QPushButton("&Browse...", this);
    browse->setObjectName("Button1");
    browse->setGeometry(kWidth - kMargin - kButtonWidth, 227, kButtonWidth, kButtonHeight);
    connect(browse, &QPushButton::clicked, this, &ExportWindow::Browse);

    exportButton_ = new QPushButton("&Export", this);
    exportButton_->setObjectName("Button2");
    // Export and Cancel sit 5 pixels either side of the centre: with kWidth 440, Export starts at
    // 220 - 90 - 5 = 125 and Cancel at 225.
    exportButton_->setGeometry(kWidth / 2 - kButtonWidth - 5, kHeight - kMargin - kButtonHeight, kButtonWidth,
                               kButtonHeight);
    connect(exportButton_, &QPushButton::clicked, this, &ExportWindow::Export);
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("Button3");
    cancel->setGeometry(kWidth / 2 + 5, kHeight - kMargin - kButtonHeight, kButtonWidth, kButtonHeight);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ExportWindow::ShowExport(const std::string& workDirectory) {
    workDirectory_ = workDirectory;
    // The work directory is joined to kExportFileName by plain concatenation, so any separator
    // must already end workDirectory.
    fileName_->setText(QString::fromStdString(workDirectory + std::string(kExportFileName)));
    exec();
}

void ExportWindow::Browse() {
    const std::string chosen = prompter_.ChooseFile(workDirectory_, std::string(kExportFilter));
    if (!chosen.empty()) fileName_->setText(QString::fromStdString(chosen));
}

ExportedList ExportWindow::Chosen() const {
    for (const Choice& c : kChoices)
        if (choices_[static_cast<size_t>(c.list)]->isChecked()) return c.list;
    // Reached only when no button is checked, and then falls back to the batch list.
    return ExportedList::kBatch;
}

void ExportWindow::Export() {
    const std::string path = fileName_->text().toStdString();
    std::error_code error;
    // A filesystem error goes into `error` instead of being thrown and counts as no file. A
    // declined overwrite returns with the dialog still open.
    if (std::filesystem::exists(path, error) && !prompter_.Confirm(std::string(kExportOverwriteQuestion))) return;
    const std::vector<std::string> lines = ExportLines(configuration_, Chosen());
    if (const std::string problem = WriteExport(path, lines); !problem.empty()) {
        // A non-empty string from WriteExport means failure. The cannot-open message is shown
        // alone, and any other problem gets the path in front of it.
        prompter_.Warn(problem == kExportCannotOpen ? problem : path + " was not written: " + problem);
        return;
    }
    prompter_.Inform(ExportedMessage(lines.size()));
    // The dialog closes only after the file is written and the count is reported.
    accept();
}
