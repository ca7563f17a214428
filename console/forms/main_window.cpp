/*
 * Builds the console's main window and binds its widgets to `console_.configuration` and
 * `console_.session`. A tool bar of four page buttons sits over a stacked widget of four pages.
 * Each page has a source and a target logon panel (data types 2*page and 2*page+1), an Enable box
 * and an Advanced Options button; two Start buttons sit below. Panel changes go through
 * `StoreFields` into `configuration.pages` and through `UpdatePage` into the page button's marked
 * picture. The File commands delegate to the session and then refresh the caption.
 * `StartMigration` builds a `MigrationRun`, hands it to the start flow, and the start flow calls
 * back into `OpenMonitor`.
 */
#include "main_window.h"

#include "about_box.h"
#include "batch_report_window.h"
#include "batch_test_window.h"
#include "common_options_window.h"
#include "console_prompter.h"
#include "console_switches.h"
#include "custom_options_window.h"
#include "dialog_controls.h"
#include "export_window.h"
#include "help_pages.h"
#include "lists_window.h"
#include "log_choosers.h"
#include "logon_panel_widget.h"
#include "logon_test.h"
#include "migration_report.h"
#include "monitor_window.h"
#include "ole_date.h"
#include "run_settings.h"
#include "run_start.h"
#include "schedule_window.h"
#include "options_summary_window.h"
#include "page_copy.h"
#include "page_pictures.h"
#include "page_readiness.h"
#include "sectioned_picker.h"
#include "job_filters.h"
#include "served_systems.h"
#include "startup.h"
#include "switch_strings.h"
#include "velcore_binding.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

#include <ctime>

namespace {

// The window's colour: red = green = blue = 217.
const QColor kWindowColour(217, 217, 217);

// These tables are indexed by page number in the order mail, address book, calendar, tasks.
// `BuildToolBar` and `BuildPage` index them directly, so all of them must keep that order.
constexpr std::array<const char*, 4> kPageNames = {"email", "abook", "calendar", "tasks"};
constexpr std::array<const char*, 4> kPageTitles = {"E-Mail Configuration", "Address Book Configuration",
                                                    "Calendar Configuration", "Task/To Do Configuration"};
constexpr std::array<const char*, 4> kPageButtonCaptions = {"E-Mail", "Address Book", "Calendar",
                                                            "Task/To Do"};
constexpr std::array<const char*, 4> kEnableNames = {"migrateE", "migrateA", "migrateC", "migrateT"};
constexpr std::array<const char*, 4> kEnableHints = {
    "Allow e-mail to migrate on the next run", "Allow the address book to migrate on the next run",
    "Allow the calendar to migrate on the next run", "Allow tasks to migrate on the next run"};
// "What system should I choose?" of the mail, address-book, calendar and task pages.
constexpr std::array<int, 4> kChooseSystemTopics = {812, 814, 816, 818};

// The page's own layout below the tool bar, in pixels.
constexpr int kHeaderHeight = 26;
constexpr int kGroupBoxTitle = 16;
// The box is 4 pixels wider than the panel because the panel is moved 2 pixels in from the box's
// left edge.
constexpr int kGroupBoxWidth = LogonPanelWidget::kWidth + 4;
// The extra height is the title strip, since the panel is placed at y = `kGroupBoxTitle` inside
// the box.
constexpr int kGroupBoxHeight = LogonPanelWidget::kHeight + kGroupBoxTitle;
constexpr int kGroupBoxGap = 15;
// Centres both boxes and the gap in the client width: the left box starts here and the right one
// at `kGroupBoxLeft + kGroupBoxWidth + kGroupBoxGap`, leaving equal margins. Integer division
// drops half a pixel when the remainder is odd.
constexpr int kGroupBoxLeft = (MainWindow::kClientWidth - 2 * kGroupBoxWidth - kGroupBoxGap) / 2;
// The stacked widget and the Start buttons' top are both derived from this height.
constexpr int kMainPageHeight = kHeaderHeight + kGroupBoxHeight;
constexpr int kStartButtonWidth = 200;
constexpr int kStartButtonHeight = 28;

}  // namespace

// The order of steps matters. `builder_` must exist before `WirePanel` stores `builder_.get()` in
// each panel context. The tool bar must be built before the pages, because their top comes from
// its real height. `lists_` is only dereferenced inside click and signal handlers, so it may be
// created after the panels are wired.
MainWindow::MainWindow(Console& console, const VelcoreApi& velcore, ConsolePrompter& prompter, QWidget* parent)
    : QMainWindow(parent), console_(console), velcore_(velcore), prompter_(prompter) {
    setObjectName("TForm3");
    setWindowTitle(Utf8Text(kConsoleCaption));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // This is the default opener; `SetDocumentOpener` may replace it at any time.
    openDocument_ = [](const std::string& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    };
    // The first callback fills the panel's labels, defaults, browse filter, check value and common
    // options through `velcore_.GetLogonParameters`. The second resolves a system's module,
    // returning nullptr when `SystemModule` is not set.
    builder_ = std::make_unique<LogonPanelBuilder>(
        [this](int system, int dataType, int adrType, const char* tag, LogonPanel& b) {
            return velcore_.GetLogonParameters(system, dataType, adrType, tag, b.UserIdLabel, b.PasswordLabel,
                                               b.DatabaseLabel, b.MiscLabel, b.CheckBoxLabel, b.UserIdDefault,
                                               b.PasswordDefault, b.DatabaseDefault, b.MiscDefault,
                                               b.BrowseFilter, &b.CheckValue, b.CommonOptions);
        },
        prompter_, [this](int system) { return velcore_.SystemModule ? velcore_.SystemModule(system) : nullptr; });

    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setAutoFillBackground(true);
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, kWindowColour);
    client->setPalette(palette);
    setCentralWidget(client);

    BuildToolBar(client);
    // Pages start one pixel below the tool bar's computed height, which can exceed the designed 26
    // pixels when the buttons need more room.
    const int pageTop = toolBar_.toolBarHeight + 1;
    screen_ = new QStackedWidget(client);
    screen_->setObjectName("screen");
    screen_->setGeometry(0, pageTop, kClientWidth, kMainPageHeight);
    // All four pages must be built before wiring, because `BuildPage` fills `panels_` and
    // `WirePanel` reads it through `panel()`.
    for (int page = 0; page < 4; ++page) screen_->addWidget(BuildPage(page));
    for (int dataType = 0; dataType < 8; ++dataType) WirePanel(dataType);

    // The Start buttons move down with the tool bar.
    const int buttonTop = kDesignedToolBarHeight + 1 + kMainPageHeight + toolBar_.growth + 4;
    // With no tool-bar growth, `buttonTop` is 26 + 1 + `kMainPageHeight` + 4. The single button is
    // aligned with the left group box, and the batch button's right edge with the right box.
    auto* single = new QPushButton("Start Single &Migration...", client);
    single->setObjectName("Button1");
    single->setGeometry(kGroupBoxLeft, buttonTop, kStartButtonWidth, kStartButtonHeight);
    connect(single, &QPushButton::clicked, this, [this] { StartMigration(false); });
    auto* batch = new QPushButton("Start &Batch Migration...", client);
    batch->setObjectName("Button2");
    batch->setGeometry(kClientWidth - kGroupBoxLeft - kStartButtonWidth, buttonTop, kStartButtonWidth,
                       kStartButtonHeight);
    connect(batch, &QPushButton::clicked, this, [this] { StartMigration(true); });
    // The client grows by the same `growth` amount that pushed the Start buttons down, so they
    // stay inside it.
    client->setFixedSize(kClientWidth, kClientHeight + toolBar_.growth);

    summary_ = new OptionsSummaryWindow(prompter_, console_.state.workDirectory, this);
    about_ = new AboutBox(this);
    export_ = new ExportWindow(console_.configuration, prompter_, this);
    // Calling through `this` rather than copying `openDocument_` means an opener set later with
    // `SetDocumentOpener` is the one used.
    batchReport_ = new BatchReportWindow(velcore_, prompter_, [this](const std::string& path) { openDocument_(path); },
                                         this);
    // The callback takes a fresh snapshot each time it is called: each panel's data type, picker
    // row and current fields, one entry per data type below `kPageCount`.
    batchTest_ = new BatchTestWindow(console_, velcore_, prompter_, *batchReport_, [this] {
        std::array<LogonTestPanel, kPageCount> panels;
        for (int dataType = 0; dataType < static_cast<int>(kPageCount); ++dataType)
            panels[static_cast<size_t>(dataType)] = {dataType, panel(dataType).picker().row(), panel(dataType).Fields()};
        return panels;
    }, this);
    schedule_ = new ScheduleWindow(prompter_, [this](int topic) { ShowHelp(topic); }, this);
    monitor_ = new MonitorWindow(prompter_, [this](int topic) { ShowHelp(topic); }, this);
    // Refreshing folder counts on close is how edits made in the lists window reach the source
    // panels.
    lists_ = std::make_unique<ListsWindow>(console_, velcore_, prompter_);
    lists_->SetClosedHandler([this] { ShowFolderCounts(); });
    BuildMenus();
    // `ShowPage(0)` needs `screen_` and `pageButtons_`. The fixed size taken afterwards includes
    // the menu bar just built.
    ShowPage(0);
    setFixedSize(sizeHint());
}

// Defined here rather than in the header so that the `unique_ptr` members are destroyed where
// their types are complete.
MainWindow::~MainWindow() = default;

void MainWindow::BuildToolBar(QWidget* client) {
    auto* bar = new QFrame(client);
    bar->setObjectName("CoolBar1");
    bar->setFrameShape(QFrame::StyledPanel);
    for (int page = 0; page < 4; ++page) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QString("SpeedButton%1").arg(page + 1));
        button->setText(kPageButtonCaptions[static_cast<size_t>(page)]);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kPagePictureSize, kPagePictureSize));
        connect(button, &QToolButton::clicked, this, [this, page] { ShowPage(page); });
        pageButtons_[static_cast<size_t>(page)] = button;
        // Setting the unmarked picture first means the button's size hint, measured after this
        // loop, accounts for icon and text.
        SetPagePicture(page, false);
    }
    // The geometry is derived from the client width, the designed height and the first button's
    // preferred height. Its `toolBarHeight` and `growth` drive every vertical position laid out
    // later in the constructor.
    toolBar_ = ToolBarGeometryOf(kClientWidth, kDesignedToolBarHeight, pageButtons_[0]->sizeHint().height());
    bar->setGeometry(0, 0, kClientWidth, toolBar_.toolBarHeight);
    for (int page = 0; page < 4; ++page)
        pageButtons_[static_cast<size_t>(page)]->setGeometry(toolBar_.buttonLefts[static_cast<size_t>(page)],
                                                             toolBar_.buttonTop, toolBar_.buttonWidth,
                                                             toolBar_.buttonHeight);
}

QWidget* MainWindow::BuildPage(int page) {
    const size_t p = static_cast<size_t>(page);
    // Created without a parent; `addWidget` in the constructor makes the stacked widget its
    // parent.
    auto* widget = new QWidget;
    widget->setObjectName(kPageNames[p]);
    widget->setFixedSize(kClientWidth, kMainPageHeight);

    auto* title = new QLabel(kPageTitles[p], widget);
    title->setObjectName(QString("title") + kPageNames[p]);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setGeometry(kGroupBoxLeft, 3, 240, 20);

    // Only the mail page gets the Copy button, because `CopyEmailPanels` copies the mail panels to
    // the other pages.
    if (page == 0) {
        auto* copy = new QToolButton(widget);
        copy->setObjectName("propbtn");
        copy->setText("Copy");
        copy->setToolTip("Copy configuration values to other conversion screens");
        copy->setGeometry(kGroupBoxLeft + 250, 2, 60, 22);
        connect(copy, &QToolButton::clicked, this, &MainWindow::CopyEmailPanels);
    }
    auto* enable = new QCheckBox("Enable Migration", widget);
    enable->setObjectName(kEnableNames[p]);
    enable->setToolTip(kEnableHints[p]);
    enable->setGeometry(kGroupBoxLeft + kGroupBoxWidth + kGroupBoxGap, 3, 160, 20);
    // `clicked` fires only on user action, not on `setChecked`. The code therefore writes
    // `configuration.enable` itself here, and programmatic checks elsewhere must write it
    // themselves too. `UpdatePage` may uncheck the box again when the page is not ready.
    connect(enable, &QCheckBox::clicked, this, [this, page, p](bool checked) {
        console_.configuration.enable[p] = checked;
        SetModified();
        UpdatePage(page);
    });
    enable_[p] = enable;
    auto* advanced = new QPushButton("Advanced Options...", widget);
    advanced->setObjectName(QString("advanced") + kPageNames[p]);
    advanced->setGeometry(kClientWidth - kGroupBoxLeft - 170, 1, 170, 24);
    connect(advanced, &QPushButton::clicked, this, [this, page] { ShowCommonOptions(page); });

    for (int side = 0; side < 2; ++side) {
        // Even data types are sources and odd ones are targets; for example, page 2 gives 4 and 5.
        // `WirePanel`, `SetPanelContext` and `CopyEmailPanels` rely on this parity.
        const int dataType = 2 * page + side;
        auto* box = new QGroupBox(side == 0 ? "Source" : "Target", widget);
        box->setObjectName(QString(PanelPrefix(dataType)) + "group");
        box->setGeometry(kGroupBoxLeft + side * (kGroupBoxWidth + kGroupBoxGap), kHeaderHeight, kGroupBoxWidth,
                         kGroupBoxHeight);
        auto* panel = new LogonPanelWidget(dataType, box);
        panel->move(2, kGroupBoxTitle);
        panels_[static_cast<size_t>(dataType)] = panel;
        auto* fromTo = new QLabel(side == 0 ? "From:" : "To:", panel);
        fromTo->setObjectName(QString(PanelPrefix(dataType)) + "fromto");
        fromTo->setGeometry(10, 4, 60, 18);
        auto* choose = new QLabel("<a href=\"#\">What system should I choose?</a>", panel);
        // The labels are named `Label14` through `Label21` across the eight data types.
        choose->setObjectName(QString("Label%1").arg(14 + dataType));
        choose->setToolTip("Click for help");
        choose->setGeometry(LogonPanelWidget::kWidth - 200, 4, 190, 18);
        choose->setAlignment(Qt::AlignRight);
        // The topic is chosen by page, so the source and target links of one page open the same
        // help topic.
        connect(choose, &QLabel::linkActivated, this, [this, p] { ShowHelp(kChooseSystemTopics[p]); });
    }
    return widget;
}

// The context must be set before connecting, because the context gives the panel its builder and
// its partner panels.
void MainWindow::WirePanel(int dataType) {
    LogonPanelWidget& p = panel(dataType);
    SetPanelContext(dataType);
    // Target panels test their logon; source panels open their page's
    // convert list.
    if (dataType % 2) connect(&p.actionButton(), &QPushButton::clicked, this, [this, dataType] { TestLogon(dataType); });
    else connect(&p.actionButton(), &QPushButton::clicked, this, [this, dataType] { lists_->ShowAt(dataType / 2); });
    // The panel was built before the list was emptied: its count follows.
    if (dataType == 0)
        connect(&p, &LogonPanelWidget::newChoice, this, [this] {
            // The lists window learns first that the mail source changed, so the count shown next
            // reflects the list in its new state.
            lists_->MailSourceChanged();
            ShowFolderCounts();
        });
    // Every change replaces the stored fields for this data type and re-evaluates its page's
    // readiness, for example data type 5 updates page 2.
    connect(&p, &LogonPanelWidget::changed, this, [this, dataType] {
        StoreFields(dataType);
        UpdatePage(dataType / 2);
    });
}

void MainWindow::SetPanelContext(int dataType) {
    LogonPanelWidget::Context context;
    context.builder = builder_.get();
    // XOR with 1 flips the side bit, so 4 pairs with 5 and 1 pairs with 0; each panel reaches the
    // other side of its own page.
    context.otherSide = &panel(dataType ^ 1);
    // Panels on pages 1 to 3 also get the mail panel of the same side: `dataType % 2` gives 0 for
    // sources and 1 for targets, so data type 5 gets panel 1.
    if (dataType >= 2) context.emailPanel = &panel(dataType % 2);
    context.openHelp = [this](int topic) { ShowHelp(topic); };
    context.setModified = [this] { SetModified(); };
    context.prompter = &prompter_;
    const size_t list = static_cast<size_t>(dataType / 2);
    // The list index is the page number, and the list is read when called, so later edits to the
    // convert lists are seen.
    context.tickedFolders = [this, list] { return TickedFolders(console_.configuration.convertLists[list]); };
    // Copied at the time of the call, which is why `ShowConfiguration` runs this again after
    // start-up.
    context.genericCaptions = console_.state.genericLogonCaptions;
    panel(dataType).SetContext(std::move(context));
}

void MainWindow::BuildMenus() {
    struct Item {
        const char* menu;
        const char* caption;
        const char* name;
        std::function<void()> run;
    };
    const Item items[] = {
        {"&File", "&New Configuration", "New1", [this] { NewConfiguration(); }},
        {"&File", "&Save Configuration", "SaveAs1", [this] { SaveConfiguration(); }},
        {"&File", "Save Configuration &As...", "SaveAs2", [this] { SaveConfigurationAs(); }},
        {"&File", "&Open Configuration...", "Open1", [this] { OpenConfiguration(); }},
        {"&File", "E&xit", "Exit1", [this] { close(); }},
        {"&Migration Options", "&Email Convert List...", "EmailConvertList1", [this] { lists_->ShowAt(0); }},
        {"&Migration Options", "C&ontact Convert List", "ContactConvertList1", [this] { lists_->ShowAt(1); }},
        {"&Migration Options", "C&alendar Convert List", "CalendarConvertList1", [this] { lists_->ShowAt(2); }},
        {"&Migration Options", "Ta&sk Convert List", "TaskConvertList1", [this] { lists_->ShowAt(3); }},
        {"&Migration Options", "Folder E&xclude List...", "FolderExcludeList1", [this] { lists_->ShowAt(4); }},
        {"&Migration Options", "Folder &Mapping...", "FolderMapping1", [this] { lists_->ShowAt(5); }},
        {"&Migration Options", "Address &Translation...", "AddressTranslation1", [this] { lists_->ShowAt(6); }},
        {"&Migration Options", "&Custom Options...", "CustomOptions1", [this] { ShowCustomOptions(); }},
        {"&Batch Migration", "&Batch Migration Setup...", "BatchMigrationSetup1", [this] { lists_->ShowAt(7); }},
        {"&Batch Migration", "&Schedule Migration...", "ScheduleMigration1", [this] { EditSchedule(); }},
        {"&Batch Migration", "&Validate Batch Setup...", "ValidateBatchSetup1", [this] { ValidateBatchSetup(); }},
        {"&Batch Migration", "&Export Batch Data...", "ExportBatchData1",
         [this] { export_->ShowExport(console_.state.workDirectory); }},
        {"&View", "&Last Monitor Results...", "LastMonitorResults1", [this] { monitor_->ShowLastResults(); }},
        {"&View", "Enabled Migration Options...", "EnabledOptionsSummary1", [this] { ShowEnabledOptions(); }},
        {"&View", "&Migration Reports...", "MigrationReports1", [this] { ChooseReport(); }},
        {"&View", "&Log Files...", "LogFiles1", [this] { ChooseLog(); }},
        {"&View", "&Master Log", "MasterLog1", [this] { ShowMasterLog(); }},
        {"Hel&p", "&Contents...", "Contents1", [this] { ShowHelp(kHelpContentsTopic); }},
        {"Hel&p", "&Email Log Files...", "EmailLogFiles1", [this] { EmailLogFiles(); }},
        {"Hel&p", "Abou&t...", "About1", [this] { about_->exec(); }},
        {"Hel&p", "&Privacy Policy", "PrivacyPolicy1",
         [this] { openDocument_(console_.state.helpDirectory + kPrivacyPage); }},
    };
    QMenu* menu = nullptr;
    for (const Item& item : items) {
        // A new menu starts whenever the title differs from the previous item's. Items of one menu
        // must stay consecutive in the table, or a second menu with the same title would be added.
        if (!menu || menu->title() != item.menu) menu = menuBar()->addMenu(item.menu);
        QAction* action = menu->addAction(item.caption);
        action->setObjectName(item.name);
        // Each connection keeps its own copy of `item.run`, so the local table may go out of
        // scope; the functions capture only `this`.
        connect(action, &QAction::triggered, this, item.run);
    }
}

std::string MainWindow::pagePicture(int page) const {
    // Reads back the name stored by `SetPagePicture`. `at()` throws for a page outside 0 to 3.
    return pageButtons_.at(static_cast<size_t>(page))->property("picture").toString().toStdString();
}

void MainWindow::SetPagePicture(int page, bool marked) {
    const std::string name = PageButtonPicture(page, marked);
    QToolButton* button = pageButtons_.at(static_cast<size_t>(page));
    button->setIcon(QIcon(PagePicture(name)));
    // The name is kept as a dynamic property because the icon alone cannot tell which picture was
    // chosen.
    button->setProperty("picture", QString::fromStdString(name));
}

void MainWindow::ShowPage(int page) {
    activePage_ = page;
    screen_->setCurrentIndex(page);
    // The active page's button stands raised, the others flat.
    for (int n = 0; n < 4; ++n) pageButtons_[static_cast<size_t>(n)]->setAutoRaise(n != page);
}

void MainWindow::showEvent(QShowEvent* event) {
    // Re-applying the remembered page keeps the stacked widget and the raised button in agreement
    // each time the window is shown.
    ShowPage(activePage_);
    QMainWindow::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // `ExitConsole` decides whether the console may close; ignoring the event keeps the window
    // open.
    if (ExitConsole(console_, velcore_, activePage_)) event->accept();
    else event->ignore();
}

void MainWindow::UpdatePage(int page) {
    const size_t p = static_cast<size_t>(page);
    // `UpdateReadiness` compares the stored mark with the page's source and target picker rows and
    // its Enable box, and returns only a change.
    switch (UpdateReadiness(marked_[p], panel(2 * page).picker().row(), panel(2 * page + 1).picker().row(),
                            enable_[p]->isChecked())) {
    case ReadinessChange::kMark:
        marked_[p] = true;
        SetPagePicture(page, true);
        break;
    case ReadinessChange::kUnmark:
        marked_[p] = false;
        SetPagePicture(page, false);
        // `setChecked` does not emit `clicked`, so the configuration's enable flag must be cleared
        // explicitly on the next line.
        enable_[p]->setChecked(false);
        console_.configuration.enable[p] = false;
        break;
    case ReadinessChange::kNone:
        break;
    }
}

void MainWindow::StoreFields(int dataType) {
    // Replaces the whole page configuration for this data type with the panel's current fields.
    console_.configuration.pages[static_cast<size_t>(dataType)] = panel(dataType).Fields();
}

void MainWindow::EditSchedule() {
    // The current time is passed as an OLE date. The session is marked modified only when `Edit`
    // reports a change.
    if (schedule_->Edit(console_.configuration.schedule, OleDateFromUnix(std::time(nullptr)))) SetModified();
}

void MainWindow::StartMigration(bool batch) {
    // Both checks return an empty string on success; the first non-empty message is warned and
    // nothing is started.
    if (const std::string unserved = UnservedSystemsProblem(
            console_.configuration, [this](int system) { return velcore_.SystemModule ? velcore_.SystemModule(system) : nullptr; });
        !unserved.empty()) {
        prompter_.Warn(unserved);
        return;
    }
    if (const std::string refused = CheckJobFilters(console_.options, console_.state.extraArguments);
        !refused.empty()) {
        prompter_.Warn(refused + " No job was started.");
        return;
    }
    VelcoreMasterLog log(velcore_);
    // The run empties the job directories however the start ends.
    MigrationRun run(MigrationRunSettingsOf(console_), console_.configuration, *console_.session, log);
    const OpenMonitorFn open = [this](MigrationRun& r, bool single, bool migrateAll) {
        OpenMonitor(r, single, migrateAll);
    };
    if (batch)
        StartBatchMigration(console_.options, prompter_, run, console_.configuration, open);
    else
        StartSingleMigration(console_.options, prompter_, run, console_.configuration, open);
    // Runs after the start flow, so the concurrency that `OpenMonitor` copied into the run's
    // settings is kept in the console state.
    KeepRunSettings(console_.state, run.Settings().run);
    // Batch rows the run marked migrated have modified the configuration.
    UpdateCaption();
}

void MainWindow::OpenMonitor(MigrationRun& run, bool single, bool migrateAll) {
    // A non-empty refusal means the monitor is not opened and no callbacks are installed.
    if (const std::string refused = run.OpenMonitor(single, migrateAll); !refused.empty()) {
        prompter_.Warn(refused);
        return;
    }
    // The tick marks batch rows migrated (and clears the marks of rows it
    // starts again): the lists window shows them at once.
    const auto tick = [this, &run] {
        run.Tick();
        lists_->BatchMarksChanged();
    };
    // The monitor gets the runner, the window descriptor, the tick, a record handler that always
    // passes 0, and a finisher that receives the end view.
    monitor_->Run({run.Runner(), run.MonitorWindow().Descriptor(), tick,
                   [&run] { run.HandleRecords(0); }, [&run](RunEndView& view) { run.Finish(view); }});
    // The spin buttons' concurrency stays for the next run.
    run.Settings().run.concurrency = run.Runner().Concurrency();
}

void MainWindow::SetModified() { console_.session->SetModified(); }

void MainWindow::UpdateCaption() { setWindowTitle(QString::fromStdString(console_.session->Caption())); }

// The order matters. Contexts and fields are set for all eight panels before any rebuild, since
// each panel's context points at its other side and at the mail panel.
void MainWindow::ShowConfiguration() {
    const Configuration& configuration = console_.configuration;
    // Start-up may have asked for generic captions (/SCREENTEST).
    for (int dataType = 0; dataType < 8; ++dataType) {
        SetPanelContext(dataType);
        panel(dataType).SetFields(configuration.pages[static_cast<size_t>(dataType)]);
    }
    // The rebuild runs once, after every panel has its fields, so panels that consult their
    // partners see final values.
    ReloadAllPanels(panels_, PanelMode::kReload);
    lists_->ConfigurationRead();
    for (int page = 0; page < 4; ++page) {
        // `setChecked` does not fire `clicked`, so the read enable flag is not written back.
        // `UpdatePage` can still uncheck a page whose pickers are not ready.
        enable_[static_cast<size_t>(page)]->setChecked(configuration.enable[static_cast<size_t>(page)]);
        UpdatePage(page);
    }
    UpdateCaption();
}

void MainWindow::NewConfiguration() {
    // When the session refuses or the user cancels, the window is left unchanged.
    if (!console_.session->NewConfiguration()) return;
    // The panels' reset hides their Folders and Test Logon buttons and the
    // folder counts.
    for (LogonPanelWidget* p : panels_) p->Reset();
    lists_->ConfigurationRead();
    for (int page = 0; page < 4; ++page) {
        // The boxes are unchecked without writing `configuration.enable`; `UpdatePage` then
        // recomputes each page's mark.
        enable_[static_cast<size_t>(page)]->setChecked(false);
        UpdatePage(page);
    }
    UpdateCaption();
}

void MainWindow::OpenConfiguration() {
    // The caption is refreshed even when opening failed or was cancelled.
    if (console_.session->OpenConfiguration()) ShowConfiguration();
    UpdateCaption();
}

void MainWindow::SaveConfiguration() {
    console_.session->SaveConfiguration();
    UpdateCaption();
}

void MainWindow::SaveConfigurationAs() {
    console_.session->SaveConfigurationAs();
    UpdateCaption();
}

void MainWindow::CopyEmailPanels() {
    if (!prompter_.Confirm(std::string(kCopyPanelsQuestion))) return;
    // The mail panels' fields are captured before the loop, so resetting the other panels cannot
    // affect what is copied.
    const std::array<PageConfiguration, 2> mail = {panel(0).Fields(), panel(1).Fields()};
    for (const int dataType : kCopiedPanels) {
        // The side (0 source, 1 target) chooses which mail panel supplies the fields;
        // `panel(side)` is that mail panel.
        const int side = dataType % 2;
        LogonPanelWidget& target = panel(dataType);
        target.Reset();
        PageConfiguration fields = mail[static_cast<size_t>(side)];
        // The code starts as unselected, and `FindMatchingSystem` may write the code of a system
        // on the target data type matching the mail panel's picker row.
        std::string code{kUnselectedCode};
        FindMatchingSystem(panel(side).picker().row(), side, dataType, &code);
        fields.code = code;
        fields.checkValue = false;  // the page check boxes are not copied
        target.SetFields(fields);
        // The rebuild precedes `StoreFields` so that `configuration.pages` receives the panel's
        // fields after the rebuild.
        target.Build(PanelMode::kReload, false);
        StoreFields(dataType);
    }
    // Pages 1 to 3 are disabled after the copy; their configuration flags are cleared explicitly
    // because `setChecked` does not emit `clicked`.
    for (int page = 1; page < 4; ++page) {
        enable_[static_cast<size_t>(page)]->setChecked(false);
        console_.configuration.enable[static_cast<size_t>(page)] = false;
        UpdatePage(page);
    }
    SetModified();
    prompter_.Inform(std::string(kCopyPanelsDone));
}

void MainWindow::ValidateBatchSetup() {
    const std::vector<BatchRow>& batch = console_.configuration.batch;
    // The empty check comes first so that `front()` is never called on an empty batch. Only the
    // first row's first variable is checked.
    if (batch.empty() || batch.front().vars[0].empty()) {
        prompter_.Warn(std::string(kNoBatchData));
        return;
    }
    batchTest_->exec();
}

void MainWindow::TestLogon(int dataType) {
    LogonPanelWidget& target = panel(dataType);
    // Picker row 0 is treated as "no system chosen", and no test is attempted.
    if (target.picker().row() == 0) {
        prompter_.Warn(LogonTestMessage(LogonTestResult::kNoSystem));
        return;
    }
    const SwitchString switches = BuildLogonTestString(console_.state.commandLinePrefix, console_.options);
    if (!switches.ok()) {
        prompter_.Warn(switches.refused);
        return;
    }
    const std::vector<BatchRow>& batch = console_.configuration.batch;
    bool waiting = false;
    // The first batch row is passed when one exists, and nullptr otherwise. The callback sets the
    // wait cursor and processes events so the cursor appears before the test blocks.
    const LogonTestResult result =
        RunLogonTest(velcore_, {dataType, target.picker().row(), target.Fields()}, switches,
                     batch.empty() ? nullptr : &batch.front(), std::time(nullptr), [&waiting] {
                         QApplication::setOverrideCursor(Qt::WaitCursor);
                         waiting = true;
                         QApplication::processEvents();
                     });
    // `waiting` records whether the callback ran, so the override cursor is restored only when one
    // was set; override cursors stack.
    if (waiting) QApplication::restoreOverrideCursor();
    // A pass is reported as information, a `kNotLoaded` result produces no message, and every
    // other result is warned.
    if (result == LogonTestResult::kPassed) prompter_.Inform(LogonTestMessage(result));
    else if (result != LogonTestResult::kNotLoaded) prompter_.Warn(LogonTestMessage(result));
}

void MainWindow::ShowMasterLog() {
    // Only the result of `DisplayLog` is checked; a false return produces the missing-log warning.
    if (!velcore_.DisplayLog("")) prompter_.Warn(std::string(kMasterLogMissing));
}

void MainWindow::ChooseAndOpen(const std::string& filter) {
    const ConsoleState& state = console_.state;
    // The chooser starts in a directory derived from the log directory, the work directory and the
    // configuration's name.
    const std::string directory =
        ReportDirectory(state.settings.logDirectory, state.workDirectory, console_.session->name());
    const std::string chosen = prompter_.ChooseFile(directory, filter);
    // An empty result means nothing was chosen, and nothing is opened.
    if (!chosen.empty()) openDocument_(chosen);
}

void MainWindow::ChooseReport() { ChooseAndOpen(std::string(kReportChooserFilter)); }

void MainWindow::ChooseLog() {
    // The filter depends on whether job logs are written as HTML.
    ChooseAndOpen(std::string(LogChooserFilter(console_.state.settings.htmlJobLogs)));
}

void MainWindow::ShowEnabledOptions() {
    // The work directory is passed on each show because it can change between shows.
    summary_->SetWorkDirectory(console_.state.workDirectory);
    summary_->ShowSummary(console_.options);
}

CustomOptionsWindow& MainWindow::customOptions() {
    // Created on first use: its tree is built from the catalogue, which is
    // loaded after the main window exists.
    if (!custom_)
        custom_ = new CustomOptionsWindow(console_.options, prompter_,
                                          {[this] { SetModified(); }, [this](int topic) { ShowHelp(topic); }}, this);
    return *custom_;
}

CommonOptionsWindow& MainWindow::commonOptions() {
    // The third callback selects a row in the custom options window (creating it if needed) and
    // opens it modally. That window can therefore open on top of this one.
    if (!common_)
        common_ = new CommonOptionsWindow(console_.options, prompter_,
                                          {[this] { SetModified(); }, [this](int topic) { ShowHelp(topic); },
                                           [this](size_t row) {
                                               customOptions().SelectRow(row);
                                               ShowCustomOptions();
                                           }},
                                          this);
    return *common_;
}

void MainWindow::ShowCustomOptions() {
    customOptions().exec();
    OptionsWindowClosed();
}

void MainWindow::ShowCommonOptions(int page) {
    // The common options are filled from the console options plus the builder's common options of
    // the page's source (2*page) and target (2*page+1) panels.
    commonOptions().ShowModel(FillCommonOptions(console_.options, page, builder_->CommonOptions(2 * page),
                                                builder_->CommonOptions(2 * page + 1)));
    OptionsWindowClosed();
}

void MainWindow::OptionsWindowClosed() {
    // All eight panels are rebuilt only when `ReapplyConsoleSwitches` reports a change.
    if (ReapplyConsoleSwitches(console_.options, console_.state.settings)) ReloadAllPanels(panels_, PanelMode::kReload);
}

void MainWindow::ShowFolderCounts() {
    // Only source panels show counts: data types 0, 2, 4 and 6 show `convertLists[0]` to
    // `convertLists[3]`.
    for (size_t page = 0; page < 4; ++page) panel(2 * static_cast<int>(page)).ShowFolderCount(console_.configuration.convertLists[page]);
}

void MainWindow::ShowHelp(int topic) {
    // The help page's path is built from the help directory and the topic, and the topic itself is
    // also passed.
    velcore_.HtmlHelp(HelpPagePath(console_.state.helpDirectory, topic).c_str(), topic);
}

void MainWindow::EmailLogFiles() {
    // The wait cursor covers the call to `EmailLogFiles` for the current configuration's path and
    // is restored after it returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    velcore_.EmailLogFiles(console_.session->path().c_str());
    QApplication::restoreOverrideCursor();
}
