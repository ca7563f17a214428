// The main window: one page per data type with its source and target logon
// panels and Enable box, the tool bar of page buttons that show which pages
// are ready, and the menus. It binds widgets to the configuration model and
// its session; what it does beyond binding lives in console/core.
#pragma once

#include "logon_panel.h"
#include "tool_bar_geometry.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <string>

class AboutBox;
class BatchReportWindow;
class BatchTestWindow;
class CommonOptionsWindow;
class CustomOptionsWindow;
class ExportWindow;
class ConsolePrompter;
class ListsWindow;
class MigrationRun;
class MonitorWindow;
class ScheduleWindow;
class LogonPanelWidget;
class OptionsSummaryWindow;
class QCheckBox;
class QStackedWidget;
class QToolButton;
struct Console;
struct VelcoreApi;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The designed client area; the tool bar's growth adds to its height.
    static constexpr int kClientWidth = 783;
    static constexpr int kClientHeight = 465;
    static constexpr int kDesignedToolBarHeight = 26;

    MainWindow(Console& console, const VelcoreApi& velcore, ConsolePrompter& prompter,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opens documents with the desktop's handler; failures are not reported.
    void SetDocumentOpener(std::function<void(const std::string& path)> open) { openDocument_ = std::move(open); }

    // After start-up or a read: the caption, the panels filled from the
    // configuration and rebuilt in the reload mode, the Enable boxes and the
    // page buttons.
    void ShowConfiguration();
    // Page 0 to 3 becomes active and remembered; its button is raised.
    void ShowPage(int page);
    int activePage() const { return activePage_; }
    const ToolBarGeometry& toolBar() const { return toolBar_; }

    LogonPanelWidget& panel(int dataType) { return *panels_.at(static_cast<size_t>(dataType)); }
    QCheckBox& enableBox(int page) { return *enable_.at(static_cast<size_t>(page)); }
    QToolButton& pageButton(int page) { return *pageButtons_.at(static_cast<size_t>(page)); }
    // The picture a page button shows, "MAIL_NORMAL" and so on.
    std::string pagePicture(int page) const;
    OptionsSummaryWindow& summary() { return *summary_; }
    AboutBox& about() { return *about_; }
    ExportWindow& exportWindow() { return *export_; }
    BatchTestWindow& batchTest() { return *batchTest_; }
    BatchReportWindow& batchReport() { return *batchReport_; }
    ListsWindow& lists() { return *lists_; }
    ScheduleWindow& schedule() { return *schedule_; }
    MonitorWindow& monitor() { return *monitor_; }

    // The File menu.
    void NewConfiguration();
    void OpenConfiguration();
    void SaveConfiguration();
    void SaveConfigurationAs();
    // "Validate Batch Setup...": the batch logon test when batch row 1 has
    // a $Var1.
    void ValidateBatchSetup();
    // The Start buttons: the single or the batch migration run through the
    // monitor.
    void StartMigration(bool batch);
    // "Schedule Migration...": a changed schedule modifies the configuration.
    void EditSchedule();
    // A target panel's "Test Logon" button.
    void TestLogon(int dataType);
    // The mail page's copy button.
    void CopyEmailPanels();
    // The View menu.
    void ShowMasterLog();
    void ChooseReport();
    void ChooseLog();
    void ShowEnabledOptions();
    // "&Custom Options..." and a page's "Advanced Options..." (page 0 to 3):
    // the window modally, then the console's switches applied again.
    void ShowCustomOptions();
    void ShowCommonOptions(int page);
    CustomOptionsWindow& customOptions();
    CommonOptionsWindow& commonOptions();
    // The Help menu.
    void ShowHelp(int topic);
    void EmailLogFiles();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildPage(int page);
    void BuildToolBar(QWidget* client);
    void BuildMenus();
    void WirePanel(int dataType);
    void SetPanelContext(int dataType);
    // The page's readiness after a change of its pickers or Enable box.
    void UpdatePage(int page);
    void SetPagePicture(int page, bool marked);
    // The panel's fields into the model.
    void StoreFields(int dataType);
    void SetModified();
    void UpdateCaption();
    void ChooseAndOpen(const std::string& filter);
    // After an options window: the switches the console acts on, and the
    // panels rebuilt when the password mask changed.
    void OptionsWindowClosed();
    // Starts the run prepared by the start flow and shows it in the monitor.
    void OpenMonitor(MigrationRun& run, bool single, bool migrateAll);
    // The lists window closed: the folder counts of the four pages.
    void ShowFolderCounts();

    Console& console_;
    const VelcoreApi& velcore_;
    ConsolePrompter& prompter_;
    std::unique_ptr<LogonPanelBuilder> builder_;
    std::function<void(const std::string&)> openDocument_;
    ToolBarGeometry toolBar_;
    int activePage_ = 0;
    std::array<bool, 4> marked_{};
    QStackedWidget* screen_ = nullptr;
    std::array<LogonPanelWidget*, 8> panels_{};
    std::array<QCheckBox*, 4> enable_{};
    std::array<QToolButton*, 4> pageButtons_{};
    OptionsSummaryWindow* summary_ = nullptr;
    AboutBox* about_ = nullptr;
    ExportWindow* export_ = nullptr;
    BatchReportWindow* batchReport_ = nullptr;
    BatchTestWindow* batchTest_ = nullptr;
    CustomOptionsWindow* custom_ = nullptr;
    CommonOptionsWindow* common_ = nullptr;
    ScheduleWindow* schedule_ = nullptr;
    MonitorWindow* monitor_ = nullptr;
    // Without owner: the lists window has a task-bar button of its own.
    std::unique_ptr<ListsWindow> lists_;
};
