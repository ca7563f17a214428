/*
 * Browses the whole option table as a tree and shows the chosen option's switch, state, value and
 * description. Ticks and typed values go straight into the table through TickOption and
 * TypeOptionValue. items_ holds the tree items in table order, and each item carries its row
 * index, so a row number from the table or from a search leads to its item and back. current_ is
 * the row whose details show; EnabledClicked and ValueTyped return early while filling_ is set. A
 * toggled view replaces the details with a read-only list of enabled options, and done turns that
 * view off on every close.
 */
#include "custom_options_window.h"

#include "console_prompter.h"
#include "dialog_controls.h"
#include "enabled_options.h"
#include "option_value_edit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

namespace {

constexpr const char* kViewCaption = "&View Enabled Options";
// The help button's place and the Search box's top are both derived from this height.
constexpr int kDetailsHeight = 300;
// The description lines stand one below the other, each as tall as its
// wrapped text.
constexpr int kLinesTop = 108;
constexpr int kLineWidth = 340;

}  // namespace

CustomOptionsWindow::CustomOptionsWindow(OptionTable& table, ConsolePrompter& prompter, Context context,
                                         QWidget* parent)
    : QDialog(parent), table_(table), prompter_(prompter), context_(std::move(context)) {
    setObjectName("TForm7");
    setWindowTitle("Custom Options");
    setFixedSize(kWidth, kHeight);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName("helplist");
    tree_->setGeometry(8, 8, 300, 412);
    tree_->setHeaderHidden(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->installEventFilter(this);
    // A click counts as a choice by click, which also empties the search count.
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { EntryChosen(item, true); });

    details_ = new QGroupBox("Option Details", this);
    details_->setObjectName("GroupBox1");
    details_->setGeometry(316, 8, 396, kDetailsHeight);
    optionname_ = DialogLabel("", "optionname", {10, 20, 376, 20}, details_);
    QFont bold = optionname_->font();
    bold.setBold(true);
    optionname_->setFont(bold);
    switchCaption_ = DialogLabel("Switch:", "Label1", {10, 48, 60, 18}, details_);
    switchval_ = DialogLabel("", "switchval", {74, 48, 200, 18}, details_);
    enabled_ = new QCheckBox("Enabled", details_);
    enabled_->setObjectName("enabled");
    enabled_->setGeometry(290, 47, 96, 20);
    connect(enabled_, &QCheckBox::clicked, this, &CustomOptionsWindow::EnabledClicked);
    parmCaption_ = DialogLabel("Parameter:", "Label2", {10, 78, 74, 18}, details_);
    parmval_ = new QLineEdit(details_);
    parmval_->setObjectName("parmval");
    parmval_->setGeometry(88, 76, 208, 22);
    connect(parmval_, &QLineEdit::textEdited, this, &CustomOptionsWindow::ValueTyped);
    browse_ = DialogButton("&Browse", "Button3", {302, 75, 84, 24}, details_);
    connect(browse_, &QPushButton::clicked, this, &CustomOptionsWindow::Browse);
    // All three wrapped lines start at the same top; ShowOptionDetails restacks them by their
    // wrapped heights.
    for (int n = 0; n < 3; ++n) {
        QLabel* line =
            DialogLabel("", ("Label" + std::to_string(3 + n)).c_str(), {10, kLinesTop, kLineWidth, 18}, details_);
        line->setWordWrap(true);
        line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lines_[static_cast<size_t>(n)] = line;
    }
    help_ = new QToolButton(details_);
    help_->setObjectName("SpeedButton1");
    help_->setText("?");
    help_->setToolTip("Help on this option");
    help_->setGeometry(358, kDetailsHeight - 34, 28, 26);
    connect(help_, &QToolButton::clicked, this,
            [this] { if (current_ >= 0) context_.openHelp(OptionHelpTopic(table_, static_cast<size_t>(current_))); });

    // The memo is created hidden and without a size; showEvent places it over the details box, and
    // SetView shows it.
    swreport_ = new QPlainTextEdit(this);
    swreport_->setObjectName("swreport");
    swreport_->setReadOnly(true);
    swreport_->setLineWrapMode(QPlainTextEdit::NoWrap);
    swreport_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    swreport_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    swreport_->hide();

    auto* searchGroup = new QGroupBox("Search", this);
    searchGroup->setObjectName("GroupBox2");
    searchGroup->setGeometry(316, kDetailsHeight + 16, 396, 76);
    search_ = new QLineEdit(searchGroup);
    search_->setObjectName("search");
    search_->setGeometry(10, 26, 272, 22);
    next_ = DialogButton("&Next", "Button5", {290, 25, 96, 24}, searchGroup);
    connect(next_, &QPushButton::clicked, this, &CustomOptionsWindow::Search);
    scount_ = DialogLabel("", "scount", {10, 50, 376, 20}, searchGroup);

    ok_ = DialogButton("&OK", "Button1", {8, 430, 100, 28}, this);
    connect(ok_, &QPushButton::clicked, this, &CustomOptionsWindow::Ok);
    clear_ = DialogButton("Clear Enabled Options", "Button2", {316, 430, 190, 28}, this);
    connect(clear_, &QPushButton::clicked, this, &CustomOptionsWindow::ClearEnabledOptions);
    view_ = DialogButton(kViewCaption, "Button4", {514, 430, 198, 28}, this);
    connect(view_, &QPushButton::clicked, this, &CustomOptionsWindow::ToggleView);

    BuildTree();
    HideDetails();
}

void CustomOptionsWindow::BuildTree() {
    // Each row hangs under the last row one level up, so the tree's entries
    // counted from its top over all levels are the table's rows in order.
    std::vector<QTreeWidgetItem*> open;
    for (size_t i = 0; i < table_.rows().size(); ++i) {
        const OptionRow& row = table_.rows()[i];
        // The level is clamped between 0 and the current depth. A level-3 row that follows a
        // level-1 row therefore hangs at level 2, under that level-1 row.
        const size_t level = std::min(static_cast<size_t>(std::max(row.level, 0)), open.size());
        open.resize(level);
        QTreeWidgetItem* item = level == 0 ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(open.back());
        item->setText(0, Utf8Text(row.name));
        // The row index travels with the item in UserRole, so clicks, key presses and showEvent
        // can map an item back to the table.
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
        items_.push_back(item);
        open.push_back(item);
    }
}

QTreeWidgetItem* CustomOptionsWindow::ItemOf(size_t row) const { return items_.at(row); }

void CustomOptionsWindow::SelectRow(size_t row) {
    tree_->setCurrentItem(items_.at(row));
    tree_->scrollToItem(items_[row]);
}

void CustomOptionsWindow::showEvent(QShowEvent* event) {
    // The memo lies over the details, its horizontal scroll bar inside them.
    const QRect group = details_->geometry();
    // With a 16-pixel scroll bar extent, the memo is 300 - 16 = 284 high and starts 10 pixels
    // below the box's top.
    swreport_->setGeometry(group.left(), group.top() + 10, group.width(),
                           group.height() - style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    tree_->setFocus();
    scount_->clear();
    search_->clear();
    searchState_.Reset();
    QTreeWidgetItem* selected = tree_->currentItem();
    if (!selected) {
        HideDetails();
    } else {
        const size_t row = selected->data(0, Qt::UserRole).toULongLong();
        // A selected heading is handled as if clicked, so its name and help button show; an option
        // gets its full details.
        if (table_.rows()[row].IsHeading()) EntryChosen(selected, true);
        else ShowOptionDetails(row);
    }
    QDialog::showEvent(event);
}

bool CustomOptionsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return or Enter chooses the current entry without counting as a click, so the search
        // count is kept.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && tree_->currentItem()) {
            EntryChosen(tree_->currentItem(), false);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CustomOptionsWindow::EntryChosen(QTreeWidgetItem* item, bool click) {
    if (click) {
        searchState_.EmptyCount();
        scount_->clear();
    }
    const size_t row = item->data(0, Qt::UserRole).toULongLong();
    // Details show only for an item below the top level that is not a heading; top-level items and
    // headings fall through.
    if (item->parent() && !table_.rows()[row].IsHeading()) {
        ShowOptionDetails(row);
        return;
    }
    HideDetails();
    // Chosen by key, a heading leaves the details hidden and current_ unchanged. Chosen by click,
    // it shows its name and help button, and current_ moves to it, so help opens that heading's
    // topic.
    if (!click) return;
    optionname_->setText(item->text(0));
    optionname_->show();
    help_->show();
    current_ = static_cast<long>(row);
}

void CustomOptionsWindow::HideDetails() {
    for (QWidget* w : std::initializer_list<QWidget*>{optionname_, switchCaption_, switchval_, enabled_, parmCaption_,
                                                      parmval_, browse_, lines_[0], lines_[1], lines_[2], help_})
        w->hide();
}

void CustomOptionsWindow::ShowOptionDetails(size_t row) {
    const OptionRow& option = table_.rows().at(row);
    current_ = static_cast<long>(row);
    // The flag stays set until every control has been written, and the handlers return early while
    // it is set.
    filling_ = true;
    parmCaption_->hide();
    parmval_->hide();
    browse_->hide();
    enabled_->setChecked(false);
    for (QWidget* w : std::initializer_list<QWidget*>{optionname_, switchCaption_, switchval_, enabled_, lines_[0],
                                                      lines_[1], lines_[2], help_})
        w->show();
    const OptionParm editor = EditorKind(option.parm);
    // An option without a parameter keeps the caption, edit and browse button hidden, as set just
    // above.
    if (editor != kParmNone) {
        SetUpOptionValueEdit(*parmval_, editor, HidesValue(option));
        parmval_->setText(Utf8Text(option.parmval));
        parmCaption_->show();
        parmval_->show();
        if (editor == kParmFolder || editor == kParmFile) browse_->show();
    }
    enabled_->setChecked(option.enabled);
    optionname_->setText(Utf8Text(option.name));
    switchval_->setText(Utf8Text(option.switch_));
    const std::array<std::string, 3> lines = DescriptionLines(option.desc);
    int top = kLinesTop;
    for (size_t n = 0; n < 3; ++n) {
        lines_[n]->setText(Utf8Text(lines[n]));
        // Each line is as tall as its wrapped text but at least one font line high, and the next
        // line starts 4 pixels lower. If a line wraps to 32 pixels, the next begins at 108 + 32 +
        // 4 = 144.
        const int height = std::max(lines_[n]->heightForWidth(kLineWidth), lines_[n]->fontMetrics().height());
        lines_[n]->setGeometry(10, top, kLineWidth, height);
        top += height + 4;
    }
    filling_ = false;
}

void CustomOptionsWindow::EnabledClicked(bool ticked) {
    if (filling_ || current_ < 0) return;
    context_.setModified();
    TickOption(table_, static_cast<size_t>(current_), ticked);
    // Unticking also empties the value shown in the edit.
    if (!ticked) parmval_->clear();
}

void CustomOptionsWindow::ValueTyped() {
    if (filling_ || current_ < 0) return;
    const size_t row = static_cast<size_t>(current_);
    // On a refusal, the edit goes back to the table's stored value before the warning.
    const std::string refused = TypeOptionValue(table_, row, OptionValueText(*parmval_));
    if (!refused.empty()) {
        parmval_->setText(Utf8Text(table_.rows()[row].parmval));
        prompter_.Warn(refused);
        return;
    }
    context_.setModified();
}

void CustomOptionsWindow::Browse() {
    if (current_ < 0) return;
    const std::string chosen = BrowseOptionValue(prompter_, EditorKind(table_.rows()[static_cast<size_t>(current_)].parm),
                                                 parmval_->text().toStdString());
    if (chosen.empty()) return;
    parmval_->setText(Utf8Text(chosen));
    // A browsed value goes through ValueTyped, just like typing, so it is checked and marks the
    // window modified.
    ValueTyped();
}

void CustomOptionsWindow::Ok() {
    // The warning does not stop the close; OK always accepts.
    if (MissingParameter(table_)) prompter_.Warn(std::string(kMissingParameterWarning));
    accept();
}

void CustomOptionsWindow::ClearEnabledOptions() {
    // Declining the question leaves the table untouched.
    if (!prompter_.Confirm(std::string(kClearOptionsQuestion))) return;
    table_.ClearAll();
    context_.setModified();
    HideDetails();
}

void CustomOptionsWindow::ToggleView() { SetView(!viewing_); }

void CustomOptionsWindow::SetView(bool on) {
    viewing_ = on;
    // While the list shows, the view button reads &OK and leads back, and the OK and Clear buttons
    // are hidden.
    view_->setText(on ? "&OK" : kViewCaption);
    ok_->setVisible(!on);
    clear_->setVisible(!on);
    // The memo covers the details while it shows.
    details_->setVisible(!on);
    swreport_->setVisible(on);
    if (!on) return;
    // The list is rebuilt each time the view opens, so it includes ticks made since the last time.
    swreport_->clear();
    for (const std::string& line : EnabledOptionsLines(table_)) swreport_->appendPlainText(Utf8Text(line));
}

void CustomOptionsWindow::Search() {
    // searchState_ keeps its place between Next presses. showEvent resets it, and a click empties
    // its count.
    const OptionSearch::Result result = searchState_.Next(table_, search_->text().toStdString());
    scount_->setText(Utf8Text(searchState_.countLabel()));
    if (result.outcome == OptionSearch::Outcome::kFound) {
        // A hit selects and shows the row directly rather than through EntryChosen, so the count
        // label just set stays.
        tree_->setCurrentItem(items_.at(result.row));
        tree_->setFocus();
        ShowOptionDetails(result.row);
        return;
    }
    // An outcome whose warning text is empty shows nothing beyond the count label.
    if (const std::string_view warning = SearchWarning(result.outcome); !warning.empty())
        prompter_.Warn(std::string(warning));
}

void CustomOptionsWindow::done(int result) {
    // Every close passes through done, so the window always reopens showing the details rather
    // than the enabled list.
    SetView(false);
    QDialog::done(result);
}
