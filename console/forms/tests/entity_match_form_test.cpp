// The "Entity Matching" dialog: its layout for each kind of side, Browse,
// Match and Cancel; and the batch page's "Entity &Match..." opening it and
// importing an Office 365 list read by the Office 365 module.
#include "entity_match_window.h"
#include "layout_check.h"
#include "lists_window.h"
#include "main_window_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace main_window_test {
namespace {

// Filters the scripted prompter expects, in the order of the two Browse clicks below: first the
// source side's, then the target side's.
const std::string kNsfFilter = "Notes databases (*.nsf)|*.nsf";
const std::string kAllFilter = "All files (*.*)|*.*";

// A dialog that records its calls. asked keeps each EntityMatchSides passed to the match callback,
// answer is what that callback returns, and help keeps each topic passed to the help callback.
// window is declared last because members are initialised in declaration order, so prompter and
// the captured fields already exist when window is built.
struct Dialog {
    ScriptedPrompter prompter;
    std::vector<EntityMatchSides> asked;
    bool answer = false;
    std::vector<int> help;
    EntityMatchWindow window{prompter,
                             [this](const EntityMatchSides& sides) {
                                 // The returned answer decides what Match does next: false leaves
                                 // the dialog open, and true accepts and closes it, as the second
                                 // test checks.
                                 asked.push_back(sides);
                                 return answer;
                             },
                             [this](int topic) { help.push_back(topic); }};
};

// For all five systems on each side, checks which file controls show, the edit caption they use
// and the dialog's layout.
TEST(EntityMatchWindow, EachKindOfSideIsLaidOutSoundly) {
    Dialog dialog;
    EntityMatchWindow& window = dialog.window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "Entity Matching");
    ASSERT_EQ(window.system(false).count(), 5);
    EXPECT_EQ(window.system(true).itemText(3), "Lotus Notes");
    for (int index = 0; index < 5; ++index) {
        window.system(false).setCurrentIndex(index);
        // Source and target walk the list in opposite directions, so each index is seen on both
        // sides. Index 0 pairs with 4, and index 2 with itself.
        window.system(true).setCurrentIndex(4 - index);
        for (bool target : {false, true}) {
            const int chosen = target ? 4 - index : index;
            // Only systems 1 and 3 show a file label, edit and Browse button. For example, at
            // index 1 the source needs a file and the target, at 3, needs one too.
            const bool needsFile = chosen == 1 || chosen == 3;
            EXPECT_EQ(window.editLabel(target).isVisible(), needsFile) << chosen;
            EXPECT_EQ(window.edit(target).isVisible(), needsFile) << chosen;
            EXPECT_EQ(window.browseButton(target).isVisible(), needsFile) << chosen;
            if (needsFile) {
                // A visible caption must match the kUserSystems entry for the chosen system.
                EXPECT_EQ(window.editLabel(target).text().toStdString(),
                          kUserSystems[static_cast<size_t>(chosen)].editLabel);
            }
        }
        // One PNG for each pair of choices, named entity_match_0 to entity_match_4.
        ExpectSoundLayout(window, "entity_match_" + std::to_string(index),
                          QSize(EntityMatchWindow::kWidth, EntityMatchWindow::kHeight));
    }
}

TEST(EntityMatchWindow, BrowseMatchHelpAndCancel) {
    Dialog dialog;
    EntityMatchWindow& window = dialog.window;
    window.show();
    window.system(false).setCurrentIndex(3);
    window.system(true).setCurrentIndex(1);
    // The expectations are used in order. The source Browse fills in the path. The target Browse
    // gets an empty answer, so the target's text comes from the typed keys alone.
    dialog.prompter.Expect(Kind::kChooseFile, kNsfFilter, "/data/names.nsf");
    dialog.prompter.Expect(Kind::kChooseFile, kAllFilter, "");
    QTest::mouseClick(&window.browseButton(false), Qt::LeftButton);
    QTest::mouseClick(&window.browseButton(true), Qt::LeftButton);
    QTest::keyClicks(&window.edit(true), "/data/users.txt");
    // Done holds only if both expected prompts were asked.
    EXPECT_TRUE(dialog.prompter.Done());

    QTest::mouseClick(&window.matchButton(), Qt::LeftButton);
    ASSERT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(dialog.asked[0].source, 3);
    EXPECT_EQ(dialog.asked[0].target, 1);
    EXPECT_EQ(dialog.asked[0].sourceEdit, "/data/names.nsf");
    EXPECT_EQ(dialog.asked[0].targetEdit, "/data/users.txt");
    EXPECT_TRUE(window.isVisible());  // a match without import keeps the dialog

    // The help button is found by its object name. Its click passes kEntityMatchHelpTopic to the
    // help callback.
    QTest::mouseClick(window.findChild<QPushButton*>("Button3"), Qt::LeftButton);
    EXPECT_EQ(dialog.help, std::vector<int>{kEntityMatchHelpTopic});

    dialog.answer = true;
    QTest::mouseClick(&window.matchButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);

    // Cancel rejects the dialog without calling the match callback, so asked stays at the two
    // Match clicks.
    window.show();
    QTest::mouseClick(&window.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.asked.size(), 2u);
}

class EntityMatchListsTest : public MainWindowTest {};

// Opens the dialog from the batch page's Button13, matches a two-user list file and checks that
// the rows it imports reach the configuration and the grid.
TEST_F(EntityMatchListsTest, BatchPageImportsAnOffice365List) {
    Start();
    ListsWindow& lists = window().lists();
    // Page 7 is the batch page, "&Batch Mode Data".
    lists.ShowAt(7);
    Configuration& configuration = console().configuration;
    // Row 0 is filled and marked beforehand. After the import its mark is cleared, while the two
    // addresses land in rows 1 and 2.
    configuration.batch[0].vars[0] = "kept";
    configuration.batch[0].migrated = true;
    const fs::path list = root_ / "users.txt";
    // Each char16_t is written as two raw bytes in host order, with no byte order mark. The two
    // DisplayName lines make the "2 source users" of the confirm below.
    const std::u16string text = u"DisplayName : Ann Lee\r\nPrimarySmtpAddress : ann@example.com\r\n"
                                u"DisplayName : Bo Berg\r\nPrimarySmtpAddress : bo@example.com\r\n";
    std::ofstream(list, std::ios::binary) << std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);

    QPushButton* button = lists.findChild<QPushButton*>("Button13");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    prompter_.Expect(Kind::kConfirm, "2 source users, 0 target users, 0 matches.\nPerform import?", "yes");
    // The click does not return while the dialog is open, and the dialog is closed by the time it
    // does. So the dialog is driven from a zero-delay timer that fires inside that click.
    QTimer::singleShot(0, &lists, [&] {
        EntityMatchWindow& dialog = lists.entityMatchWindow();
        ASSERT_TRUE(dialog.isVisible());
        // System 1 is a kind that needs a file, so the path typed into the source edit is the list
        // to read.
        dialog.system(false).setCurrentIndex(1);
        QTest::keyClicks(&dialog.edit(false), QString::fromStdString(list.string()));
        QTest::mouseClick(&dialog.matchButton(), Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // Match with a confirmed import has closed the dialog before the click returns.
    EXPECT_FALSE(lists.entityMatchWindow().isVisible());
    ASSERT_GE(configuration.batch.size(), 3u);
    EXPECT_EQ(configuration.batch[1].vars[0], "ann@example.com");
    EXPECT_EQ(configuration.batch[2].vars[0], "bo@example.com");
    EXPECT_FALSE(configuration.batch[0].migrated);
    // Column 0 of the grid is Migrated, so column 1 of row 2 shows that row's $Var1.
    EXPECT_EQ(lists.batchGrid().model()->index(2, 1).data().toString(), "bo@example.com");
    EXPECT_TRUE(session().modified());
}

}  // namespace
}  // namespace main_window_test
