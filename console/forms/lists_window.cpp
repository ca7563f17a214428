/*
 * Builds a fixed-size options window with eight pages in a stacked widget, switched by two rows of
 * exclusive tab buttons. The pages are four folder convert lists, the exclude list as plain text,
 * the folder map and translation grids, and the batch grid. Every edit goes to listsModel_ or
 * gridModel_, which change console_.configuration and call SetModified. The window then re-reads
 * its views from the configuration through Refresh, Sync, MarksChanged or ShowLines.
 * ConfigurationRead and ShowAt refill every view. The helper windows for column loading, search
 * progress and entity matching are made once in the constructor and reused.
 */
#include "lists_window.h"

#include "column_from_directory.h"
#include "console_prompter.h"
#include "delimited_grids.h"
#include "dialog_controls.h"
#include "entity_match_window.h"
#include "folder_source_load.h"
#include "help_pages.h"
#include "lists_table_models.h"
#include "load_column_window.h"
#include "migration_report.h"
#include "search_progress_window.h"
#include "startup.h"
#include "system_tables.h"
#include "text_list_file.h"
#include "velcore_binding.h"
#include "velnotes_check.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>

#include <ctime>

namespace {

// name is the object name of a page and of its tab button, after "tab"; caption is the tab
// button's text, where '&' marks its mnemonic.
struct PageNames {
    const char* name;
    const char* caption;
};
// In page order (ListsPage).
constexpr std::array<PageNames, ListsWindow::kPageCount> kPages = {{
    {"folderlist", "&Email Folders"},
    {"contactlist", "Contact Folders"},
    {"calendarlist", "Calendar Folders"},
    {"tasklist", "Task Folders"},
    {"excludelist", "Folder &Exclude List"},
    {"mapping", "Folder &Mapping"},
    {"translation", "&Address Translation"},
    {"batchdata", "&Batch Mode Data"},
}};

// Shown at the top of each of the four convert list pages.
constexpr const char* kConvertListNote =
    "(If no folders displayed, all folders convert. Displayed folders convert only if checked.  Right click for "
    "options.)";
constexpr const char* kExcludeListNote = "(Any folder listed here will not convert, regardless of Convert List)";
// The file chooser's filter, given as pairs of label and pattern joined by '|'.
constexpr const char* kListFileFilter = "Text files|*.txt|Comma Separated Values|*.csv|All files|*.*";
// The system number of the Notes module, whose mail files the directory
// search can pick out.
constexpr int kNotesSystem = 5;

// The names of each convert list's controls and menu items, mail first.
struct ListNames {
    // Object names of the QListView, its popup menu, its page buttons and its menu actions, plus
    // the captions that differ between lists, such as the calendar list's "Un-select All".
    const char* list;
    const char* menu;
    const char* loadFromSource;
    const char* clearData;
    const char* selectAll;
    const char* unselectAll;
    const char* unselectAllCaption;
    const char* clear;
    const char* addToExclude;
    const char* addToExcludeCaption;
    const char* addToMap;
    const char* addToMapCaption;
};
// Indexed by convert list type, which is also the page index of that list's page; read by
// BuildListPage and BuildListMenu.
constexpr std::array<ListNames, kDataTypeCount> kLists = {{
    {"flist", "flistpopup", "Button1", "Button10", "SelectAll1", "UnSelectAll1", "Un-Select All", "Clear1",
     "oExcludeList1", "Add To Folder Exclude List", "oFolderMap1", "Add To Folder Map"},
    {"conlist", "conlistpopup", "Button14", "Button15", "SelectAll2", "UnSelectAll2", "Un-Select All", "Clear2",
     "AddtoFolderExcludeList1", "Add to Folder Exclude List", "AddtoFolderMap1", "Add to Folder Map"},
    {"callist", "callistpopup", "Button16", "Button17", "SelectAll3", "UnselectAll3", "Un-select All", "Clear3",
     "AddtoFolderExcludeList2", "Add to Folder Exclude List", "AddtoFolderMap2", "Add to Folder Map"},
    {"tlist", "tasklistpopup", "Button18", "Button19", "SelectAll4", "UnSelectAll4", "Un-Select All", "Clear4",
     "AddtoFolderExcludeList3", "Add to Folder Exclude List", "AddtoFolderMap3", "Add to Folder Map"},
}};

// Layout in pixels: two rows of four tab buttons, the pages below them and
// the window's buttons at the bottom; on a page a note, its list or grid and
// a row of buttons.
constexpr int kListsMargin = 8;
constexpr int kTabHeight = 26;
// Four tab buttons per row with three 4-pixel gaps between them, in the window width less both
// margins.
constexpr int kTabWidth = (ListsWindow::kWidth - 2 * kListsMargin - 3 * 4) / 4;
// The tab rows sit at 8 and 8 + 28 = 36 and are 26 high, so the second row ends at 62; the pages
// start at 8 + 52 + 10 = 70, leaving an 8-pixel gap.
constexpr int kPageTop = kListsMargin + 2 * kTabHeight + 4 + 6;
constexpr int kPageWidth = ListsWindow::kWidth - 2 * kListsMargin;
constexpr int kListsPageHeight = 350;
// Offsets inside a page: the note sits above kContentTop, and the list or grid fills 262 pixels
// from there.
constexpr int kContentTop = 40;
constexpr int kListsContentWidth = kPageWidth - 2 * kListsMargin;
constexpr int kContentHeight = 262;
// 40 + 262 + 8 = 310; with buttons 28 high the row ends at 338, inside the 350-pixel page.
constexpr int kPageButtonTop = kContentTop + kContentHeight + 8;
constexpr int kPageButtonWidth = 140;
constexpr int kListsButtonHeight = 28;
constexpr int kMigratedColumnWidth = 70;
// Every grid row is this height, set once on the fixed vertical header.
constexpr int kListsRowHeight = 22;

// Enter moves the editor to the next cell instead of leaving it.
class GridCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Runs on the cell editor. Return or Enter commits the text, then closes the editor with
    // EditNextItem so the view opens the next cell. Returning true swallows the key, so the
    // default handling never sees it; every other event goes to the base filter.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto* editor = qobject_cast<QWidget*>(object);
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

// The batch grid's cells: the selection colour of their column.
class BatchCellDelegate : public GridCellDelegate {
public:
    using GridCellDelegate::GridCellDelegate;

protected:
    // Sets the highlight per column. Highlighted text is forced to black, so the text stays
    // readable on the white highlight of the value columns.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        GridCellDelegate::initStyleOption(option, index);
        option->palette.setColor(QPalette::Highlight, BatchSelectionColour(index.column()));
        option->palette.setColor(QPalette::HighlightedText, Qt::black);
    }
};

// Turns the editor's text into one UTF-8 string per line. Empty text gives no lines rather than
// the single empty string split would give. A trailing newline gives a last empty line: "a\n"
// becomes {"a", ""}.
std::vector<std::string> Lines(const QPlainTextEdit& edit) {
    const QString text = edit.toPlainText();
    std::vector<std::string> lines;
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
    return lines;
}

// Does the reverse of Lines, joining with '\n' and adding no final newline. Signals are blocked,
// so showing the configuration's lines does not fire the textChanged handlers that would write
// them back into the model.
void ShowLines(QPlainTextEdit& edit, const std::vector<std::string>& lines) {
    QString text;
    for (size_t n = 0; n < lines.size(); ++n) {
        if (n) text += '\n';
        text += Utf8Text(lines[n]);
    }
    const QSignalBlocker quiet(edit);
    edit.setPlainText(text);
}

}  // namespace

// Both core models get a callback to SetModified, so every edit they make marks the session
// changed. The tab buttons, pages and bottom buttons are built first, then the helper windows.
ListsWindow::ListsWindow(Console& console, const VelcoreApi& velcore, ConsolePrompter& prompter)
    : QWidget(nullptr, Qt::Window),
      console_(console),
      velcore_(velcore),
      prompter_(prompter),
      listsModel_(console.configuration, [this] { SetModified(); }),
      gridModel_(console.configuration, [this] { SetModified(); }) {
    setObjectName("TForm1");
    setWindowTitle("Velmora Migrator - Migration Options");
    setFixedSize(kWidth, kHeight);

    auto* tabs = new QButtonGroup(this);
    tabs->setExclusive(true);
    for (int page = 0; page < kPageCount; ++page) {
        auto* button = new QPushButton(kPages[static_cast<size_t>(page)].caption, this);
        button->setObjectName(QString("tab") + kPages[static_cast<size_t>(page)].name);
        button->setCheckable(true);
        // Tab index 5, for example, goes to column 5 % 4 = 1 and row 5 / 4 = 1: x is 8 + kTabWidth
        // + 4 and y is 8 + 28.
        button->setGeometry(kListsMargin + (page % 4) * (kTabWidth + 4), kListsMargin + (page / 4) * (kTabHeight + 2),
                            kTabWidth, kTabHeight);
        tabs->addButton(button, page);
        tabButtons_[static_cast<size_t>(page)] = button;
    }
    // A page chosen by the user counts as a change of the configuration.
    connect(tabs, &QButtonGroup::idClicked, this, [this](int page) {
        ShowPage(page);
        SetModified();
    });

    data_ = new QStackedWidget(this);
    data_->setObjectName("data");
    data_->setGeometry(kListsMargin, kPageTop, kPageWidth, kListsPageHeight);
    // Pages are added in ListsPage order, so a stack index, a tab id and a kPages index all name
    // the same page. The convert list menus use mapItems_, which exists only after BuildPairPage,
    // but they reach it only when triggered.
    for (size_t type = 0; type < kDataTypeCount; ++type) data_->addWidget(BuildListPage(type));
    data_->addWidget(BuildExcludePage());
    data_->addWidget(BuildPairPage(ListsPage::kFolderMap));
    data_->addWidget(BuildPairPage(ListsPage::kTranslation));
    data_->addWidget(BuildBatchPage());

    // The bottom buttons are kListsButtonHeight + 2 = 30 high and sit one margin above the
    // window's lower edge.
    const int top = kHeight - kListsMargin - kListsButtonHeight - 2;
    auto* help = new QPushButton("&Help", this);
    help->setObjectName("BitBtn1");
    help->setGeometry(kListsMargin, top, 100, kListsButtonHeight + 2);
    connect(help, &QPushButton::clicked, this, &ListsWindow::Help);
    auto* ok = new QPushButton("&OK", this);
    ok->setObjectName("BitBtn2");
    ok->setGeometry(kWidth - kListsMargin - 100, top, 100, kListsButtonHeight + 2);
    // Closing goes through closeEvent, which calls closed_ when it is set.
    connect(ok, &QPushButton::clicked, this, &QWidget::close);

    // The column search keeps a reference to the Notes library check, so the check is built first.
    notesCheck_ = std::make_unique<VelnotesCheck>(velcore_, console_.state.programDirectory + std::string(kVelnotesLibrary));
    columnSearch_ = std::make_unique<ColumnFromDirectory>(*notesCheck_, prompter_);
    // Shared by the column loader and the entity match window to open a help topic.
    const auto openHelp = [this](int topic) {
        velcore_.HtmlHelp(HelpPagePath(console_.state.helpDirectory, topic).c_str(), topic);
    };
    loadColumn_ = new LoadColumnWindow(prompter_, openHelp, this);
    // The progress window's cancel reaches the column search that was built just above.
    searchProgress_ = new SearchProgressWindow([this] { columnSearch_->Cancel(); }, this);
    entityMatch_ = new EntityMatchWindow(
        prompter_, [this](const EntityMatchSides& sides) { return MatchEntitiesFor(sides); }, openHelp, this);

    // Opening on the first page this way does not mark the configuration modified, unlike a tab
    // click.
    ShowPage(0);
}

ListsWindow::~ListsWindow() = default;

// Page buttons run left to right in slots 148 pixels apart; slot 2 starts at 8 + 2 * 148 = 304.
QPushButton* ListsWindow::PageButton(const char* caption, const char* name, int slot, QWidget* page) {
    auto* button = new QPushButton(caption, page);
    button->setObjectName(name);
    button->setGeometry(kListsMargin + slot * (kPageButtonWidth + 8), kPageButtonTop, kPageButtonWidth, kListsButtonHeight);
    return button;
}

// Puts a caption and a number at the top right of a grid page. Only the number label is returned;
// it starts at "1" and callers keep it to show the current row.
QLabel* ListsWindow::CurrentLineLabels(const QString& name, QWidget* page) {
    auto* caption = new QLabel(QString::fromUtf8(kCurrentLineLabel.data(), kCurrentLineLabel.size()), page);
    caption->setObjectName(name + "caption");
    caption->setGeometry(kPageWidth - kListsMargin - 170, 12, 90, 20);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* number = new QLabel("1", page);
    number->setObjectName(name);
    number->setGeometry(kPageWidth - kListsMargin - 74, 12, 74, 20);
    return number;
}

// Shared setup for the three grid views. The edit triggers include CurrentChanged and
// AnyKeyPressed, so moving to a cell or typing in it starts an edit; together with
// GridCellDelegate, Enter steps through the cells.
QTableView* ListsWindow::Grid(const char* name, QWidget* page) {
    auto* grid = new QTableView(page);
    grid->setObjectName(name);
    grid->setGeometry(kListsMargin, kContentTop, kListsContentWidth, kContentHeight);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    grid->verticalHeader()->hide();
    // Rows of one height: the view needs no pass over the rows to place them.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(kListsRowHeight);
    grid->horizontalHeader()->setHighlightSections(false);
    return grid;
}

// Builds one convert list page. The list itself cannot be edited; its model gets the item count
// setting by reference, so a change of that setting shows at the next Refresh.
QWidget* ListsWindow::BuildListPage(size_t type) {
    const ListNames& names = kLists[type];
    auto* page = new QWidget;
    page->setObjectName(kPages[type].name);
    auto* note = new QLabel(kConvertListNote, page);
    note->setObjectName(QString("note") + kPages[type].name);
    note->setWordWrap(true);
    note->setGeometry(kListsMargin, 2, kListsContentWidth, 36);

    auto* list = new QListView(page);
    list->setObjectName(names.list);
    list->setGeometry(kListsMargin, kContentTop, kListsContentWidth, kContentHeight);
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The models have the window as parent, not the page.
    listItems_[type] = new FolderListItems(listsModel_, type, console_.state.settings.folderItemCounts, this);
    list->setModel(listItems_[type]);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    lists_[type] = list;
    BuildListMenu(type);
    connect(list, &QWidget::customContextMenuRequested, this, [this, type, list](const QPoint& position) {
        // The mail list selects the item under the pointer first; the other
        // lists act on the item selected before.
        if (type == 0) {
            const QModelIndex under = list->indexAt(position);
            if (under.isValid()) list->setCurrentIndex(under);
        }
        listMenus_[type]->popup(list->viewport()->mapToGlobal(position));
    });

    auto* load = PageButton("&Load from Source", names.loadFromSource, 0, page);
    connect(load, &QPushButton::clicked, this, [this, type] { LoadFromSource(type); });
    // Only the mail page gets a hidden text editor with the list's geometry, plus a "Load From
    // File" button in the same slot as "Load from Source". ApplyManualEdit shows one of each pair.
    if (type == 0) {
        loadFromSource_ = load;
        folderText_ = new QPlainTextEdit(page);
        folderText_->setObjectName("Memo1");
        folderText_->setGeometry(list->geometry());
        folderText_->setLineWrapMode(QPlainTextEdit::NoWrap);
        folderText_->hide();
        folderText_->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(folderText_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
            listMenus_[0]->popup(folderText_->viewport()->mapToGlobal(position));
        });
        // Every keystroke rewrites the whole folder text in the model.
        connect(folderText_, &QPlainTextEdit::textChanged, this,
                [this] { listsModel_.SetFolderText(Lines(*folderText_)); });
        loadFromFile_ = PageButton("&Load From File...", "Button5", 0, page);
        connect(loadFromFile_, &QPushButton::clicked, this, [this] { LoadListFile(ListsPage::kMailFolders); });
        loadFromFile_->hide();
    }
    auto* clear = PageButton("&Clear Data", names.clearData, 1, page);
    connect(clear, &QPushButton::clicked, this, [this, type] { ClearData(static_cast<ListsPage>(type)); });
    return page;
}

// Each action calls the model and then refreshes every view the change touched: the list, the
// exclude text or the folder map grid. Only the mail list gets "Add All" and "Manual Edit".
void ListsWindow::BuildListMenu(size_t type) {
    const ListNames& names = kLists[type];
    auto* menu = new QMenu(this);
    menu->setObjectName(names.menu);
    listMenus_[type] = menu;
    auto add = [this, menu](const char* caption, const char* name, auto run) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    QAction* selectAll = add("Select All", names.selectAll, [this, type] {
        listsModel_.CheckAll(type, true);
        ListChanged(type);
    });
    QAction* unselectAll = add(names.unselectAllCaption, names.unselectAll, [this, type] {
        listsModel_.CheckAll(type, false);
        ListChanged(type);
    });
    add("Clear", names.clear, [this, type] {
        listsModel_.ClearList(type);
        ListChanged(type);
    });
    QAction* toExclude = add(names.addToExcludeCaption, names.addToExclude, [this, type] {
        // Passes the lowest selected row of this list, or none when nothing is selected.
        listsModel_.AddToExcludeList(type, SelectedItem(type));
        ListChanged(type);
        ExcludeChanged();
    });
    if (type == 0)
        add("Add All To Folder Exclude List", "AddAlltoFolderExcludeList1", [this] {
            listsModel_.AddAllToExcludeList();
            ListChanged(0);
            ExcludeChanged();
        });
    QAction* toMap = add(names.addToMapCaption, names.addToMap, [this, type] {
        listsModel_.AddToFolderMap(type, SelectedItem(type));
        // A row the model appends to the folder map shows in the view as an inserted row.
        mapItems_->Sync();
    });
    // The other lists end here; only the mail list has manual editing.
    if (type != 0) return;
    // These four actions are disabled while manual edit is on.
    manualEditOff_ = {selectAll, unselectAll, toExclude, toMap};
    // Triggered carries the checked state because the action is made checkable just below.
    manualEdit_ = add("Manual Edit", "ManualEdit1", [this](bool on) {
        listsModel_.SetManualEdit(on);
        ApplyManualEdit();
    });
    manualEdit_->setCheckable(true);
}

// The exclude list is edited as plain text, one entry per line, and each change is written
// straight to the model.
QWidget* ListsWindow::BuildExcludePage() {
    auto* page = new QWidget;
    page->setObjectName(kPages[4].name);
    auto* note = new QLabel(kExcludeListNote, page);
    note->setObjectName("noteexcludelist");
    note->setGeometry(kListsMargin, 12, kListsContentWidth, 20);
    excludeText_ = new QPlainTextEdit(page);
    excludeText_->setObjectName("Memo2");
    excludeText_->setGeometry(kListsMargin, kContentTop, kListsContentWidth, kContentHeight);
    excludeText_->setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(excludeText_, &QPlainTextEdit::textChanged, this,
            [this] { listsModel_.SetExcludeText(Lines(*excludeText_)); });
    connect(PageButton("&Load From File...", "Button4", 0, page), &QPushButton::clicked, this,
            [this] { LoadListFile(ListsPage::kExcludeList); });
    connect(PageButton("&Clear Data", "Button11", 1, page), &QPushButton::clicked, this,
            [this] { ClearData(ListsPage::kExcludeList); });
    return page;
}

// Builds the folder map or the translation page. The grid's model works on the configuration
// vector by reference.
QWidget* ListsWindow::BuildPairPage(ListsPage which) {
    const bool map = which == ListsPage::kFolderMap;
    const size_t index = static_cast<size_t>(which);
    auto* page = new QWidget;
    page->setObjectName(kPages[index].name);
    QTableView* grid = Grid(map ? "fmap" : "ttable", page);
    grid->setItemDelegate(new GridCellDelegate(grid));
    auto* items = new PairGridItems(listsModel_, map ? console_.configuration.folderMap : console_.configuration.translation,
                                    which,
                                    map ? std::array<QString, 2>{"Original Folder Name", "New Folder Name"}
                                        : std::array<QString, 2>{"Old Address", "New Address"},
                                    this);
    grid->setModel(items);
    const int scrollBar = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Each column is half of the content width less the vertical scroll bar, so both columns fit
    // with no horizontal scrolling.
    grid->horizontalHeader()->setDefaultSectionSize((kListsContentWidth - scrollBar) / 2);
    QLabel* line = CurrentLineLabels(map ? "flineno" : "tlineno", page);
    // The view's current cell goes to the model as a 1-based row.
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, which](const QModelIndex& current) { PairCellSelected(which, current); });
    connect(PageButton("&Load From File...", map ? "Button3" : "Button2", 0, page), &QPushButton::clicked, this,
            [this, which] { LoadGridFile(which); });
    connect(PageButton("&Clear Data", map ? "Button9" : "Button12", 1, page), &QPushButton::clicked, this,
            [this, which] { ClearData(which); });
    (map ? folderMap_ : translation_) = grid;
    (map ? mapItems_ : translationItems_) = items;
    (map ? mapLine_ : translationLine_) = line;
    return page;
}

// Builds the batch page: the grid, its delegate and model, its context menu, the line label and
// four page buttons.
QWidget* ListsWindow::BuildBatchPage() {
    auto* page = new QWidget;
    page->setObjectName(kPages[7].name);
    batchGrid_ = Grid("bgrid", page);
    batchGrid_->setItemDelegate(new BatchCellDelegate(batchGrid_));
    batchItems_ = new BatchGridItems(gridModel_, this);
    batchGrid_->setModel(batchItems_);
    const int scrollBar = batchGrid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The value columns share what is left after the fixed Migrated column and the scroll bar, a
    // third each, so about three of them show before the grid scrolls.
    batchGrid_->horizontalHeader()->setDefaultSectionSize((kListsContentWidth - kMigratedColumnWidth - scrollBar) / 3);
    batchGrid_->setColumnWidth(0, kMigratedColumnWidth);
    // The window filters the grid's keys so Space on the Migrated column can flip the mark.
    batchGrid_->installEventFilter(this);
    batchGrid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(batchGrid_, &QWidget::customContextMenuRequested, this, &ListsWindow::BatchMenuAt);
    connect(batchGrid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ListsWindow::BatchCellSelected);
    batchLine_ = CurrentLineLabels("lineno", page);
    BuildBatchMenu();

    connect(PageButton("&Load From File...", "Button6", 0, page), &QPushButton::clicked, this,
            [this] { LoadGridFile(ListsPage::kBatchData); });
    connect(PageButton("Load From &Dir...", "Button7", 1, page), &QPushButton::clicked, this,
            &ListsWindow::LoadColumnFromDirectory);
    // The entity matching comes with its own window.
    connect(PageButton("Entity &Match...", "Button13", 2, page), &QPushButton::clicked, this,
            &ListsWindow::MatchEntitiesDialog);
    connect(PageButton("Clear D&ata", "Button8", 3, page), &QPushButton::clicked, this,
            [this] { ClearData(ListsPage::kBatchData); });
    return page;
}

// "View Log File" comes first, and BatchMenuAt sets its caption for the row. The three mark
// actions go through add, which refreshes the marks after each one.
void ListsWindow::BuildBatchMenu() {
    batchMenu_ = new QMenu(this);
    batchMenu_->setObjectName("batchpopup");
    viewLog_ = batchMenu_->addAction("&View Log File");
    viewLog_->setObjectName("ViewLogFile1");
    connect(viewLog_, &QAction::triggered, this, &ListsWindow::ViewJobLog);
    auto add = [this](const char* caption, const char* name, auto run) {
        QAction* action = batchMenu_->addAction(caption);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, run] {
            run();
            batchItems_->MarksChanged();
        });
    };
    add("&Change Migrated State", "ChangeMigratedState1", [this] { gridModel_.ToggleCurrentMark(); });
    add("Set All Rows to &Migrated", "SetAllRowstoMigrated1", [this] { gridModel_.MarkAllMigrated(); });
    add("Set All Rows To &Not Migrated", "SetAllRowsToNotMigrated1", [this] { gridModel_.ClearAllMarks(); });
}

// Any page other than the two pair grids gets the batch label.
QLabel& ListsWindow::currentLine(ListsPage grid) {
    if (grid == ListsPage::kFolderMap) return *mapLine_;
    if (grid == ListsPage::kTranslation) return *translationLine_;
    return *batchLine_;
}

// Refreshes every convert list and the exclude text before showing the page.
void ListsWindow::ShowAt(int page) {
    // Other windows and loads may have changed the lists since.
    for (size_t type = 0; type < kDataTypeCount; ++type) ListChanged(type);
    ExcludeChanged();
    ShowPage(page);
    show();
    raise();
    activateWindow();
}

// Checking a button in an exclusive group unchecks the others but does not emit clicked, so a page
// shown from code does not call SetModified. at() throws for a page outside the array.
void ListsWindow::ShowPage(int page) {
    data_->setCurrentIndex(page);
    tabButtons_.at(static_cast<size_t>(page))->setChecked(true);
}

int ListsWindow::currentPage() const { return data_->currentIndex(); }

void ListsWindow::BatchMarksChanged() { batchItems_->MarksChanged(); }

// The core models re-read the configuration first; the views are then refilled from it, and every
// line label goes back to "1".
void ListsWindow::ConfigurationRead() {
    listsModel_.ConfigurationRead();
    gridModel_.ConfigurationRead();
    // The reader shows the check list again.
    ApplyManualEdit();
    for (size_t type = 0; type < kDataTypeCount; ++type) ListChanged(type);
    ExcludeChanged();
    ShowLines(*folderText_, console_.configuration.folderText);
    mapItems_->Sync();
    translationItems_->Sync();
    batchItems_->Sync();
    for (QLabel* line : {mapLine_, translationLine_, batchLine_}) line->setText("1");
}

// Returns the lowest selected row. In single selection there is at most one; the loop takes the
// minimum all the same.
std::optional<size_t> ListsWindow::SelectedItem(size_t type) const {
    const QModelIndexList selected = lists_[type]->selectionModel()->selectedRows();
    if (selected.isEmpty()) return std::nullopt;
    int first = selected.front().row();
    for (const QModelIndex& index : selected) first = std::min(first, index.row());
    return static_cast<size_t>(first);
}

// Empties the mail convert list and refreshes its view.
void ListsWindow::MailSourceChanged() {
    listsModel_.ClearList(0);
    ListChanged(0);
}

// The mail list is sorted in the configuration before its view is refreshed. In manual edit mode
// the text editor also shows the folder text again.
void ListsWindow::ListChanged(size_t type) {
    if (type == 0) {
        SortMailList(console_.configuration.convertLists[0]);
        if (manualEdit_->isChecked()) ShowLines(*folderText_, console_.configuration.folderText);
    }
    listItems_[type]->Refresh();
}

void ListsWindow::ExcludeChanged() { ShowLines(*excludeText_, console_.configuration.exclude); }

// Follows the configuration's folderTextInUse rather than the action's state. The blocker keeps
// the action quiet while its check is set to match.
void ListsWindow::ApplyManualEdit() {
    const bool on = console_.configuration.folderTextInUse;
    {
        const QSignalBlocker quiet(manualEdit_);
        manualEdit_->setChecked(on);
    }
    if (on) ShowLines(*folderText_, console_.configuration.folderText);
    listItems_[0]->Refresh();
    lists_[0]->setVisible(!on);
    folderText_->setVisible(on);
    loadFromSource_->setVisible(!on);
    loadFromFile_->setVisible(on);
    for (QAction* action : manualEditOff_) action->setEnabled(!on);
}

// ask records the prompter's answer. If the model never asks, or the user refuses, cleared stays
// false and no view changes.
void ListsWindow::ClearData(ListsPage page) {
    bool cleared = false;
    const auto ask = [this, &cleared](std::string_view question) {
        cleared = prompter_.Confirm(std::string(question));
        return cleared;
    };
    if (page == ListsPage::kBatchData) gridModel_.ClearData(ask);
    else listsModel_.ClearData(page, ask);
    if (!cleared) return;
    switch (page) {
    case ListsPage::kBatchData:
    case ListsPage::kFolderMap:
    case ListsPage::kTranslation: {
        QTableView* grid = page == ListsPage::kBatchData ? batchGrid_
                           : page == ListsPage::kFolderMap ? folderMap_ : translation_;
        // Drops any selection over rows that the clear may have removed, before the model resyncs.
        grid->clearSelection();
        if (page == ListsPage::kBatchData) batchItems_->Sync();
        else (page == ListsPage::kFolderMap ? mapItems_ : translationItems_)->Sync();
        currentLine(page).setText("1");
        return;
    }
    case ListsPage::kExcludeList:
        ExcludeChanged();
        return;
    // The four convert lists; the mail list also shows its emptied folder text again.
    default:
        ListChanged(static_cast<size_t>(page));
        if (page == ListsPage::kMailFolders) ShowLines(*folderText_, console_.configuration.folderText);
    }
}

// The view row is 0-based and the model row 1-based. Sync picks up any change the selection made
// to the grid's rows, and the label shows the line the model returns.
void ListsWindow::PairCellSelected(ListsPage page, const QModelIndex& current) {
    if (!current.isValid()) return;
    const size_t line = listsModel_.SelectGridCell(page, static_cast<size_t>(current.row()) + 1);
    (page == ListsPage::kFolderMap ? mapItems_ : translationItems_)->Sync();
    currentLine(page).setText(QString::number(line));
}

// The model takes a 1-based row and a column; the label then shows the model's current row rather
// than the view's.
void ListsWindow::BatchCellSelected(const QModelIndex& current) {
    if (!current.isValid()) return;
    gridModel_.SelectCell(static_cast<size_t>(current.row()) + 1, static_cast<size_t>(current.column()));
    batchItems_->Sync();
    batchLine_->setText(QString::number(gridModel_.currentRow()));
}

// Row 0 means no cell under the pointer; a right click on the third row gives row 3. The line
// label shows the row even when OpenMenuAt says no menu is shown.
void ListsWindow::BatchMenuAt(const QPoint& position) {
    const QModelIndex under = batchGrid_->indexAt(position);
    const size_t row = under.isValid() ? static_cast<size_t>(under.row()) + 1 : 0;
    const bool job = gridModel_.OpenMenuAt(row);
    batchLine_->setText(QString::number(row));
    if (!job) return;
    viewLog_->setText(QString::fromStdString(ViewLogCaption(row)));
    batchMenu_->popup(batchGrid_->viewport()->mapToGlobal(position));
}

// The log path comes from the report directory and the current row; htmlJobLogs_ picks its kind. A
// failed display gives a warning.
void ListsWindow::ViewJobLog() {
    const ConsoleState& state = console_.state;
    const std::string directory =
        ReportDirectory(state.settings.logDirectory, state.workDirectory, console_.session->name());
    const std::string log = JobLogPath(directory, gridModel_.currentRow(), htmlJobLogs_);
    if (!velcore_.DisplayLog(log.c_str())) prompter_.Warn(std::string(kJobLogMissing));
}

// The convert list types map to the configuration pages 0, 2, 4 and 6; the task list, type 3, uses
// page 6. firstRow is null when there are no batch rows.
void ListsWindow::LoadFromSource(size_t type) {
    const int dataType = static_cast<int>(type) * 2;
    const PageConfiguration& page = console_.configuration.pages[static_cast<size_t>(dataType)];
    const std::vector<BatchRow>& batch = console_.configuration.batch;
    FolderLoadContext context;
    context.commandLinePrefix = console_.state.commandLinePrefix;
    context.options = &console_.options;
    context.firstRow = batch.empty() ? nullptr : &batch.front();
    context.now = std::time(nullptr);
    context.itemCounts = console_.state.settings.folderItemCounts;
    context.leaveUnchecked = console_.state.settings.foldersLeftUnchecked;
    // After setting the wait cursor, events are processed so the cursor shows before the load
    // blocks.
    context.busy = [](bool on) {
        if (!on) {
            QApplication::restoreOverrideCursor();
            return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QApplication::processEvents();
    };
    LoadFoldersFromSource(velcore_, {dataType, FindSystemRow(dataType, page.code), page}, context, listsModel_,
                          prompter_);
    ListChanged(type);
}

// An empty path means the chooser was cancelled. Any page other than the exclude list loads the
// mail folder text.
void ListsWindow::LoadListFile(ListsPage page) {
    const std::string path = prompter_.ChooseFile(console_.state.workDirectory, kListFileFilter);
    if (path.empty()) return;
    if (page == ListsPage::kExcludeList) {
        if (LoadExcludeListFile(listsModel_, path)) ExcludeChanged();
    } else if (LoadFolderTextFile(listsModel_, path)) {
        ShowLines(*folderText_, console_.configuration.folderText);
    }
}

// Both grid kinds load through a wrapper around the configuration vector. An empty path means the
// chooser was cancelled.
void ListsWindow::LoadGridFile(ListsPage page) {
    const std::string path = prompter_.ChooseFile(console_.state.workDirectory, kListFileFilter);
    if (path.empty()) return;
    Configuration& configuration = console_.configuration;
    std::optional<DelimitedLoad> loaded;
    if (page == ListsPage::kBatchData) {
        BatchRowsGrid grid(configuration.batch);
        loaded = LoadDelimitedPath(path, grid, kBatchLoad, prompter_);
    } else {
        const bool map = page == ListsPage::kFolderMap;
        PairRowsGrid grid(map ? configuration.folderMap : configuration.translation);
        loaded = LoadDelimitedPath(path, grid, map ? kFolderMapLoad : kTranslationLoad, prompter_);
    }
    // A file refused at its first row changed nothing: the marks stay.
    if (!loaded || (loaded->rowsRead == 0 && loaded->layout != DelimitedLayout::kExpected)) return;
    SetModified();
    if (page == ListsPage::kBatchData) {
        // Rows loaded are jobs still to run: every mark starts cleared.
        gridModel_.ClearAllMarks();
        batchItems_->Sync();
    } else {
        (page == ListsPage::kFolderMap ? mapItems_ : translationItems_)->Sync();
    }
}

// Finds the system of the mail source page in the system table. Only a Notes source lets the
// dialog offer mail files.
void ListsWindow::LoadColumnFromDirectory() {
    // The progress window lets events through: a click during a search
    // waits for none.
    if (columnSearch_->running()) return;
    const int mailSource = SystemTable(0)[static_cast<size_t>(FindSystemRow(0, console_.configuration.pages[0].code))].system;
    if (!loadColumn_->Ask(mailSource == kNotesSystem)) return;
    BatchRowsGrid grid(console_.configuration.batch);
    // The search fills a batch column in place; the grid then resyncs and the configuration is
    // marked modified.
    columnSearch_->Run(loadColumn_->Settings(), grid, *searchProgress_);
    batchItems_->Sync();
    SetModified();
}

void ListsWindow::MatchEntitiesDialog() { entityMatch_->exec(); }

// The user list providers are built on first use and kept. Their registry lookup reads the "Path"
// value under the given machine key into a 4096-byte buffer and fails if the read fails.
bool ListsWindow::MatchEntitiesFor(const EntityMatchSides& sides) {
    const ConsoleState& state = console_.state;
    if (!userListProviders_) {
        userListProviders_ = std::make_unique<UserListProviders>(ConsoleUserListProviders(
            state.programDirectory, [this](const std::string& key, std::string& value) {
                char path[4096] = "";
                if (!velcore_.GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Path", path, sizeof path)) return false;
                value = path;
                return true;
            }));
    }
    VelcoreMasterLog log(velcore_);
    EntityMatchContext context{*userListProviders_, prompter_, state.tempDirectory,
                               [](bool on) {
                                   if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
                                   else QApplication::restoreOverrideCursor();
                               },
                               nullptr};
    // The debug logger captures the local log by reference, so it serves only during this call.
    if (state.settings.debug) context.debugLog = [&log](const std::string& line) { LogMasterLine(log, "%s", line.c_str()); };
    const bool imported = MatchEntities(sides, context, console_.configuration.batch, gridModel_);
    // The batch grid resyncs only when rows were imported.
    if (imported) batchItems_->Sync();
    return imported;
}

// Opens the help topic that belongs to the page now shown.
void ListsWindow::Help() {
    const int topic = ListsPageHelpTopic(currentPage());
    velcore_.HtmlHelp(HelpPagePath(console_.state.helpDirectory, topic).c_str(), topic);
}

// Copies the setting so ViewJobLog uses the log kind as it was when the window was last shown or
// activated.
void ListsWindow::SettleLogExtension() { htmlJobLogs_ = console_.state.settings.htmlJobLogs; }

void ListsWindow::SetModified() { console_.session->SetModified(); }

bool ListsWindow::eventFilter(QObject* watched, QEvent* event) {
    // Space on the Migrated column flips the mark; on a value column it is
    // typed into the cell.
    if (watched == batchGrid_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && gridModel_.currentColumn() == 0) {
        gridModel_.SpacePressed();
        batchItems_->MarksChanged();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ListsWindow::closeEvent(QCloseEvent* event) {
    // closed_ is optional; it runs before the base handler closes the window.
    if (closed_) closed_();
    QWidget::closeEvent(event);
}

void ListsWindow::changeEvent(QEvent* event) {
    // The log extension is settled each time the window becomes active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) SettleLogExtension();
    QWidget::changeEvent(event);
}

void ListsWindow::showEvent(QShowEvent* event) {
    // The log extension is also settled on every show, as on activation.
    SettleLogExtension();
    QWidget::showEvent(event);
}
