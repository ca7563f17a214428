// The options summary window driven as a user does: the memo shows the
// enabled-options text, OK closes, Export writes the file chosen or warns.
#include "catalogue_fixture.h"
#include "layout_check.h"
#include "option_table.h"
#include "options_summary_window.h"
#include "scripted_prompter.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using Kind = ScriptedPrompter::Kind;

class OptionsSummaryForm : public testing::Test {
protected:
    void SetUp() override {
        char dirTemplate[] = "/tmp/velmora-summary-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        workDir_ = std::string(dirTemplate) + "/";
        std::istringstream in(Catalogue({Category("Console"), Option("/HPW", 0, "Hide passwords"),
                                         Option("/LOGON", 1, "Job account")}));
        ASSERT_TRUE(table_.Read(in).opened);
        ASSERT_EQ(table_.SetOption(1, true, ""), "");
        ASSERT_EQ(table_.SetOption(2, true, "corp:jdoe:s3cret"), "");
    }
    void TearDown() override { std::system(("rm -rf '" + workDir_ + "'").c_str()); }

    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string workDir_;
    OptionTable table_;
    ScriptedPrompter prompter_;
};

TEST_F(OptionsSummaryForm, ShowsTheTextAndExportsIt) {
    OptionsSummaryWindow window(prompter_, workDir_);
    window.Fill(table_);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const char* text =
        "The following options are enabled:\n\nConsole:\n\n   Hide passwords (/HPW)\n"
        "   Job account (/LOGON *****)";
    EXPECT_EQ(window.viewoptions().toPlainText().toStdString(), text);
    EXPECT_TRUE(window.viewoptions().isReadOnly());
    ExpectSoundLayout(window, "options_summary", QSize(OptionsSummaryWindow::kWidth,
                                                       OptionsSummaryWindow::kHeight));

    // Cancelling the dialog writes nothing; a chosen file gets the lines.
    const std::string path = workDir_ + "Migration Options.txt";
    prompter_.Expect(Kind::kChooseFile, "All Files (*.*)|*.*", "");
    QTest::mouseClick(&window.exportButton(), Qt::LeftButton);
    EXPECT_FALSE(std::ifstream(path).good());
    prompter_.Expect(Kind::kChooseFile, "All Files (*.*)|*.*", path);
    QTest::mouseClick(&window.exportButton(), Qt::LeftButton);
    EXPECT_EQ(Read(path), std::string(text) + "\n");

    QTest::mouseClick(&window.okButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

// The text is rebuilt each time: a table with nothing enabled shows the one
// line, and a file that cannot be written is a warning, the window open.
TEST_F(OptionsSummaryForm, RebuildsAndWarnsWhenTheExportFails) {
    OptionsSummaryWindow window(prompter_, workDir_);
    window.Fill(table_);
    table_.ClearAll();
    window.Fill(table_);
    window.show();
    EXPECT_EQ(window.viewoptions().toPlainText().toStdString(), "The following options are enabled:");

    const std::string path = workDir_ + "no such directory/Migration Options.txt";
    prompter_.Expect(Kind::kChooseFile, "All Files (*.*)|*.*", path)
        .Expect(Kind::kWarn, "cannot create a temporary file for " + path + ": No such file or directory");
    QTest::mouseClick(&window.exportButton(), Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
