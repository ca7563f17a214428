// The Custom Options window driven as a user does, over a small catalogue:
// the tree, the details of an entry, editing, browsing, the search, the
// enabled-options memo, "&OK" and "Clear Enabled Options".
#include "catalogue_fixture.h"
#include "custom_options_window.h"
#include "layout_check.h"
#include "scripted_prompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <sstream>

namespace {

using Kind = ScriptedPrompter::Kind;

// Rows: 0 Console, 1 /HPW, 2 /CONCURRENT, 3 /LD, 4 Accounts, 5 Job, 6 /LOGON,
// 7 /KEYFILE.
class CustomOptionsForm : public testing::Test {
protected:
    // The catalogue gives /HPW help topic 21 and /LOGON topic 33; the other options have none,
    // which the help test relies on.
    void SetUp() override {
        std::istringstream in(Catalogue({
            Category("Console"),
            Option("/HPW", 0, "Hide passwords", "Password fields show asterisks", 21),
            Option("/CONCURRENT", 4, "Concurrent jobs", "Number of jobs\\run at\\the same\\time"),
            Option("/LD", 2, "Log folder", "Folder for the job logs"),
            Category("Accounts"),
            Subcategory("Job"),
            Option("/LOGON", 1, "Job account", "Account the jobs run as", 33),
            EndOfSubcategory(),
            Option("/KEYFILE", 3, "Key file"),
        }));
        // A failed read here is fatal in SetUp, so the test body is skipped.
        ASSERT_TRUE(table_.Read(in).opened);
        window_ = std::make_unique<CustomOptionsWindow>(
            table_, prompter_,
            CustomOptionsWindow::Context{[this] { ++modified_; }, [this](int topic) { topics_.push_back(topic); }});
    }

    CustomOptionsWindow& Show() {
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        return *window_;
    }
    void Click(size_t row) {
        QTreeWidget& tree = window_->tree();
        // Scrolling first puts the item inside the viewport, so the centre of its visual rectangle
        // is a point the click can hit.
        tree.scrollToItem(window_->ItemOf(row));
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(window_->ItemOf(row)).center());
    }
    void ClickButton(QAbstractButton& button) { QTest::mouseClick(&button, Qt::LeftButton); }
    void Type(const QString& text) {
        QLineEdit& edit = window_->valueEdit();
        // Focuses the edit first, as a user would before typing, so the text goes through the
        // edit's own key handling.
        edit.setFocus();
        QTest::keyClicks(&edit, text);
    }
    const OptionRow& Row(size_t i) const { return table_.rows()[i]; }
    std::string Lines() const {
        std::string text;
        // Each line is followed by '|', so three empty lines read "|||" and a wrong split shows
        // up.
        for (int n = 0; n < 3; ++n) text += window_->descriptionLine(n).text().toStdString() + "|";
        return text;
    }

    OptionTable table_;
    ScriptedPrompter prompter_;
    std::unique_ptr<CustomOptionsWindow> window_;
    int modified_ = 0;
    std::vector<int> topics_;
};

TEST_F(CustomOptionsForm, TreeEntriesAreTheTableRowsInOrder) {
    QTreeWidget& tree = Show().tree();
    size_t position = 0;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it, ++position) {
        // Each item's UserRole data is its table row, so a pre-order walk must meet them as 0, 1,
        // 2 and so on.
        EXPECT_EQ((*it)->data(0, Qt::UserRole).toULongLong(), position);
        EXPECT_EQ((*it)->text(0).toStdString(), Row(position).name);
    }
    EXPECT_EQ(position, table_.rows().size());
    // Only the two categories are top level; the subcategory and the options nest below them.
    EXPECT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(window_->ItemOf(6)->parent(), window_->ItemOf(5));
    // EndOfSubcategory returns /KEYFILE to the Accounts category rather than Job.
    EXPECT_EQ(window_->ItemOf(7)->parent(), window_->ItemOf(4));
    EXPECT_FALSE(window_->nameLabel().isVisible()) << "nothing selected shows no details";
}

TEST_F(CustomOptionsForm, DetailsShowTheChosenOption) {
    Show();
    Click(2);
    EXPECT_EQ(window_->currentRow(), 2);
    EXPECT_EQ(window_->nameLabel().text(), "Concurrent jobs");
    EXPECT_EQ(window_->switchLabel().text(), "/CONCURRENT");
    // Three backslashes: the third line keeps the rest.
    EXPECT_EQ(Lines(), "Number of jobs|run at|the same\\time|");
    EXPECT_TRUE(window_->valueEdit().isVisible());
    EXPECT_FALSE(window_->browseButton().isVisible());
    EXPECT_FALSE(window_->enabledBox().isChecked());
    ExpectSoundLayout(*window_, "custom_options_details", QSize(CustomOptionsWindow::kWidth, CustomOptionsWindow::kHeight));

    // Digits only; a value typed for a disabled option enables it, while its
    // box stays unticked until the option is shown again.
    Type("12a3");
    // The letter is refused, so 12 and 3 join to make 123.
    EXPECT_EQ(window_->valueEdit().text(), "123");
    EXPECT_TRUE(Row(2).enabled);
    EXPECT_EQ(Row(2).parmval, "123");
    EXPECT_FALSE(window_->enabledBox().isChecked());
    Click(1);
    EXPECT_FALSE(window_->valueEdit().isVisible()) << "/HPW takes no value";
    Click(2);
    // Showing the option again reads its state from the table, which now has it enabled.
    EXPECT_TRUE(window_->enabledBox().isChecked());
    EXPECT_EQ(window_->valueEdit().text(), "123");

    // Unticking empties the value.
    ClickButton(window_->enabledBox());
    EXPECT_FALSE(Row(2).enabled);
    EXPECT_EQ(Row(2).parmval, "");
    EXPECT_EQ(window_->valueEdit().text(), "");
    // Checked as greater than zero rather than as a count, because each keystroke and the untick
    // may each mark the configuration modified.
    EXPECT_GT(modified_, 0);

    // A secret-carrying switch's value is hidden; an option without a
    // description shows empty lines.
    Click(6);
    EXPECT_EQ(window_->valueEdit().echoMode(), QLineEdit::Password);
    Click(7);
    // /KEYFILE carries no secret, so the echo mode is reset from the Password mode of the previous
    // entry.
    EXPECT_EQ(window_->valueEdit().echoMode(), QLineEdit::Normal);
    EXPECT_EQ(Lines(), "|||");
    EXPECT_TRUE(prompter_.Done());
}

TEST_F(CustomOptionsForm, HeadingsAndHelpTopics) {
    Show();
    // A heading shows its name and the help button; its help opens the next
    // row's topic; the last row, without a topic, opens the contents.
    Click(0);
    EXPECT_EQ(window_->nameLabel().text(), "Console");
    EXPECT_TRUE(window_->helpButton().isVisible());
    EXPECT_FALSE(window_->switchLabel().isVisible());
    ClickButton(window_->helpButton());
    Click(6);
    ClickButton(window_->helpButton());
    Click(7);
    ClickButton(window_->helpButton());
    // Row 0, a heading, opens the topic of row 1, /HPW; row 6 opens its own topic; row 7 has none
    // and opens the contents, 10.
    EXPECT_EQ(topics_, (std::vector<int>{21, 33, 10}));

    // Enter on an entry only hides the details.
    window_->tree().setCurrentItem(window_->ItemOf(4));
    window_->tree().setFocus();
    QTest::keyClick(&window_->tree(), Qt::Key_Return);
    EXPECT_FALSE(window_->nameLabel().isVisible());
    EXPECT_TRUE(window_->isVisible()) << "Enter does not close the window";
}

TEST_F(CustomOptionsForm, BrowseRefusalAndLengthLimit) {
    Show();
    Click(3);
    // /LD browses for a directory, and the choice fills the value and enables the option.
    EXPECT_TRUE(window_->browseButton().isVisible());
    prompter_.Expect(Kind::kChooseDirectory, "", "/srv/logs");
    ClickButton(window_->browseButton());
    EXPECT_EQ(window_->valueEdit().text(), "/srv/logs");
    EXPECT_TRUE(Row(3).enabled);
    EXPECT_EQ(Row(3).parmval, "/srv/logs");

    Click(7);
    Type("/keys/a.key");
    // /KEYFILE browses for a file with an all-files filter, starting from the folder of the value
    // typed so far.
    prompter_.Expect(Kind::kChooseFile, "All Files (*.*)|*.*", "/keys/b.key");
    ClickButton(window_->browseButton());
    EXPECT_EQ(prompter_.lastDirectory(), "/keys/");
    EXPECT_EQ(Row(7).parmval, "/keys/b.key");

    // A value the table refuses is a warning; the row and the edit stay.
    Click(6);
    Type("corp");
    // Scripted before '^' is typed, because the warning comes on that keystroke and quotes the
    // value it would have made.
    prompter_.Expect(Kind::kWarn,
                     "The value \"corp^\" of /LOGON contains '^', which separates switches; remove it.");
    Type("^");
    EXPECT_EQ(window_->valueEdit().text(), "corp");
    EXPECT_EQ(Row(6).parmval, "corp");

    // Values stay within 255 bytes of UTF-8, cut between characters.
    Click(3);
    window_->valueEdit().clear();
    // Typed through the input method, as non-ASCII text arrives.
    QInputMethodEvent typed;
    // 130 copies of é make 260 bytes of UTF-8 at two bytes each. 127 characters make 254 bytes,
    // because a 128th would reach 256, past 255.
    typed.setCommitString(QString(130, QChar(0xE9)));
    QApplication::sendEvent(&window_->valueEdit(), &typed);
    EXPECT_EQ(Row(3).parmval.size(), 254u);
    EXPECT_EQ(window_->valueEdit().text(), QString(127, QChar(0xE9)));
    EXPECT_TRUE(prompter_.Done());
}

TEST_F(CustomOptionsForm, SearchFindsCountsAndStartsOver) {
    Show();
    // Only row 2 matches "concurrent", so the count is one of one.
    QTest::keyClicks(&window_->searchEdit(), "concurrent");
    ClickButton(window_->nextButton());
    EXPECT_EQ(window_->countLabel().text(), "(1 of 1)");
    EXPECT_EQ(window_->tree().currentItem(), window_->ItemOf(2));
    EXPECT_EQ(window_->nameLabel().text(), "Concurrent jobs");
    prompter_.Expect(Kind::kWarn, "No further matches were found");
    // The second Next warns that nothing further was found; the third starts over at the top and
    // finds row 2 again.
    ClickButton(window_->nextButton());
    ClickButton(window_->nextButton());
    EXPECT_EQ(window_->countLabel().text(), "(1 of 1)");
    EXPECT_EQ(window_->currentRow(), 2);
    // A click empties the count.
    Click(1);
    EXPECT_EQ(window_->countLabel().text(), "");

    // Set with setText rather than typed; a search with no match at all gives a different warning
    // from one that has run out of matches.
    window_->searchEdit().setText("no such option");
    prompter_.Expect(Kind::kWarn, "No matches were found");
    ClickButton(window_->nextButton());
    EXPECT_TRUE(prompter_.Done());
}

// Showing again starts the search afresh and shows the entry a caller
// selected.
TEST_F(CustomOptionsForm, ActivationShowsTheSelectedRow) {
    Show();
    window_->searchEdit().setText("job");
    ClickButton(window_->nextButton());
    ASSERT_FALSE(window_->countLabel().text().isEmpty());
    window_->hide();
    // Selected while the window is hidden; the row is displayed when the window is next shown, and
    // the search is reset then.
    window_->SelectRow(6);
    Show();
    EXPECT_EQ(window_->searchEdit().text(), "");
    EXPECT_EQ(window_->countLabel().text(), "");
    EXPECT_EQ(window_->nameLabel().text(), "Job account");
    EXPECT_EQ(window_->currentRow(), 6);
}

TEST_F(CustomOptionsForm, MemoShowsTheEnabledOptionsWithSecretsHidden) {
    // The /LOGON value must appear only as asterisks in the memo.
    ASSERT_EQ(table_.SetOption(6, true, "corp:jdoe:s3cret"), "");
    ASSERT_EQ(table_.SetOption(2, true, "4"), "");
    Show();
    // The view button swaps the details and the OK and Clear buttons for the memo, and its caption
    // becomes &OK.
    ClickButton(window_->viewButton());
    EXPECT_TRUE(window_->memo().isVisible());
    EXPECT_FALSE(window_->detailsGroup().isVisible());
    EXPECT_FALSE(window_->okButton().isVisible());
    EXPECT_FALSE(window_->clearButton().isVisible());
    EXPECT_EQ(window_->viewButton().text(), "&OK");
    // The category right above a subcategory gets no heading line.
    EXPECT_EQ(window_->memo().toPlainText().toStdString(),
              "The following options are enabled:\n\nConsole:\n\n   Concurrent jobs (/CONCURRENT 4)\n\nJob:\n\n"
              "   Job account (/LOGON *****)");
    ExpectSoundLayout(*window_, "custom_options_memo", QSize(CustomOptionsWindow::kWidth, CustomOptionsWindow::kHeight));

    ClickButton(window_->viewButton());
    EXPECT_FALSE(window_->memo().isVisible());
    EXPECT_TRUE(window_->okButton().isVisible());
    EXPECT_EQ(window_->viewButton().text(), "&View Enabled Options");

    // Closing turns the view off.
    ClickButton(window_->viewButton());
    // Rejected while the memo is still on; the next showing must return to the details.
    window_->reject();
    Show();
    EXPECT_FALSE(window_->memo().isVisible());
    EXPECT_TRUE(window_->clearButton().isVisible());
}

TEST_F(CustomOptionsForm, OkWarnsOfMissingValuesAndClearAsksFirst) {
    Show();
    Click(3);
    // Ticking /LD without a value sets up the missing-value warning when OK is pressed.
    ClickButton(window_->enabledBox());
    ASSERT_TRUE(Row(3).enabled);

    // Answering no leaves both the option and the details as they were.
    prompter_.Expect(Kind::kConfirm,
                     "Are you sure you want to clear all options? (Note:\nnot permanent unless configuration file is saved)",
                     "no");
    ClickButton(window_->clearButton());
    EXPECT_TRUE(Row(3).enabled);
    EXPECT_TRUE(window_->nameLabel().isVisible());

    prompter_.Expect(Kind::kWarn, "One or more options may have been enabled without supplying a required parameter.");
    // The warning does not stop OK from accepting the window.
    ClickButton(window_->okButton());
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(window_->result(), QDialog::Accepted);
    EXPECT_TRUE(Row(3).enabled) << "the option stays as set";

    Show();
    const int modifiedBefore = modified_;
    // Answering yes disables every option, hides the details and marks the configuration modified.
    prompter_.Expect(Kind::kConfirm,
                     "Are you sure you want to clear all options? (Note:\nnot permanent unless configuration file is saved)",
                     "yes");
    ClickButton(window_->clearButton());
    EXPECT_TRUE(table_.EnabledRows().empty());
    EXPECT_FALSE(window_->nameLabel().isVisible());
    EXPECT_GT(modified_, modifiedBefore);
    // With nothing enabled, no missing-value warning is scripted for this OK.
    ClickButton(window_->okButton());
    EXPECT_TRUE(prompter_.Done());
}

// The real catalogue's longest description fits the details.
TEST(CustomOptionsCatalogue, LongestDescriptionFitsTheDetails) {
    OptionTable table;
    ASSERT_TRUE(table.Load(std::string(VELMORA_PROGRAM_DIR) + "/vlod.dat").opened);
    size_t longest = 0;
    // Measured in bytes; on a tie the earlier row is kept, because only a strictly longer
    // description replaces it.
    for (size_t i = 0; i < table.rows().size(); ++i)
        if (table.rows()[i].desc.size() > table.rows()[longest].desc.size()) longest = i;
    ScriptedPrompter prompter;
    CustomOptionsWindow window(table, prompter, {[] {}, [](int) {}});
    // Selected before the window is first shown, so the first showing displays that row.
    window.SelectRow(longest);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.nameLabel().text().toStdString(), table.rows()[longest].name);
    ExpectSoundLayout(window, "custom_options_longest", QSize(CustomOptionsWindow::kWidth, CustomOptionsWindow::kHeight));
}

}  // namespace
