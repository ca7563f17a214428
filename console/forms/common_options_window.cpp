/*
 * Shows a page's chosen options on tabs, filled from a CommonOptionsModel and saved into the
 * OptionTable. The constructor builds every tab's message and kCommonRowsPerTab rows up front.
 * Fill keeps a copy of the model and shows only as many rows as each tab of the model has. Browse,
 * Save, Help and All Options read that stored copy to find each visible row's option, so Fill must
 * run before they do. Save sends one entry per shown row to SaveCommonOptions and closes only when
 * nothing is refused.
 */
#include "common_options_window.h"

#include "console_prompter.h"
#include "dialog_controls.h"
#include "custom_options.h"
#include "option_value_edit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

struct TabNames {
    const char* caption;
    const char* page;
    const char* prefix;
};
// In tab order (CommonTab).
constexpr std::array<TabNames, kCommonTabCount> kTabs = {{
    {"Source Options", "srcoptions", "src"},
    {"Target Options", "trgoptions", "trg"},
    {"Filters", "filters", "fil"},
    {"Logging/Reporting", "logging", "log"},
    {"General Options", "genoptions", "gen"},
}};

// Rows on a tab, in pixels.
constexpr int kFirstRowTop = 34;
// Row n starts at kFirstRowTop + n * kRowStep, so row index 5 starts at 34 + 5 * 32 = 194.
constexpr int kRowStep = 32;

// Every tab builds a browse button, but only on these two tabs is it connected and ever shown.
bool HasBrowse(CommonTab tab) { return tab == kSourceTab || tab == kTargetTab; }

}  // namespace

CommonOptionsWindow::CommonOptionsWindow(OptionTable& table, ConsolePrompter& prompter, Context context,
                                         QWidget* parent)
    : QDialog(parent), table_(table), prompter_(prompter), context_(std::move(context)) {
    setObjectName("TForm18");
    setWindowTitle("Common Options");
    setFixedSize(kWidth, kHeight);

    title_ = new QLabel(this);
    title_->setObjectName("Label1");
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("PageControl1");
    tabs_->setGeometry(8, 36, kWidth - 16, 262);
    for (size_t t = 0; t < kCommonTabCount; ++t) BuildTab(static_cast<CommonTab>(t));

    const int top = kHeight - 38;
    save_ = DialogButton("&Save", "Button1", {8, top, 100, 28}, this);
    connect(save_, &QPushButton::clicked, this, &CommonOptionsWindow::Save);
    cancel_ = DialogButton("&Cancel", "Button2", {116, top, 100, 28}, this);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    help_ = DialogButton("&Help", "Button3", {224, top, 100, 28}, this);
    // Help and All Options use the current tab's entry in model_, so they act on what Fill last
    // stored.
    connect(help_, &QPushButton::clicked, this,
            [this] { context_.openHelp(model_.tabs[static_cast<size_t>(tabs_->currentIndex())].helpTopic); });
    allOptions_ = DialogButton("&All Options...", "Button4", {kWidth - 148, top, 140, 28}, this);
    connect(allOptions_, &QPushButton::clicked, this, [this] {
        context_.showAllOptions(model_.tabs[static_cast<size_t>(tabs_->currentIndex())].allOptionsRow);
    });
}

void CommonOptionsWindow::BuildTab(CommonTab tab) {
    const TabNames& names = kTabs[static_cast<size_t>(tab)];
    const QString prefix = names.prefix;
    auto* page = new QWidget;
    page->setObjectName(names.page);
    tabs_->addTab(page, names.caption);
    auto* message = new QLabel(page);
    message->setObjectName(prefix + "msg");
    message->setGeometry(10, 8, 400, 18);
    messages_[static_cast<size_t>(tab)] = message;
    // Object names join the tab prefix, a kind and the 1-based row number; for example, the first
    // Source Options box is srcbox1.
    for (int n = 0; n < static_cast<int>(kCommonRowsPerTab); ++n) {
        const QString number = QString::number(n + 1);
        const int top = kFirstRowTop + n * kRowStep;
        Row& row = rows_[static_cast<size_t>(tab)][static_cast<size_t>(n)];
        row.box = new QCheckBox(page);
        row.box->setObjectName(prefix + "box" + number);
        row.box->setGeometry(10, top + 2, 20, 20);
        row.name = new QLabel(page);
        row.name->setObjectName(prefix + "opt" + number);
        row.name->setGeometry(34, top + 3, 340, 18);
        row.edit = new QLineEdit(page);
        row.edit->setObjectName(prefix + "ed" + number);
        row.edit->setGeometry(380, top, 160, 24);
        row.browse = DialogButton("Browse", prefix + "btn" + number, {546, top, 80, 24}, page);
        if (HasBrowse(tab)) connect(row.browse, &QPushButton::clicked, this, [this, tab, n] { Browse(tab, n); });
    }
}

void CommonOptionsWindow::Fill(const CommonOptionsModel& model) {
    model_ = model;
    title_->setText(Utf8Text(model.title));
    title_->adjustSize();
    title_->move(model.titleLeft, 10);
    for (size_t t = 0; t < kCommonTabCount; ++t) {
        const CommonOptionsTab& tab = model.tabs[t];
        messages_[t]->setText(Utf8Text(tab.message));
        for (size_t n = 0; n < kCommonRowsPerTab; ++n) {
            Row& row = rows_[t][n];
            // Every row is hidden first, so rows beyond this model's count stay hidden even after
            // an earlier fill that showed more rows.
            for (QWidget* w : std::initializer_list<QWidget*>{row.box, row.name, row.edit, row.browse}) w->hide();
            if (n >= tab.rows.size()) continue;
            const CommonOptionRow& shown = tab.rows[n];
            row.box->setChecked(shown.ticked);
            row.box->show();
            row.name->setText(Utf8Text(shown.name));
            row.name->setToolTip(Utf8Text(shown.hint));
            row.name->show();
            // The edit is set up and filled even when the row has no editor, because Save still
            // reads its text; only showing it is skipped. If the model names a row past the
            // table's end, at() throws std::out_of_range.
            SetUpOptionValueEdit(*row.edit, shown.editor, HidesValue(table_.rows().at(shown.option)));
            row.edit->setText(Utf8Text(shown.value));
            if (shown.editor == kParmNone) continue;
            row.edit->show();
            if (HasBrowse(static_cast<CommonTab>(t)) && (shown.editor == kParmFolder || shown.editor == kParmFile))
                row.browse->show();
        }
    }
}

void CommonOptionsWindow::ShowModel(const CommonOptionsModel& model) {
    Fill(model);
    exec();
}

void CommonOptionsWindow::Browse(CommonTab tab, int n) {
    const CommonOptionRow& shown = model_.tabs[static_cast<size_t>(tab)].rows.at(static_cast<size_t>(n));
    QLineEdit& edit = *row(tab, n).edit;
    // The edit's current text is passed as the starting value, and an empty result leaves the edit
    // unchanged.
    const std::string chosen = BrowseOptionValue(prompter_, shown.editor, edit.text().toStdString());
    if (!chosen.empty()) edit.setText(Utf8Text(chosen));
}

void CommonOptionsWindow::Save() {
    // Only the rows shown at filling are written, each into the option row it
    // was filled from: options of one name stay apart, and a hidden row
    // never clears an option the user did not see.
    std::vector<CommonOptionEntry> entries;
    // Tabs are walked in kCommonSaveOrder rather than tab order, so the entries reach
    // SaveCommonOptions in that order.
    for (const CommonTab tab : kCommonSaveOrder) {
        const CommonOptionsTab& shown = model_.tabs[static_cast<size_t>(tab)];
        for (size_t n = 0; n < shown.rows.size(); ++n) {
            Row& r = rows_[static_cast<size_t>(tab)][n];
            entries.push_back({shown.rows[n].option, r.box->isChecked(), OptionValueText(*r.edit)});
        }
    }
    const CommonOptionsSave save = SaveCommonOptions(table_, entries);
    // A refusal warns and returns with the dialog still open and the edits untouched.
    if (!save.refused.empty()) {
        prompter_.Warn(save.refused);
        return;
    }
    // After a successful save, every edit whose box is unticked is emptied, whether its row is
    // shown or not.
    for (auto& tab : rows_)
        for (Row& r : tab)
            if (!r.box->isChecked()) r.edit->clear();
    // This warning does not stop the save: modified is still set and the dialog is accepted.
    if (save.missingValue) prompter_.Warn(std::string(kMissingParameterWarning));
    context_.setModified();
    accept();
}
