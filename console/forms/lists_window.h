// The lists window: the four folder convert lists, the folder exclude list,
// the folder map, the address translation table and the batch data grid on
// eight pages behind button-like tabs. It is shown without owner and
// without blocking the main window. The grids are views over the
// configuration's vectors; what the actions do lives in console/core.
#pragma once

#include "batch_grid.h"
#include "folder_lists.h"
#include "user_list_providers.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class BatchGridItems;
class ColumnFromDirectory;
class EntityMatchWindow;
class LoadColumnWindow;
class NotesDatabaseCheck;
class SearchProgressWindow;
class ConsolePrompter;
class FolderListItems;
class PairGridItems;
class QAction;
class QLabel;
class QListView;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
struct Console;
struct EntityMatchSides;
struct VelcoreApi;

class ListsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 470;
    static constexpr int kPageCount = 8;

    ListsWindow(Console& console, const VelcoreApi& velcore, ConsolePrompter& prompter);
    ~ListsWindow() override;

    // Called each time the window closes: the main window's folder counts.
    void SetClosedHandler(std::function<void()> closed) { closed_ = std::move(closed); }

    // Shows the window, raised, at the page (0 to 7).
    void ShowAt(int page);
    int currentPage() const;
    // A configuration was read or created: every page from the model again.
    void ConfigurationRead();
    // Another mail source system was chosen: the folders listed belong to
    // the earlier system, and a job given them would convert only folders
    // that happen to carry the same names.
    void MailSourceChanged();
    // A run marked or cleared batch rows' "Migrated": the grid shows it.
    void BatchMarksChanged();

    QPushButton& pageButton(int page) { return *tabButtons_.at(static_cast<size_t>(page)); }
    QListView& folderList(size_t type) { return *lists_.at(type); }
    QPlainTextEdit& folderText() { return *folderText_; }
    QPlainTextEdit& excludeText() { return *excludeText_; }
    QTableView& folderMap() { return *folderMap_; }
    QTableView& translation() { return *translation_; }
    QTableView& batchGrid() { return *batchGrid_; }
    QMenu& listMenu(size_t type) { return *listMenus_.at(type); }
    QMenu& batchMenu() { return *batchMenu_; }
    QLabel& currentLine(ListsPage grid);

    void Help();
    // "&View Log File" of the batch menu: the current row's job log.
    void ViewJobLog();

    // "&Load from Source" of a convert-list page: the folders of the source
    // chosen on the main window.
    void LoadFromSource(size_t type);
    // "&Load From File..." of the text pages (exclude list, free-text folder
    // list) and of the grids (folder map, translation table, batch data).
    void LoadListFile(ListsPage page);
    void LoadGridFile(ListsPage page);
    // "Load From &Dir..." of the batch page.
    void LoadColumnFromDirectory();
    LoadColumnWindow& loadColumnWindow() { return *loadColumn_; }
    SearchProgressWindow& searchProgress() { return *searchProgress_; }
    // "Entity &Match..." of the batch page: the "Entity Matching" dialog,
    // modal; its import lands in the batch grid.
    void MatchEntitiesDialog();
    EntityMatchWindow& entityMatchWindow() { return *entityMatch_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildListPage(size_t type);
    QWidget* BuildExcludePage();
    QWidget* BuildPairPage(ListsPage page);
    QWidget* BuildBatchPage();
    void BuildListMenu(size_t type);
    void BuildBatchMenu();
    QPushButton* PageButton(const char* caption, const char* name, int slot, QWidget* page);
    QLabel* CurrentLineLabels(const QString& name, QWidget* page);
    QTableView* Grid(const char* name, QWidget* page);

    void ShowPage(int page);
    std::optional<size_t> SelectedItem(size_t type) const;
    void ListChanged(size_t type);
    void ExcludeChanged();
    void ApplyManualEdit();
    void ClearData(ListsPage page);
    void PairCellSelected(ListsPage page, const QModelIndex& current);
    void BatchCellSelected(const QModelIndex& current);
    void BatchMenuAt(const QPoint& position);
    void SettleLogExtension();
    void SetModified();
    bool MatchEntitiesFor(const EntityMatchSides& sides);

    Console& console_;
    const VelcoreApi& velcore_;
    ConsolePrompter& prompter_;
    FolderListsModel listsModel_;
    BatchGridModel gridModel_;
    std::function<void()> closed_;
    // The job logs' kind, settled each time the window is activated.
    bool htmlJobLogs_ = true;

    std::array<QPushButton*, kPageCount> tabButtons_{};
    QStackedWidget* data_ = nullptr;
    std::array<QListView*, kDataTypeCount> lists_{};
    std::array<FolderListItems*, kDataTypeCount> listItems_{};
    std::array<QMenu*, kDataTypeCount> listMenus_{};
    QPlainTextEdit* folderText_ = nullptr;
    QPlainTextEdit* excludeText_ = nullptr;
    QPushButton* loadFromSource_ = nullptr;
    QPushButton* loadFromFile_ = nullptr;
    QAction* manualEdit_ = nullptr;
    std::array<QAction*, 4> manualEditOff_{};  // enabled only while manual edit is off
    QTableView* folderMap_ = nullptr;
    QTableView* translation_ = nullptr;
    QTableView* batchGrid_ = nullptr;
    PairGridItems* mapItems_ = nullptr;
    PairGridItems* translationItems_ = nullptr;
    BatchGridItems* batchItems_ = nullptr;
    QLabel* mapLine_ = nullptr;
    QLabel* translationLine_ = nullptr;
    QLabel* batchLine_ = nullptr;
    QMenu* batchMenu_ = nullptr;
    QAction* viewLog_ = nullptr;
    std::unique_ptr<NotesDatabaseCheck> notesCheck_;
    std::unique_ptr<ColumnFromDirectory> columnSearch_;
    LoadColumnWindow* loadColumn_ = nullptr;
    SearchProgressWindow* searchProgress_ = nullptr;
    EntityMatchWindow* entityMatch_ = nullptr;
    // Built at the first match: the user-list modules of the program directory.
    std::unique_ptr<UserListProviders> userListProviders_;
};
