/*
 * One side of a main-window page: a SectionedPicker over four captioned fields, a browse button, a
 * check box, an action button and, for even data types, a folder-count label. The constructor
 * creates every widget once. Their captions, positions, visibility and contents come from a
 * LogonPanelState that Apply lays on them, produced by ResetPanelState or by the Context's builder
 * in Build. Build gathers the picker row, the current fields and, when asked, the other side's and
 * the e-mail panel's rows into a PanelRequest. User edits go through Edited; Apply's and
 * SetFields' programmatic fills raise nothing, because only textEdited, activated and clicked are
 * connected.
 */
#include "logon_panel_widget.h"

#include "console_prompter.h"
#include "dialog_controls.h"
#include "dialog_filter.h"
#include "form_metrics.h"
#include "sectioned_picker.h"
#include "system_tables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace {

// The panel's own layout, in pixels.
constexpr int kLogonMargin = 10;
constexpr int kPickerTop = 24;
constexpr int kPickerHeight = 24;
constexpr int kCaptionHeight = 16;
constexpr int kFieldHeight = 24;
constexpr int kBrowseWidth = 70;
constexpr int kCheckHeight = 20;
constexpr int kLogonFieldWidth = LogonPanelWidget::kWidth - 2 * kLogonMargin;
// The first field shrinks when browse is shown. With kWidth 360, full fields are 340 wide, and
// browse (placed by Layout's browseLeft) ends at 350, the right margin.
constexpr int kBrowsedFieldWidth = kLogonFieldWidth - kBrowseWidth - kGap;

// Indexed by dataType, so only types 0 to 7 construct; at() throws otherwise.
constexpr std::array<const char*, 8> kButtonNames = {"FolderBtn", "TestBtn",      "TestBtnAs",
                                                     "TestBtnAt", "TestBtnCs",    "TestBtnCt",
                                                     "TestBtnTasks", "TestBtnTaskt"};
// Indexed by dataType / 2 for the even types: 0, 2, 4 and 6 take these four names in order.
constexpr std::array<const char*, 4> kFolderCountNames = {"foldercount", "foldercountA", "foldercountC",
                                                          "foldercountT"};

void ShowCombo(QComboBox& combo, const PanelComboState& state) {
    combo.clear();
    for (const std::string& choice : state.choices) combo.addItem(Utf8Text(choice));
    combo.setCurrentIndex(state.selected);
    // The edit text is set last so that it shows state.text even when that matches none of the
    // choices.
    combo.setEditText(Utf8Text(state.text));
}

}  // namespace

LogonPanelWidget::LogonPanelWidget(int dataType, QWidget* parent) : QWidget(parent), dataType_(dataType) {
    const QString prefix = PanelPrefix(dataType);
    setObjectName(prefix + "panel");
    setFixedSize(kWidth, kHeight);

    picker_ = new SectionedPicker(dataType, this);
    picker_->setObjectName(prefix);
    picker_->setGeometry(kLogonMargin, kPickerTop, kLogonFieldWidth, kPickerHeight);
    connect(picker_, &SectionedPicker::closed, this, &LogonPanelWidget::PickerClosed);

    // Captions are named lab1 to lab4 after the prefix.
    for (int i = 0; i < 4; ++i) {
        captions_[i] = new QLabel(this);
        captions_[i]->setObjectName(prefix + "lab" + QString::number(i + 1));
    }
    database_ = new QComboBox(this);
    database_->setEditable(true);
    database_->setObjectName(prefix + "edit1");
    user_ = new QLineEdit(this);
    user_->setObjectName(prefix + "edit2");
    password_ = new QLineEdit(this);
    password_->setObjectName(prefix + "edit3");
    misc_ = new QComboBox(this);
    misc_->setEditable(true);
    misc_->setObjectName(prefix + "edit4");
    browse_ = new QPushButton(this);
    browse_->setObjectName(prefix + "btn1");
    check_ = new QCheckBox(this);
    check_->setObjectName(prefix + "check1");
    // Only the user's edits count: the builds fill the fields without them.
    connect(check_, &QCheckBox::clicked, this, &LogonPanelWidget::Edited);
    connect(user_, &QLineEdit::textEdited, this, &LogonPanelWidget::Edited);
    connect(password_, &QLineEdit::textEdited, this, &LogonPanelWidget::Edited);
    for (QComboBox* combo : {database_, misc_}) {
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, &LogonPanelWidget::Edited);
        // activated fires only on the user's pick from the list, not on setCurrentIndex in
        // ShowCombo.
        connect(combo, &QComboBox::activated, this, &LogonPanelWidget::Edited);
    }
    connect(browse_, &QPushButton::clicked, this, &LogonPanelWidget::BrowseField);

    // Even types are sources: they get a Folders button and a folder count. Only type 0's button
    // carries a mnemonic; odd types get "Test Logon".
    const bool source = dataType % 2 == 0;
    button_ = new QPushButton(source ? (dataType == 0 ? "&Folders..." : "Folders...") : "Test Logon", this);
    button_->setObjectName(kButtonNames.at(static_cast<size_t>(dataType)));
    if (source) {
        folderCount_ = new QLabel(this);
        folderCount_->setObjectName(kFolderCountNames.at(static_cast<size_t>(dataType / 2)));
    }
    // context_ is still empty here, so the reset state gives the first layout.
    Apply(ResetPanelState());
}

const PanelLayout& LogonPanelWidget::Layout() {
    // Depends only on constants, so it is computed once and shared by every panel.
    static const PanelLayout layout = [] {
        PanelLayout l = PanelLayoutOf(kPickerTop, kPickerHeight, kHeight);
        l.captionLeft = kLogonMargin;
        l.browseLeft = kLogonMargin + kBrowsedFieldWidth + kGap;
        l.buttonWidth = kButtonWidth;
        l.buttonHeight = kButtonHeight;
        return l;
    }();
    return layout;
}

void LogonPanelWidget::Edited() {
    if (context_.setModified) context_.setModified();
    emit changed(dataType_);
}

// A refused choice makes Build return false, so neither signal is emitted. Without a builder,
// Build returns true and both signals may fire.
void LogonPanelWidget::PickerClosed(int rowBefore, int rowAfter) {
    const PanelMode mode = ModeAfterPickerClosed(rowBefore, rowAfter);
    if (!Build(mode, true, rowBefore)) return;
    if (mode == PanelMode::kNewChoice) emit newChoice(dataType_);
    emit changed(dataType_);
}

void LogonPanelWidget::BrowseField() {
    if (!context_.prompter) return;
    // Apply stores the builder's hint in the tooltip, and ParseBrowseHint turns it back into a
    // directory or file request.
    const BrowseRequest request = ParseBrowseHint(browse_->toolTip().toStdString());
    const std::string current = database_->currentText().toStdString();
    std::string chosen;
    if (request.directory) {
        chosen = context_.prompter->ChooseDirectory(current);
    } else {
        const size_t slash = current.rfind('/');
        // A file dialog starts in the text up to and including the last slash:
        // "/data/mail/box.nsf" gives "/data/mail/". Text with no slash gives an empty start.
        chosen = context_.prompter->ChooseFile(slash == std::string::npos ? std::string() : current.substr(0, slash + 1),
                                               request.filter);
    }
    // Cancelling leaves the field and the modified state untouched; a choice counts as a user
    // edit.
    if (chosen.empty()) return;
    database_->setEditText(Utf8Text(chosen));
    Edited();
}

bool LogonPanelWidget::Build(PanelMode mode, bool withOtherSide, int earlierRow) {
    // Without a builder, nothing is rebuilt, and true is returned as if the choice were used.
    if (!context_.builder) return true;
    PanelRequest request;
    request.dataType = dataType_;
    request.mode = mode;
    request.row = picker_->row();
    request.earlierRow = earlierRow;
    // -1 tells the builder there is no other side to check against.
    request.otherSideRow = withOtherSide && context_.otherSide ? context_.otherSide->picker().row() : -1;
    request.current = Fields();
    request.genericCaptions = context_.genericCaptions;
    // Zero ticked folders when no count callback is set.
    request.tickedFolders = context_.tickedFolders ? context_.tickedFolders() : 0;
    if (context_.emailPanel) {
        const PageConfiguration email = context_.emailPanel->Fields();
        request.emailPanel = {context_.emailPanel->picker().row(), email.code, email.database, email.userId};
    }
    request.layout = Layout();

    const PanelBuild build = context_.builder->Build(request);
    // A nonzero help topic opens help before any state is applied.
    if (build.helpTopic && context_.openHelp) context_.openHelp(build.helpTopic);
    // A kept row wins over every other part of the build: no reset, no modified mark and no Apply.
    if (build.keptRow >= 0) {
        picker_->SelectRow(build.keptRow);  // the fields still hold the earlier choice's values
        return false;
    }
    if (build.pickerReset) picker_->SelectRow(0);
    if (build.modified && context_.setModified) context_.setModified();
    Apply(build.state);
    return true;
}

// Sets no modified mark and emits no signal.
void LogonPanelWidget::Reset() {
    picker_->SelectRow(0);
    Apply(ResetPanelState());
}

void LogonPanelWidget::Apply(const LogonPanelState& s) {
    const std::array<const PanelRowState*, 4> rows = {&s.database, &s.user, &s.password, &s.misc};
    const std::array<QWidget*, 4> fields = {database_, user_, password_, misc_};
    // Caption i and field i share row i's state; only field 0 narrows, and only while browse is
    // shown.
    for (size_t i = 0; i < rows.size(); ++i) {
        captions_[i]->setText(Utf8Text(rows[i]->caption));
        captions_[i]->setGeometry(kLogonMargin, rows[i]->captionTop, kLogonFieldWidth, kCaptionHeight);
        captions_[i]->setVisible(rows[i]->shown);
        const int width = i == 0 && s.browseShown ? kBrowsedFieldWidth : kLogonFieldWidth;
        fields[i]->setGeometry(kLogonMargin, rows[i]->fieldTop, width, kFieldHeight);
        fields[i]->setVisible(rows[i]->shown);
    }
    ShowCombo(*database_, s.databaseCombo);
    ShowCombo(*misc_, s.miscCombo);
    user_->setText(Utf8Text(s.userText));
    user_->setEchoMode(s.user.masked ? QLineEdit::Password : QLineEdit::Normal);
    password_->setText(Utf8Text(s.passwordText));
    password_->setEchoMode(s.password.masked ? QLineEdit::Password : QLineEdit::Normal);

    browse_->setText(Utf8Text(s.browseCaption));
    browse_->setToolTip(Utf8Text(s.browseHint));
    // Browse lines up with the database field's top, at Layout's browseLeft.
    browse_->setGeometry(Layout().browseLeft, s.database.fieldTop, kBrowseWidth, kFieldHeight);
    browse_->setVisible(s.browseShown);

    check_->setText(Utf8Text(s.checkCaption));
    check_->setChecked(s.checked);
    check_->setGeometry(kLogonMargin, s.checkTop, kLogonFieldWidth, kCheckHeight);
    check_->setVisible(s.checkShown);

    button_->setGeometry(s.buttonLeft, s.buttonTop, kButtonWidth, kButtonHeight);
    button_->setVisible(s.buttonShown);
    // Only source panels have the label; its width runs from its left edge to the right margin.
    if (folderCount_) {
        folderCount_->setText(Utf8Text(s.folderCountCaption));
        folderCount_->setGeometry(s.folderCountLeft, s.folderCountTop, kWidth - kLogonMargin - s.folderCountLeft,
                                  kCaptionHeight);
        folderCount_->setVisible(s.folderCountShown);
    }
}

PageConfiguration LogonPanelWidget::Fields() const {
    PageConfiguration fields;
    const int row = picker_->row();
    // Row 0 is the picker's unselected entry and maps to kUnselectedCode; any other row reads its
    // code from the data type's system table.
    fields.code = row > 0 ? std::string(SystemTable(dataType_)[static_cast<size_t>(row)].code)
                        : std::string(kUnselectedCode);
    fields.database = database_->currentText().toStdString();
    fields.userId = user_->text().toStdString();
    fields.password = password_->text().toStdString();
    fields.misc = misc_->currentText().toStdString();
    fields.checkValue = check_->isChecked();
    return fields;
}

void LogonPanelWidget::SetFields(const PageConfiguration& fields) {
    // setEditText, setText and setChecked emit none of the connected signals, so filling the
    // fields marks nothing modified.
    picker_->SelectRow(FindSystemRow(dataType_, fields.code));
    database_->setEditText(Utf8Text(fields.database));
    user_->setText(Utf8Text(fields.userId));
    password_->setText(Utf8Text(fields.password));
    misc_->setEditText(Utf8Text(fields.misc));
    check_->setChecked(fields.checkValue);
}

int LogonPanelWidget::ShowFolderCount(const std::vector<FolderItem>& folders) {
    // Returns the ticked count even for odd types, which have no label.
    const int ticked = TickedFolders(folders);
    if (folderCount_) folderCount_->setText(Utf8Text(FolderCountCaption(ticked)));
    return ticked;
}

void ReloadAllPanels(std::span<LogonPanelWidget* const> panels, PanelMode mode) {
    // Every panel is built without the other-side check, and refusals are ignored.
    for (LogonPanelWidget* panel : panels) panel->Build(mode, false);
}
