// A page of two logon panels wired to the real velcore and modules: systems
// are chosen through the pickers' drop-downs as a user does, and every panel
// state passes the layout check.
#include "layout_check.h"
#include "logon_panel_widget.h"
#include "picker_driver.h"
#include "scripted_prompter.h"
#include "sectioned_picker.h"
#include "system_tables.h"
#include "velcore_binding.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

using Kind = ScriptedPrompter::Kind;

// The trailing slash lets file names be appended directly.
const std::string kProgramDir = std::string(VELMORA_PROGRAM_DIR) + "/";

// The picker shows "Please select..." with no system chosen.
void ExpectNoSystem(const SectionedPicker& picker) {
    // "No system" means row 0 together with a current index of -1, so the placeholder shows
    // instead of an entry.
    EXPECT_EQ(picker.row(), 0);
    EXPECT_EQ(picker.currentIndex(), -1);
    EXPECT_EQ(picker.placeholderText(), "Please select...");
}

// A page of two logon panels, source (side 0) and target (side 1), side by side. Both are built
// from the real velcore's logon parameters and record help requests and change notes.
class PanelPage : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp needs a writable array, and it replaces the X's in place with a new directory's
        // name.
        char dirTemplate[] = "/tmp/velmora-forms-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        workDir_ = std::string(dirTemplate) + "/";
        binding_ = std::make_unique<VelcoreBinding>(kProgramDir + std::string(kVelcoreLibrary));
        ASSERT_TRUE(binding_->ok()) << binding_->message();
        const VelcoreApi& api = binding_->api();
        // The core must be initialized before any panel is built, because every system choice
        // calls GetLogonParameters through the builder.
        api.Initialize(workDir_.c_str(), workDir_.c_str(), "/VLGUI^", kProgramDir.c_str());
        // The builder's callback hands the panel's label and default buffers, and its check value,
        // to GetLogonParameters, which fills them for the chosen system and side. The last
        // argument maps a system to its module for the builder.
        builder_ = std::make_unique<LogonPanelBuilder>(
            [&api](int system, int dataType, int adrType, const char* tag, LogonPanel& b) {
                return api.GetLogonParameters(system, dataType, adrType, tag, b.UserIdLabel,
                                              b.PasswordLabel, b.DatabaseLabel, b.MiscLabel,
                                              b.CheckBoxLabel, b.UserIdDefault, b.PasswordDefault,
                                              b.DatabaseDefault, b.MiscDefault, b.BrowseFilter,
                                              &b.CheckValue, b.CommonOptions);
            },
            prompter_, [&api](int system) { return api.SystemModule(system); });

        page_.setObjectName("page");
        // Zero margins and spacing make the page exactly two panels wide, the size ExpectLayout
        // checks.
        auto* layout = new QHBoxLayout(&page_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        source_ = new LogonPanelWidget(0, &page_);
        target_ = new LogonPanelWidget(1, &page_);
        layout->addWidget(source_);
        layout->addWidget(target_);
        // Each panel is told about the other side, since some choices are refused depending on the
        // system chosen beside them. Help topics and change notes go to helpTopics_ and modified_.
        for (LogonPanelWidget* panel : {source_, target_}) {
            LogonPanelWidget::Context context;
            context.builder = builder_.get();
            context.otherSide = panel == source_ ? target_ : source_;
            context.openHelp = [this](int topic) { helpTopics_.push_back(topic); };
            context.setModified = [this] { ++modified_; };
            panel->SetContext(std::move(context));
        }
        page_.show();
        // The page must be exposed before isVisible checks on the panels' controls mean anything.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page_));
    }

    // Terminate runs only when the library loaded; the work directory is removed either way.
    void TearDown() override {
        if (binding_ && binding_->ok()) binding_->api().Terminate();
        std::system(("rm -rf '" + workDir_ + "'").c_str());
    }

    template <typename T>
    T* Find(const char* name) {
        // A missing name is recorded as a failure that names it, and null is still returned.
        T* found = page_.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void ExpectLayout(const std::string& shot) {
        ExpectSoundLayout(page_, shot, QSize(2 * LogonPanelWidget::kWidth, LogonPanelWidget::kHeight));
    }

    std::string workDir_;
    ScriptedPrompter prompter_;
    std::unique_ptr<VelcoreBinding> binding_;
    std::unique_ptr<LogonPanelBuilder> builder_;
    QWidget page_;
    LogonPanelWidget* source_ = nullptr;
    LogonPanelWidget* target_ = nullptr;
    std::vector<int> helpTopics_;
    // Counts every change a panel reports through setModified; cases compare it before and after
    // an action.
    int modified_ = 0;
};

TEST_F(PanelPage, ChoosingSystemsBuildsTheirPanels) {
    ExpectLayout("empty_page");
    ExpectNoSystem(source_->picker());
    EXPECT_FALSE(Find<QPushButton>("FolderBtn")->isVisible());

    // Choosing DUMMY for the source fills its captions, shows the browse and folder buttons, and
    // reports one change.
    Choose(source_->picker(), FindSystemRow(0, "DUMMY"));
    EXPECT_EQ(source_->picker().row(), FindSystemRow(0, "DUMMY"));
    EXPECT_EQ(source_->picker().currentText(), "Test System");
    EXPECT_EQ(Find<QLabel>("emailfromlab1")->text(), "Folder of .eml folders:");
    EXPECT_TRUE(Find<QPushButton>("emailfrombtn1")->isVisible());
    EXPECT_EQ(Find<QPushButton>("emailfrombtn1")->text(), "B&rowse");
    EXPECT_FALSE(Find<QLineEdit>("emailfromedit2")->isVisible());
    EXPECT_TRUE(Find<QPushButton>("FolderBtn")->isVisible());
    EXPECT_EQ(Find<QLabel>("foldercount")->text(), "(All folders selected by default)");
    // The common options read for side 0 are the ones the core returned for DUMMY.
    EXPECT_EQ(builder_->CommonOptions(0), "/DUMMYREFUSE;/DUMMYFULL");
    EXPECT_EQ(modified_, 1);

    Choose(target_->picker(), FindSystemRow(1, "HTML"));
    EXPECT_EQ(Find<QLabel>("emailtolab1")->text(), "HTML Directory:");
    EXPECT_EQ(Find<QPushButton>("emailtobtn1")->text(), "Bro&wse");
    // The browse button's tooltip carries the filter string as the core returned it for HTML.
    EXPECT_EQ(Find<QPushButton>("emailtobtn1")->toolTip(),
              "D,HTML files (*.htm)|*.htm|All Files (*.*)|*.*");
    EXPECT_TRUE(Find<QPushButton>("TestBtn")->isVisible());
    ExpectLayout("dummy_to_html");
    EXPECT_TRUE(prompter_.Done());
}

TEST_F(PanelPage, ClosingWithoutAChoiceKeepsWhatWasTyped) {
    Choose(source_->picker(), FindSystemRow(0, "DUMMY"));
    auto* database = Find<QComboBox>("emailfromedit1");
    database->setEditText("/home/jdoe/eml");
    const int modifiedBefore = modified_;
    // Row -1 stands for closing the drop-down without a choice; the row, the typed database and
    // the change count must all stay.
    Choose(source_->picker(), -1);
    EXPECT_EQ(source_->picker().row(), FindSystemRow(0, "DUMMY"));
    EXPECT_EQ(database->currentText(), "/home/jdoe/eml");
    EXPECT_EQ(modified_, modifiedBefore);
}

TEST_F(PanelPage, ReloadingAConfigurationKeepsItsFields) {
    source_->SetFields({"DUMMY", "/home/jdoe/eml", "", "", "", false});
    target_->SetFields({"HTML", "/srv/archive", "", "", "", false});
    const std::array<LogonPanelWidget*, 2> panels = {source_, target_};
    // A reload rebuilds both panels from their fields but keeps the values and notes no change.
    ReloadAllPanels(panels, PanelMode::kReload);
    EXPECT_EQ(source_->Fields(), (PageConfiguration{"DUMMY", "/home/jdoe/eml", "", "", "", false}));
    EXPECT_EQ(target_->Fields(), (PageConfiguration{"HTML", "/srv/archive", "", "", "", false}));
    EXPECT_TRUE(Find<QPushButton>("emailfrombtn1")->isVisible());
    EXPECT_EQ(modified_, 0) << "a reload changes nothing";
    ExpectLayout("reloaded_configuration");
}

TEST_F(PanelPage, RefusalsAndFailuresLeaveThePickerEmpty) {
    Choose(source_->picker(), FindSystemRow(0, "DUMMY"));
    prompter_.Expect(Kind::kWarn, ".msg files can be created only from Outlook. The earlier choice is kept.");
    // MSG is refused beside a DUMMY source; the picker had no target before, so it goes back to no
    // system.
    Choose(target_->picker(), FindSystemRow(1, "MSG"));
    ExpectNoSystem(target_->picker());
    EXPECT_FALSE(Find<QPushButton>("TestBtn")->isVisible());

    // No module of this repository serves Gmail: the message says so, and
    // the picker goes back to what it showed before (here nothing).
    prompter_.Expect(Kind::kWarn, "Unable to obtain logon parameters for this system: no module of this "
                                  "system serves Gmail Single User (GOOGLE). The earlier choice is kept.");
    Choose(target_->picker(), FindSystemRow(1, "GOOGLE"));
    EXPECT_EQ(target_->picker().row(), 0);
    EXPECT_FALSE(Find<QLabel>("emailtolab1")->isVisible());

    // The last row of the target table opens help topic 810 instead of choosing a system.
    Choose(target_->picker(), static_cast<int>(SystemTable(1).size()) - 1);
    EXPECT_EQ(helpTopics_, std::vector<int>{810});
    EXPECT_EQ(target_->picker().row(), 0);
    ExpectLayout("refused_target");
}

// A configured target stays as it was when a system no module serves, a
// system refused beside the source or the "Not sure?" row is picked over it:
// its row, its fields, its panel, and no change is noted; the reason is told
// or the help opens.
TEST_F(PanelPage, AnUnusableChoiceKeepsTheConfiguredOne) {
    Choose(source_->picker(), FindSystemRow(0, "DUMMY"));
    Choose(target_->picker(), FindSystemRow(1, "HTML"));
    Find<QComboBox>("emailtoedit1")->setEditText("/srv/archive");
    const int modifiedBefore = modified_;
    // One entry per unusable choice; an empty warning means no prompt is expected, only help.
    const struct {
        int row;
        const char* warning;  // empty: the help opens instead
    } cases[] = {
        {FindSystemRow(1, "GOOGLE"), "Unable to obtain logon parameters for this system: no module of this "
                                     "system serves Gmail Single User (GOOGLE). The earlier choice is kept."},
        {FindSystemRow(1, "MSG"), ".msg files can be created only from Outlook. The earlier choice is kept."},
        {static_cast<int>(SystemTable(1).size()) - 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        if (*c.warning) prompter_.Expect(Kind::kWarn, c.warning);
        Choose(target_->picker(), c.row);
        // Checked inside the loop, so each warning must be used by its own case.
        EXPECT_TRUE(prompter_.Done());
        EXPECT_EQ(target_->picker().row(), FindSystemRow(1, "HTML"));
        EXPECT_EQ(target_->Fields(), (PageConfiguration{"HTML", "/srv/archive", "", "", "", false}));
        EXPECT_EQ(Find<QLabel>("emailtolab1")->text(), "HTML Directory:");
        EXPECT_TRUE(Find<QPushButton>("TestBtn")->isVisible());
        EXPECT_EQ(modified_, modifiedBefore);
    }
    // Only the last case opens help, so exactly one topic is recorded.
    EXPECT_EQ(helpTopics_, std::vector<int>{810});
}

TEST_F(PanelPage, HeadingsCannotBeChosen) {
    SectionedPicker& picker = source_->picker();
    picker.showPopup();
    QAbstractItemView* view = picker.view();
    // The row just above GOOGLE is a heading; clicking it must neither choose nor close the list.
    const QModelIndex google = view->model()->index(FindSystemRow(0, "GOOGLE") - 1, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(google).center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->isVisible()) << "a heading leaves the list open";
    picker.hidePopup();
    QCoreApplication::processEvents();
    ExpectNoSystem(picker);
    EXPECT_FALSE(Find<QPushButton>("FolderBtn")->isVisible());
}

TEST_F(PanelPage, FolderCountFollowsTheConvertList) {
    Choose(source_->picker(), FindSystemRow(0, "DUMMY"));
    // Returns the number of ticked folders, 1 of the 2 here, and the label uses the singular.
    EXPECT_EQ(source_->ShowFolderCount({{"Inbox", true}, {"Sent", false}}), 1);
    EXPECT_EQ(Find<QLabel>("foldercount")->text(), "(1 folder selected)");
    ExpectLayout("one_folder_selected");
}

TEST_F(PanelPage, EveryRowOfAFullPanel) {
    // The screen test's captions show every row, the check box and the browse button.
    for (LogonPanelWidget* panel : {source_, target_}) {
        // Replaces SetUp's context with one that has generic captions and a folder count of 3, so
        // every row, the check box and the browse button show.
        LogonPanelWidget::Context context;
        context.builder = builder_.get();
        context.genericCaptions = true;
        context.tickedFolders = [] { return 3; };
        panel->SetContext(std::move(context));
    }
    Choose(source_->picker(), FindSystemRow(0, "DUMMY"));
    Choose(target_->picker(), FindSystemRow(1, "HTML"));
    for (const char* name : {"emailfromedit2", "emailfromedit3", "emailtoedit2", "emailtoedit3"})
        EXPECT_TRUE(Find<QLineEdit>(name)->isVisible()) << name;
    // The third edit masks its text as a password, while the second shows it.
    EXPECT_EQ(Find<QLineEdit>("emailfromedit3")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Find<QLineEdit>("emailfromedit2")->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(Find<QCheckBox>("emailfromcheck1")->isVisible());
    EXPECT_EQ(Find<QLabel>("foldercount")->text(), "(3 folders selected)");
    ExpectLayout("full_panels");

    // Reset empties the picker to row 0 and hides the panel's controls, the check box among them.
    source_->Reset();
    EXPECT_EQ(source_->picker().row(), 0);
    EXPECT_FALSE(Find<QCheckBox>("emailfromcheck1")->isVisible());
    ExpectLayout("source_reset");
}

}  // namespace
