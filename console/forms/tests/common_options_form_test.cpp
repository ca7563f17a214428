// The Common Options window driven as a user does: filled for a page, its
// rows ticked and typed into, saved, cancelled; help and "All Options..."
// of the active tab; every tab passes the layout check with the real
// catalogue.
#include "common_options_fixture.h"
#include "common_options_window.h"
#include "layout_check.h"
#include "scripted_prompter.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>


namespace {

using Kind = ScriptedPrompter::Kind;

class CommonOptionsForm : public testing::Test {
protected:
    void SetUp() override { window_ = Make(table_); }

    std::unique_ptr<CommonOptionsWindow> Make(OptionTable& table) {
        return std::make_unique<CommonOptionsWindow>(
            table, prompter_,
            CommonOptionsWindow::Context{[this] { ++modified_; }, [this](int topic) { topics_.push_back(topic); },
                                         [this](size_t row) { allOptions_.push_back(row); }});
    }
    static void Show(CommonOptionsWindow& window, const OptionTable& table, int page, std::string_view source,
                     std::string_view target) {
        window.Fill(FillCommonOptions(table, page, source, target));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void Show(int page, std::string_view source, std::string_view target) {
        Show(*window_, table_, page, source, target);
    }
    size_t Index(std::string_view switchText) const { return RowIndex(table_, switchText); }
    const OptionRow& Row(std::string_view switchText) const { return table_.rows()[Index(switchText)]; }
    CommonOptionsWindow::Row& R(CommonTab tab, int n) { return window_->row(tab, n); }
    void Tick(CommonTab tab, int n) {
        window_->tabs().setCurrentIndex(tab);
        QTest::mouseClick(R(tab, n).box, Qt::LeftButton);
    }
    void Save() { QTest::mouseClick(&window_->saveButton(), Qt::LeftButton); }

    OptionTable table_ = CommonOptionsTable();
    ScriptedPrompter prompter_;
    std::unique_ptr<CommonOptionsWindow> window_;
    int modified_ = 0;
    std::vector<int> topics_;
    std::vector<size_t> allOptions_;
};

// A module without common options: the message on the source and target
// tabs, the fixed tabs still listed.
TEST_F(CommonOptionsForm, FillsEachTabFromTheModel) {
    ASSERT_EQ(table_.SetOption(Index("/MSGDATE"), true, "2020/01/01"), "");
    Show(0, "", "");
    EXPECT_EQ(window_->title().text(), "Commonly Used Advanced Options For E-Mail Migration");
    EXPECT_EQ(window_->title().x(), 75);
    EXPECT_EQ(window_->tabs().tabText(kLoggingTab), "Logging/Reporting");
    for (const CommonTab tab : {kSourceTab, kTargetTab}) {
        EXPECT_EQ(window_->message(tab).text(), "There are no common options defined for this system.");
        EXPECT_TRUE(R(tab, 0).box->isHidden());
    }
    EXPECT_EQ(window_->message(kFiltersTab).text(), "(Hold cursor over option for description)");
    window_->tabs().setCurrentIndex(kFiltersTab);
    EXPECT_TRUE(R(kFiltersTab, 0).box->isChecked());
    EXPECT_EQ(R(kFiltersTab, 0).name->text(), "Message dates");
    EXPECT_EQ(R(kFiltersTab, 0).edit->text(), "2020/01/01");
    EXPECT_FALSE(R(kFiltersTab, 1).box->isChecked());
    EXPECT_TRUE(R(kFiltersTab, 3).box->isHidden());
    // A folder value on a fixed tab has no browse button.
    EXPECT_TRUE(R(kFiltersTab, 2).edit->isVisible());
    EXPECT_FALSE(R(kFiltersTab, 2).browse->isVisible());
    // A number takes digits only.
    QTest::keyClicks(R(kFiltersTab, 1).edit, "5k0");
    EXPECT_EQ(R(kFiltersTab, 1).edit->text(), "50");
    // The hint is the switch and the description broken at its backslashes.
    window_->tabs().setCurrentIndex(kLoggingTab);
    EXPECT_EQ(R(kLoggingTab, 0).name->toolTip(), "(/DEBUG): Debug lines\nin the job logs");
    EXPECT_FALSE(R(kLoggingTab, 0).edit->isVisible()) << "/DEBUG takes no value";

    // Help and "All Options..." follow the active tab.
    QTest::mouseClick(&window_->helpButton(), Qt::LeftButton);
    QTest::mouseClick(&window_->allOptionsButton(), Qt::LeftButton);
    window_->tabs().setCurrentIndex(kSourceTab);
    QTest::mouseClick(&window_->helpButton(), Qt::LeftButton);
    QTest::mouseClick(&window_->allOptionsButton(), Qt::LeftButton);
    EXPECT_EQ(topics_, (std::vector<int>{5010, 5010}));
    EXPECT_EQ(allOptions_, (std::vector<size_t>{Index("/CURLDEBUG"), 0}));
    EXPECT_TRUE(window_->isVisible()) << "the window stays open after All Options...";
    EXPECT_TRUE(prompter_.Done());
}

TEST_F(CommonOptionsForm, SourceAndTargetRowsBrowseAndFollowTheirTopics) {
    Show(3, "/DETACH;/PROXY", "/S2");
    EXPECT_EQ(window_->title().x(), 80);
    EXPECT_TRUE(R(kSourceTab, 0).browse->isVisible());
    EXPECT_EQ(R(kSourceTab, 1).edit->echoMode(), QLineEdit::Password) << "/PROXY carries a secret";
    prompter_.Expect(Kind::kChooseDirectory, "", "/srv/detached");
    QTest::mouseClick(R(kSourceTab, 0).browse, Qt::LeftButton);
    EXPECT_EQ(R(kSourceTab, 0).edit->text(), "/srv/detached");
    EXPECT_FALSE(Row("/DETACH").enabled) << "nothing is written before Save";

    QTest::mouseClick(&window_->helpButton(), Qt::LeftButton);
    window_->tabs().setCurrentIndex(kTargetTab);
    QTest::mouseClick(&window_->helpButton(), Qt::LeftButton);
    QTest::mouseClick(&window_->allOptionsButton(), Qt::LeftButton);
    EXPECT_EQ(topics_, (std::vector<int>{28, 22}));
    EXPECT_EQ(allOptions_, std::vector<size_t>{Index("/S2")});

    // Cancel leaves the table alone.
    QTest::mouseClick(&window_->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(window_->result(), QDialog::Rejected);
    EXPECT_FALSE(Row("/DETACH").enabled);
    EXPECT_EQ(modified_, 0);
    EXPECT_TRUE(prompter_.Done());
}

// "&Save" writes each shown row into the option it was filled from: of two
// options named "Calendar rules" only the shown one changes.
TEST_F(CommonOptionsForm, SaveKeepsOptionsOfOneNameApart) {
    ASSERT_EQ(table_.SetOption(Index("/S1"), true, ""), "");
    Show(0, "/S2", "");
    Tick(kSourceTab, 0);
    QTest::keyClicks(R(kSourceTab, 0).edit, "weekly");
    Save();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(window_->result(), QDialog::Accepted);
    EXPECT_TRUE(Row("/S1").enabled);
    EXPECT_EQ(Row("/S1").parmval, "");
    EXPECT_TRUE(Row("/S2").enabled);
    EXPECT_EQ(Row("/S2").parmval, "weekly");
    EXPECT_EQ(modified_, 1);
}

// A switch on the source tab and the Filters tab: the Filters tab is saved
// last, so its state wins.
TEST_F(CommonOptionsForm, SwitchOnTwoTabsEndsAsTheFiltersTabLeavesIt) {
    const struct {
        CommonTab ticked;
        const char* value;
        bool enabled;
    } cases[] = {{kSourceTab, "2021/01/01", false}, {kFiltersTab, "2022/02/02", true}};
    for (const auto& c : cases) {
        Show(0, "/MSGDATE", "");
        Tick(c.ticked, 0);
        QTest::keyClicks(R(c.ticked, 0).edit, c.value);
        Save();
        EXPECT_EQ(Row("/MSGDATE").enabled, c.enabled) << c.value;
        EXPECT_EQ(Row("/MSGDATE").parmval, c.enabled ? c.value : "") << c.value;
        // Only unticked rows are emptied.
        EXPECT_EQ(R(c.ticked, 0).edit->text(), c.value);
    }
}

// Rows hidden at this filling keep what they showed before, but "&Save"
// does not touch their options.
TEST_F(CommonOptionsForm, HiddenRowsAreNotSaved) {
    Show(0, "/S1;/CF", "");
    QTest::mouseClick(&window_->cancelButton(), Qt::LeftButton);
    ASSERT_EQ(table_.SetOption(Index("/S1"), true, ""), "");  // enabled elsewhere meanwhile
    Show(0, "", "");
    ASSERT_EQ(R(kSourceTab, 0).name->text(), "Calendar rules");
    ASSERT_FALSE(R(kSourceTab, 0).box->isChecked());
    Save();
    EXPECT_TRUE(Row("/S1").enabled);
}

TEST_F(CommonOptionsForm, SaveWarnsOfMissingValuesAndRefusedOnes) {
    Show(3, "/PROXY", "");
    Tick(kFiltersTab, 1);  // /MAXATTACHSIZE without a value
    prompter_.Expect(Kind::kWarn, "One or more options may have been enabled without supplying a required parameter.");
    Save();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(Row("/MAXATTACHSIZE").enabled) << "the option stays as typed";

    // A refused value is told, nothing is written and the window stays.
    Show(3, "/PROXY", "");
    Tick(kSourceTab, 0);
    QTest::keyClicks(R(kSourceTab, 0).edit, "a^b");
    Tick(kFiltersTab, 1);
    prompter_.Expect(Kind::kWarn, "The value \"a^b\" of /PROXY contains '^', which separates switches; remove it.");
    Save();
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(Row("/PROXY").enabled);
    EXPECT_TRUE(Row("/MAXATTACHSIZE").enabled);
    EXPECT_TRUE(prompter_.Done());
}

// Every tab of the window filled from the real catalogue: six rows with a
// number and a folder on the source tab, the Exchange module's list on the
// target tab.
TEST_F(CommonOptionsForm, EveryTabPassesTheLayoutCheck) {
    OptionTable real;
    ASSERT_TRUE(real.Load(std::string(VELMORA_PROGRAM_DIR) + "/vlod.dat").opened);
    std::unique_ptr<CommonOptionsWindow> window = Make(real);
    Show(*window, real, 0, "/HPW;/CONCURRENT;/D203;/D186;/LD;/SSL;/LTEXT",
         "/MAXPST;/OLDPST;/D217;/MSGSTORE;/D224;/OAPROXY2");
    ASSERT_TRUE(window->row(kSourceTab, 5).box->isVisible());
    ASSERT_TRUE(window->row(kSourceTab, 4).browse->isVisible());
    for (int tab = 0; tab < static_cast<int>(kCommonTabCount); ++tab) {
        window->tabs().setCurrentIndex(tab);
        ExpectSoundLayout(*window, "common_options_" + window->tabs().currentWidget()->objectName().toStdString(),
                          QSize(CommonOptionsWindow::kWidth, CommonOptionsWindow::kHeight));
    }
    // The address-book title stands furthest left.
    window->Fill(FillCommonOptions(real, 1, "", ""));
    ExpectSoundLayout(*window, "common_options_abook", QSize(CommonOptionsWindow::kWidth, CommonOptionsWindow::kHeight));
}

}  // namespace
