// The options windows reached from the main window: "&Custom Options...",
// a page's "Advanced Options..." and its "&All Options...", with the
// console's switches applied again after each window closes.
#include "common_options_window.h"
#include "custom_options_window.h"
#include "logon_panel_widget.h"
#include "main_window_fixture.h"
#include "picker_driver.h"
#include "system_tables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace main_window_test {
namespace {

size_t RowOf(const OptionTable& table, std::string_view switchText) {
    const OptionRow* row = table.FindSwitch(switchText);
    EXPECT_NE(row, nullptr) << switchText;
    return row ? table.IndexOf(*row) : 0;
}

// In the Custom Options window: the option's entry clicked, its Enabled box
// clicked, then "&OK".
void ToggleAndClose(CustomOptionsWindow& custom, size_t row) {
    QTreeWidget& tree = custom.tree();
    tree.scrollToItem(custom.ItemOf(row));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(custom.ItemOf(row)).center());
    custom.enabledBox().click();
    custom.okButton().click();
}

// /HPW changes the mask and so rebuilds the panels, which keep their fields;
// the password field stays masked either way.
TEST_F(MainWindowTest, HidePasswordsFromCustomOptionsKeepsPasswordFieldsMasked) {
    Start();
    Choose(window().panel(0).picker(), FindSystemRow(0, "OUTLOOK"));
    QLineEdit& password = Find<QLineEdit>("emailfromedit3");
    ASSERT_TRUE(password.isVisible());
    QTest::keyClicks(&password, "s3cret");
    const size_t hpw = RowOf(console().options, "/HPW");
    for (const char mask : {'*', '\0'}) {
        QTimer::singleShot(0, &window(), [this, hpw] { ToggleAndClose(window().customOptions(), hpw); });
        Trigger("CustomOptions1");
        EXPECT_FALSE(window().customOptions().isVisible());
        EXPECT_EQ(console().state.settings.passwordMask, mask);
        EXPECT_TRUE(password.isVisible());
        EXPECT_EQ(password.echoMode(), QLineEdit::Password);
        EXPECT_EQ(password.text(), "s3cret");
    }
    EXPECT_TRUE(session().modified());
    EXPECT_TRUE(prompter_.Done());
}

// The page's "Advanced Options..." fills the window from the page's panels:
// the test system's common options are not in the catalogue, so its source
// tab says there are none. "&All Options..." shows the Custom Options window
// at the tab's row, and the switches set there apply while the Common
// Options window stays open.
TEST_F(MainWindowTest, AdvancedOptionsLeadOnToAllOptions) {
    Start();
    QTest::mouseClick(&window().pageButton(2), Qt::LeftButton);
    Choose(window().panel(4).picker(), FindSystemRow(4, "DUMMY"));
    const OptionTable& options = console().options;
    bool allOptionsShown = false;
    QTimer::singleShot(0, &window(), [&] {
        CommonOptionsWindow& common = window().commonOptions();
        EXPECT_TRUE(common.isVisible());
        EXPECT_EQ(common.title().text(), "Commonly Used Advanced Options For Calendar Migration");
        EXPECT_EQ(common.message(kSourceTab).text(), "There are no common options defined for this system.");
        EXPECT_EQ(common.row(kGeneralTab, 0).name->text(), "Calendar folder name");
        common.tabs().setCurrentIndex(kLoggingTab);
        QTimer::singleShot(0, &window(), [&] {
            CustomOptionsWindow& custom = window().customOptions();
            EXPECT_TRUE(custom.isVisible());
            // /XMLREPORTLEVEL is not in the catalogue: the row is /CURLDEBUG's.
            EXPECT_EQ(custom.currentRow(), static_cast<long>(RowOf(options, "/CURLDEBUG")));
            EXPECT_EQ(custom.nameLabel().text(), "Transfer logging");
            ToggleAndClose(custom, RowOf(options, "/HPW"));
            allOptionsShown = true;
        });
        common.allOptionsButton().click();
        EXPECT_TRUE(allOptionsShown);
        EXPECT_EQ(console().state.settings.passwordMask, '*');
        EXPECT_TRUE(common.isVisible());
        common.cancelButton().click();
    });
    QTest::mouseClick(&Find<QPushButton>("advancedcalendar"), Qt::LeftButton);
    EXPECT_FALSE(window().commonOptions().isVisible());
    EXPECT_TRUE(options.FindSwitch("/HPW")->enabled);
    EXPECT_TRUE(prompter_.Done());
}

}  // namespace
}  // namespace main_window_test
