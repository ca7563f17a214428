/*
 * Builds the fixed-size "Load Column From Directory" dialog from absolutely placed controls and
 * reads them back as a ColumnSearch. Ask shows or hides the restrict group, then runs the dialog
 * modally. Settings reads whatever the widgets hold at that moment, and here only the constructor
 * sets defaults, so values carry over from one Ask to the next. The part radio buttons sit in
 * parts_, indexed by their EntryPart value, and kParts links each value to its button's object
 * name and caption.
 */
#include "load_column_window.h"

#include "console_prompter.h"
#include "dialog_controls.h"
#include "form_metrics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {

// One radio choice of the part group: the EntryPart it selects, plus the button's object name and
// caption.
struct PartChoice {
    EntryPart part;
    const char* name;
    const char* caption;
};
// A choice's position in this array is its row in the group. Its enum value is its slot in parts_,
// so every value must be below parts_'s size of 4.
constexpr std::array<PartChoice, 4> kParts = {{
    {EntryPart::kEntirePath, "path", "Entire Path"},
    {EntryPart::kName, "filename", "Name"},
    {EntryPart::kNameNoExtension, "noext", "Name, No Extension"},
    {EntryPart::kDirectoryOnly, "dironly", "Directory Only"},
}};

constexpr int kLabelWidth = 70;
constexpr int kFieldLeft = kMargin + kLabelWidth;
// Leaves 30 pixels right of the field: a 4-pixel gap and the 26-pixel browse button. The button
// therefore ends at kFieldLeft + kDirectoryFieldWidth + 30 = kWidth - kMargin.
constexpr int kDirectoryFieldWidth = LoadColumnWindow::kWidth - kFieldLeft - kMargin - 30;

QLabel* Caption(const char* text, const char* name, int top, QWidget* parent) {
    // Labels fill the left column, 4 pixels narrower than kLabelWidth so they stop short of the
    // fields at kFieldLeft.
    return DialogLabel(text, name, QRect(kMargin, top, kLabelWidth - 4, kRowHeight), parent);
}

// The index-th box of a group, one under the other.
template <typename Box>
Box* InGroup(const char* caption, const char* name, int index, QGroupBox* group) {
    auto* box = new Box(caption, group);
    box->setObjectName(name);
    // Box tops step 23 pixels from 22. Index 1 ends at 67, inside the 76-high groups; index 3
    // spans 91 to 113, inside the 120-high parts group.
    box->setGeometry(10, 22 + index * 23, group->width() - 20, 22);
    return box;
}

}  // namespace

LoadColumnWindow::LoadColumnWindow(ConsolePrompter& prompter, std::function<void(int topic)> openHelp,
                                   QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
    setObjectName("TForm4");
    setWindowTitle("Load Column From Directory");
    setFixedSize(kWidth, kHeight);

    Caption("Directory:", "Label1", kMargin, this);
    directory_ = new QLineEdit(this);
    directory_->setObjectName("seldir");
    directory_->setGeometry(kFieldLeft, kMargin, kDirectoryFieldWidth, kRowHeight);
    auto* browse = new QToolButton(this);
    browse->setObjectName("SpeedButton1");
    browse->setText("...");
    browse->setGeometry(kFieldLeft + kDirectoryFieldWidth + 4, kMargin, 26, kRowHeight);
    connect(browse, &QToolButton::clicked, this, &LoadColumnWindow::Browse);

    Caption("Pattern:", "Label2", 44, this);
    pattern_ = new QLineEdit(this);
    pattern_->setObjectName("pattern");
    pattern_->setGeometry(kFieldLeft, 44, 120, kRowHeight);
    auto* hint = new QLabel("(example: *.nsf, *.pst, etc.)", this);
    hint->setObjectName("Label3");
    hint->setGeometry(kFieldLeft + 128, 44, kWidth - kFieldLeft - 128 - kMargin, kRowHeight);

    recursive_ = new QCheckBox("Search Sub-Directories", this);
    recursive_->setObjectName("recursive");
    recursive_->setGeometry(kFieldLeft, 76, 200, kRowHeight);

    Caption("Column:", "Label4", 108, this);
    column_ = new QComboBox(this);
    column_->setObjectName("colsel");
    column_->setGeometry(kFieldLeft, 108, 60, kRowHeight);
    // Entry n sits at index n - 1; Settings adds the 1 back.
    for (int n = 1; n <= static_cast<int>(kBatchVariables); ++n) column_->addItem(QString::number(n));

    constexpr int kGroupTop = 144;
    // Two groups side by side, with margins left, between and right; the second starts at 2 *
    // kMargin + kGroupWidth.
    constexpr int kGroupWidth = (kWidth - 3 * kMargin) / 2;
    auto* kinds = new QGroupBox("Process Files or Directories?", this);
    kinds->setObjectName("GroupBox1");
    kinds->setGeometry(kMargin, kGroupTop, kGroupWidth, 76);
    files_ = InGroup<QRadioButton>("Files", "pfiles", 0, kinds);
    directories_ = InGroup<QRadioButton>("Directories", "pdirs", 1, kinds);

    auto* parts = new QGroupBox("Load Which Part of File/Directory?", this);
    parts->setObjectName("GroupBox2");
    parts->setGeometry(2 * kMargin + kGroupWidth, kGroupTop, kGroupWidth, 120);
    for (size_t i = 0; i < kParts.size(); ++i)
        parts_[static_cast<size_t>(kParts[i].part)] =
            InGroup<QRadioButton>(kParts[i].caption, kParts[i].name, static_cast<int>(i), parts);

    restrict_ = new QGroupBox("Restrict NSF files to:", this);
    restrict_->setObjectName("Restrict");
    // Sits 88 below the kinds group's top: its 76-pixel height plus a 12-pixel gap.
    restrict_->setGeometry(kMargin, kGroupTop + 88, kGroupWidth, 76);
    mail_ = InGroup<QCheckBox>("Mail", "rmail", 0, restrict_);
    addressBook_ = InGroup<QCheckBox>("Address Book", "rbook", 1, restrict_);

    const auto buttonPlace = [](int index) {
        return ButtonRowPlace({kWidth, kHeight}, kMargin, {kButtonWidth, kButtonHeight}, 3, index);
    };
    ok_ = DialogButton("&OK", "Button1", buttonPlace(0), this);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    cancel_ = DialogButton("&Cancel", "Button2", buttonPlace(1), this);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto* help = DialogButton("&Help", "Button3", buttonPlace(2), this);
    // openHelp is moved into the lambda, which keeps it for the dialog's life.
    connect(help, &QPushButton::clicked, this, [openHelp = std::move(openHelp)] { openHelp(kLoadColumnHelpTopic); });

    // The defaults when the console starts: column 1, files, their names.
    files_->setChecked(true);
    // part() uses at(), so this depends on the loop above having filled kName's slot.
    part(EntryPart::kName).setChecked(true);
}

void LoadColumnWindow::ShowRestrict(bool shown) { restrict_->setVisible(shown); }

bool LoadColumnWindow::Ask(bool restrictShown) {
    // Set before exec so that Settings afterwards reports the visibility this Ask chose.
    ShowRestrict(restrictShown);
    return exec() == QDialog::Accepted;
}

ColumnSearch LoadColumnWindow::Settings() const {
    ColumnSearch search;
    search.directory = directory_->text().toStdString();
    search.pattern = pattern_->text().toStdString();
    search.recursive = recursive_->isChecked();
    // Combo index 0 is column 1.
    search.column = static_cast<size_t>(column_->currentIndex()) + 1;
    search.directories = directories_->isChecked();
    // Radio buttons in one group exclude each other, so at most one matches. If none is checked,
    // search.part keeps ColumnSearch's default.
    for (const PartChoice& choice : kParts)
        if (parts_[static_cast<size_t>(choice.part)]->isChecked()) search.part = choice.part;
    // isHidden reflects the explicit hide even after the dialog has closed. isVisible would then
    // be false in every case.
    search.restrictShown = !restrict_->isHidden();
    search.mail = mail_->isChecked();
    search.addressBook = addressBook_->isChecked();
    return search;
}

void LoadColumnWindow::Browse() {
    const std::string chosen = prompter_.ChooseDirectory(directory_->text().toStdString());
    // An empty answer counts as cancelled, and the field keeps its text.
    if (!chosen.empty()) directory_->setText(QString::fromStdString(chosen));
}
