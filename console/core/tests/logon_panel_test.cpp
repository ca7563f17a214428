/*
 * The tests drive LogonPanelBuilder, which calls a module's logon-parameters callback and turns
 * the LogonPanel buffers it fills into a LogonPanelState: captions, row positions from a
 * PanelLayout, combo choices, masking, the browse button and the folder-count caption. Refused or
 * failed choices are reported through the prompter, and the build says whether the picker resets
 * or an earlier row is kept. FakeModule stands in for the module, records its calls and can
 * overflow every buffer. FillCombo, FolderCountCaption, QtDialogFilter and ParseBrowseHint are
 * checked on their own.
 */
#include "logon_panel.h"

#include "dialog_filter.h"
#include "scripted_prompter.h"
#include "system_tables.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Kind = ScriptedPrompter::Kind;

// A module's answer: the description it writes, or a failure.
struct FakeModule {
    // answer is what the module writes, result is its return value (non-zero means failure), and
    // calls and lastAdrType record how the builder called it.
    LogonDescription answer;
    int result = 0;
    int calls = 0;
    int lastAdrType = -1;
    bool unterminated = false;  // fills every buffer to its end without a NUL

    // Each text is copied capped one byte short of its buffer. An answer checkValue of -1 leaves
    // the box value the builder passed in. In unterminated mode the whole struct is overwritten
    // with 'x', CheckValue is set to -1 and success is reported.
    LogonParametersCall Call() {
        return [this](int, int, int adrType, const char*, LogonPanel& b) {
            ++calls;
            lastAdrType = adrType;
            if (unterminated) {
                std::memset(&b, 'x', sizeof b);
                b.CheckValue = -1;
                return 0;
            }
            const auto put = [](auto& buffer, const std::string& text) {
                std::strncpy(buffer, text.c_str(), sizeof buffer - 1);
            };
            put(b.UserIdLabel, answer.userIdLabel);
            put(b.PasswordLabel, answer.passwordLabel);
            put(b.DatabaseLabel, answer.databaseLabel);
            put(b.MiscLabel, answer.miscLabel);
            put(b.CheckBoxLabel, answer.checkBoxLabel);
            put(b.UserIdDefault, answer.userIdDefault);
            put(b.PasswordDefault, answer.passwordDefault);
            put(b.DatabaseDefault, answer.databaseDefault);
            put(b.MiscDefault, answer.miscDefault);
            put(b.BrowseFilter, answer.browseFilter);
            put(b.CommonOptions, answer.commonOptions);
            if (answer.checkValue != -1) b.CheckValue = answer.checkValue;
            return result;
        };
    }
};

// Derived from PanelLayoutOf(24, 24, 360): firstRowTop is 24 + 48 - 5 = 67, fieldOffset is 360 /
// 18 - 1 = 19 and rowStep is 360 / 7 - 2 = 49.
PanelLayout TestLayout() {
    PanelLayout layout = PanelLayoutOf(24, 24, 360);
    layout.captionLeft = 10;
    layout.browseLeft = 274;
    layout.buttonWidth = 90;
    layout.buttonHeight = 25;
    return layout;
}

// A new choice unless told otherwise. The row is looked up by code, so a code missing from the
// table gives a row the callers check.
PanelRequest Request(int dataType, const char* code, PanelMode mode = PanelMode::kNewChoice) {
    PanelRequest r;
    r.dataType = dataType;
    r.mode = mode;
    r.row = FindSystemRow(dataType, code);
    r.layout = TestLayout();
    return r;
}

// Every label is filled, so every row, the check box and the button are shown.
LogonDescription FullDescription() {
    LogonDescription d;
    d.databaseLabel = "Database:";
    d.userIdLabel = "User:";
    d.passwordLabel = "Password:";
    d.miscLabel = "Server:";
    d.checkBoxLabel = "Use SSL";
    d.userIdDefault = "jdoe";
    d.passwordDefault = "pw";
    d.databaseDefault = "mail.db";
    d.miscDefault = "one";
    d.checkValue = 1;
    d.commonOptions = "/D135;/D150";
    return d;
}

// The rows follow each other by one step: database 67, user 116, password 165, misc 214. The box
// is at 67 + 196 + 5 = 268 and the button at 67 + 196 + 49 - 10 = 302. The folder count sits at
// 302 + 5 = 307 and at left 10 + 90 + 20 = 120. A new choice marks the configuration modified.
TEST(LogonPanel, LayoutNumbersAndRowsFromTheDescription) {
    const PanelLayout layout = TestLayout();
    EXPECT_EQ(layout.firstRowTop, 24 + 48 - 5);
    EXPECT_EQ(layout.fieldOffset, 360 / 18 - 1);
    EXPECT_EQ(layout.rowStep, 360 / 7 - 2);

    ScriptedPrompter prompter;
    FakeModule module{FullDescription()};
    LogonPanelBuilder builder(module.Call(), prompter);
    const PanelBuild build = builder.Build(Request(0, "DUMMY"));
    const LogonPanelState& s = build.state;
    const int t = layout.firstRowTop, step = layout.rowStep;
    EXPECT_EQ(s.database.captionTop, t);
    EXPECT_EQ(s.database.fieldTop, t + layout.fieldOffset);
    EXPECT_EQ(s.user.captionTop, t + step);
    EXPECT_EQ(s.password.captionTop, t + 2 * step);
    EXPECT_EQ(s.misc.captionTop, t + 3 * step);
    EXPECT_EQ(s.checkTop, t + 4 * step + 5);
    EXPECT_EQ(s.buttonTop, t + 4 * step + step - 10);
    EXPECT_TRUE(s.checked);
    EXPECT_EQ(s.userText, "jdoe");
    EXPECT_EQ(s.passwordText, "pw");
    EXPECT_FALSE(s.browseShown);
    EXPECT_TRUE(s.folderCountShown);
    EXPECT_EQ(s.folderCountCaption, "(All folders selected by default)");
    EXPECT_EQ(s.folderCountTop, s.buttonTop + 25 / 5);
    EXPECT_EQ(s.folderCountLeft, 10 + 90 + 20);
    EXPECT_TRUE(build.modified);
    EXPECT_EQ(builder.CommonOptions(0), "/D135;/D150");
    EXPECT_EQ(module.lastAdrType, 0);
}

// With only a database row, the button moves up to one step below the first row at the caption's
// left. The browse caption's accelerator differs by data type, and the hint gains a trailing "All
// Files" filter.
TEST(LogonPanel, DatabaseOnlyWithAFolderFilter) {
    ScriptedPrompter prompter;
    LogonDescription d;
    d.databaseLabel = "Folder:";
    d.browseFilter = "D,HTML files (*.htm)|*.htm";
    FakeModule module{d};
    LogonPanelBuilder builder(module.Call(), prompter);
    for (const auto& [dataType, browse] : {std::pair{0, "B&rowse"}, std::pair{1, "Bro&wse"}}) {
        const LogonPanelState s = builder.Build(Request(dataType, "OUTLOOK")).state;
        EXPECT_TRUE(s.database.shown);
        EXPECT_FALSE(s.user.shown || s.password.shown || s.misc.shown || s.checkShown);
        EXPECT_TRUE(s.browseShown);
        EXPECT_EQ(s.browseCaption, browse);
        EXPECT_EQ(s.browseHint, "D,HTML files (*.htm)|*.htm|All Files (*.*)|*.*");
        EXPECT_EQ(s.buttonTop, TestLayout().firstRowTop + TestLayout().rowStep + 5);
        EXPECT_EQ(s.buttonLeft, 10);
        EXPECT_EQ(s.folderCountShown, dataType == 0) << "targets have no folder count";
    }
}

// The password row is always masked. The user row is masked only when its caption is exactly
// "Password:", since "passWORD" on the password row says nothing about the user row.
TEST(LogonPanel, PasswordFieldsAreMaskedWhateverTheMask) {
    ScriptedPrompter prompter;
    LogonDescription d;
    d.userIdLabel = "Password:";
    d.passwordLabel = "PIN:";
    FakeModule module{d};
    LogonPanelBuilder builder(module.Call(), prompter);
    // The mask setting (/HPW) is no input of the build: both cases are the same.
    const LogonPanelState s = builder.Build(Request(0, "DUMMY")).state;
    EXPECT_TRUE(s.user.masked) << "a user row captioned \"Password:\"";
    EXPECT_TRUE(s.password.masked) << "the password row, whatever its caption";
    module.answer.userIdLabel = "User name:";
    module.answer.passwordLabel = "passWORD";
    const LogonPanelState t = builder.Build(Request(0, "DUMMY")).state;
    EXPECT_FALSE(t.user.masked);
    EXPECT_TRUE(t.password.masked);
}

// A new choice splits the defaults on tabs, drops empty pieces and selects the first. With no
// defaults nothing is selected (-1). A reload puts the kept text first and lists it only once, so
// "b" with "a\tb" gives b, a.
TEST(LogonPanel, ComboChoicesInBothModes) {
    const struct {
        PanelMode mode;
        const char* kept;
        const char* defaults;
        std::vector<std::string> choices;
        int selected;
        const char* text;
    } cases[] = {
        {PanelMode::kNewChoice, "typed", "a\tb\t\tc", {"a", "b", "c"}, 0, "a"},
        {PanelMode::kNewChoice, "typed", "only", {"only"}, 0, "only"},
        {PanelMode::kNewChoice, "typed", "", {}, -1, ""},
        {PanelMode::kReload, "typed", "a\tb\t\tc", {"typed", "a", "b", "c"}, 0, "typed"},
        {PanelMode::kReload, "b", "a\tb", {"b", "a"}, 0, "b"},
        {PanelMode::kReload, "typed", "typed", {"typed"}, 0, "typed"},
        {PanelMode::kReload, "typed", "other", {"typed", "other"}, 0, "typed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defaults);
        const PanelComboState combo = FillCombo(c.mode, c.kept, c.defaults);
        EXPECT_EQ(combo.choices, c.choices);
        EXPECT_EQ(combo.selected, c.selected);
        EXPECT_EQ(combo.text, c.text);
    }
}

// A reload keeps the typed fields and the box state from current instead of the module's value 1,
// and does not mark the configuration modified. Closing the picker on the same row means a reload;
// any other row means a new choice.
TEST(LogonPanel, ReloadKeepsTheFields) {
    ScriptedPrompter prompter;
    FakeModule module{FullDescription()};
    module.answer.databaseDefault = "first\tsecond";
    LogonPanelBuilder builder(module.Call(), prompter);
    PanelRequest r = Request(0, "DUMMY", PanelMode::kReload);
    r.current = {"DUMMY", "typed.db", "me", "secret", "srv", false};
    const PanelBuild build = builder.Build(r);
    EXPECT_EQ(build.state.databaseCombo.choices, (std::vector<std::string>{"typed.db", "first", "second"}));
    EXPECT_EQ(build.state.databaseCombo.text, "typed.db");
    EXPECT_EQ(build.state.userText, "me");
    EXPECT_EQ(build.state.passwordText, "secret");
    EXPECT_EQ(build.state.miscCombo.text, "srv");
    EXPECT_FALSE(build.state.checked) << "only a new choice takes the module's box state";
    EXPECT_FALSE(build.modified);
    EXPECT_EQ(ModeAfterPickerClosed(5, 5), PanelMode::kReload);
    EXPECT_EQ(ModeAfterPickerClosed(5, 6), PanelMode::kNewChoice);
}

// .msg targets pair only with an Outlook source, and the same system on both sides is refused
// except OUTLOOK. A refusal resets the picker, shows no fields and never calls the module.
TEST(LogonPanel, RefusedCombinations) {
    const struct {
        int dataType;
        const char* chosen;
        const char* other;
        const char* warning;  // empty: accepted
    } cases[] = {
        {1, "MSG", "NOTES", ".msg files can be created only from Outlook"},
        {0, "NOTES", "MSG", ".msg files can be created only from Outlook"},
        {1, "MSG", "OUTLOOK", ""},
        {0, "OUTLOOK", "OUTLOOK", ""},  // system 6 serves both sides
        {1, "OUTLOOK", "OUTLOOK", ""},
        {0, "EUDORA", "EUDORA", "Please enter different values for Convert-From and Convert-To"},
        {1, "EUDORA", "EUDORA", "Please enter different values for Convert-From and Convert-To"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + " beside " + c.other);
        ScriptedPrompter prompter;
        if (*c.warning) prompter.Expect(Kind::kWarn, c.warning);
        FakeModule module{FullDescription()};
        LogonPanelBuilder builder(module.Call(), prompter);
        PanelRequest r = Request(c.dataType, c.chosen);
        ASSERT_GT(r.row, 0);
        // dataType ^ 1 flips between 0 and 1 to look up the opposite side.
        r.otherSideRow = FindSystemRow(c.dataType ^ 1, c.other);
        ASSERT_GT(r.otherSideRow, 0);
        const PanelBuild build = builder.Build(r);
        EXPECT_EQ(build.pickerReset, *c.warning != '\0');
        EXPECT_EQ(build.state.database.shown, *c.warning == '\0');
        EXPECT_EQ(module.calls, *c.warning ? 0 : 1);
        if (!*c.warning) continue;

        // Over an earlier choice the refusal keeps it and says so.
        r.earlierRow = FindSystemRow(c.dataType, "DUMMY");
        prompter.Expect(Kind::kWarn, std::string(c.warning) + ". The earlier choice is kept.");
        const PanelBuild kept = builder.Build(r);
        EXPECT_EQ(kept.keptRow, r.earlierRow);
        EXPECT_FALSE(kept.pickerReset || kept.modified);
        EXPECT_TRUE(prompter.Done());
    }
}

// The first build records the common options; the second fails. The failed build resets the
// picker, keeps no row and shows nothing, but CommonOptions still returns the first build's value.
TEST(LogonPanel, NoDescriptionLeavesAnEmptyPanelAndTheOptions) {
    ScriptedPrompter prompter;
    FakeModule module{FullDescription()};
    LogonPanelBuilder builder(module.Call(), prompter);
    builder.Build(Request(0, "DUMMY"));
    module.result = 1;
    prompter.Expect(Kind::kWarn, "Unable to obtain logon parameters for this system: the module for Test System "
                                 "(DUMMY) did not load or did not answer, for example because the mail system's "
                                 "client is missing; the master log (vlmaster.log) says why.");
    const PanelBuild build = builder.Build(Request(0, "DUMMY"));
    EXPECT_TRUE(build.pickerReset);
    EXPECT_EQ(build.keptRow, -1);
    EXPECT_FALSE(build.state.database.shown || build.state.buttonShown);
    EXPECT_EQ(builder.CommonOptions(0), "/D135;/D150") << "a failed build keeps the last options";
}

// A new choice no module serves (or whose module fails) is refused with its
// reason, and the picker goes back to the earlier choice, whose fields stay.
TEST(LogonPanel, AnUnusableNewChoiceKeepsTheEarlierOne) {
    ScriptedPrompter prompter;
    FakeModule module{FullDescription()};
    module.result = 1;
    // The third argument names a module for a system number and gives nullptr when none serves.
    // With OE the warning says no module serves the system instead of blaming the load.
    LogonPanelBuilder builder(module.Call(), prompter, [](int system) { return system == 39 ? "veldummy" : nullptr; });
    PanelRequest request = Request(0, "OE");
    request.earlierRow = FindSystemRow(0, "DUMMY");
    prompter.Expect(Kind::kWarn, "Unable to obtain logon parameters for this system: no module of this system "
                                 "serves Outlook Express/Windows Mail (OE). The earlier choice is kept.");
    const PanelBuild build = builder.Build(request);
    EXPECT_EQ(build.keptRow, request.earlierRow);
    EXPECT_FALSE(build.pickerReset);
    EXPECT_FALSE(build.modified) << "the configuration is as it was";

    PanelRequest served = Request(0, "DUMMY");
    // Row 0 is a valid earlier choice too, and keptRow returns it.
    served.earlierRow = 0;
    prompter.Expect(Kind::kWarn, "Unable to obtain logon parameters for this system: the module for Test System "
                                 "(DUMMY) did not load or did not answer, for example because the mail system's "
                                 "client is missing; the master log (vlmaster.log) says why. The earlier choice "
                                 "is kept.");
    EXPECT_EQ(builder.Build(served).keptRow, 0);
}

// Row 0 shows no button. The table's last row opens help topic 810 without calling the module,
// then either resets the picker or, over an earlier choice, keeps that choice unmodified.
TEST(LogonPanel, NoSystemAndTheMoreInformationRow) {
    ScriptedPrompter prompter;
    FakeModule module{FullDescription()};
    LogonPanelBuilder builder(module.Call(), prompter);
    PanelRequest none = Request(0, "DUMMY");
    none.row = 0;
    EXPECT_FALSE(builder.Build(none).state.buttonShown);
    PanelRequest more = none;
    more.row = static_cast<int>(SystemTable(0).size()) - 1;
    const PanelBuild build = builder.Build(more);
    EXPECT_EQ(build.helpTopic, 810);
    EXPECT_TRUE(build.pickerReset);
    EXPECT_FALSE(build.state.database.shown);
    EXPECT_EQ(module.calls, 0);

    // Over an earlier choice the help opens and the choice stays.
    more.earlierRow = FindSystemRow(0, "DUMMY");
    const PanelBuild kept = builder.Build(more);
    EXPECT_EQ(kept.helpTopic, 810);
    EXPECT_EQ(kept.keptRow, more.earlierRow);
    EXPECT_FALSE(kept.pickerReset || kept.modified);
    EXPECT_EQ(module.calls, 0);
}

// Every buffer is read up to its capacity minus one character, even when no terminator is found.
TEST(LogonPanel, UnterminatedBuffersAreReadWithinTheirCapacity) {
    ScriptedPrompter prompter;
    FakeModule module;
    module.unterminated = true;
    LogonPanelBuilder builder(module.Call(), prompter);
    const PanelBuild build = builder.Build(Request(0, "DUMMY"));
    EXPECT_EQ(build.state.database.caption.size(), LOGON_LABEL_CAP - 1);
    EXPECT_EQ(build.state.databaseCombo.text.size(), LOGON_DATABASE_CAP - 1);
    EXPECT_EQ(builder.CommonOptions(0).size(), LOGON_OPTIONS_CAP - 1);
}

// Generic captions replace the module's empty ones, and the browse hint falls back to a file
// filter for all files. Setting firstRowTop to 200 pushes the button below 370, and it lines up
// with browseLeft.
TEST(LogonPanel, GenericCaptionsForScreenTests) {
    ScriptedPrompter prompter;
    FakeModule module{LogonDescription{}};
    LogonPanelBuilder builder(module.Call(), prompter);
    PanelRequest r = Request(0, "DUMMY");
    r.genericCaptions = true;
    r.layout.firstRowTop = 200;  // a tall page: the button moves beside the browse button
    const LogonPanelState s = builder.Build(r).state;
    EXPECT_EQ(s.database.caption, "Database:");
    EXPECT_EQ(s.user.caption, "UserID:");
    EXPECT_EQ(s.checkCaption, "CheckBox");
    EXPECT_EQ(s.browseHint, "F,All Files (*.*)|*.*|All Files (*.*)|*.*");
    EXPECT_GE(s.buttonTop, 370);
    EXPECT_EQ(s.buttonLeft, TestLayout().browseLeft);
}

// When the address page uses the email page's system, it takes that page's user. Eudora and
// Pegasus also append their file to the email database path, adding a '/' only when one is
// missing. Data type 4 copies the path as it is. A different system keeps the module's defaults.
TEST(LogonPanel, TakeOverOfTheEmailPage) {
    const struct {
        int dataType;
        const char* code;
        const char* emailCode;
        const char* database;
        const char* expected;
    } cases[] = {
        {2, "EUDORA", "EUDORA", "/home/jdoe/eudora", "/home/jdoe/eudora/nndbase.txt"},
        {2, "EUDORA", "EUDORA", "/home/jdoe/eudora/", "/home/jdoe/eudora/nndbase.txt"},
        {2, "PEGASUS", "PEGASUS", "/mail/peg", "/mail/peg/addrbook.pmr"},
        {4, "DUMMY", "DUMMY", "/eml", "/eml"},
        {2, "OUTLOOK", "EUDORA", "/home/jdoe/eudora", "mail.db"},  // other system: defaults
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ScriptedPrompter prompter;
        FakeModule module{FullDescription()};
        LogonPanelBuilder builder(module.Call(), prompter);
        PanelRequest r = Request(c.dataType, c.code);
        ASSERT_GT(r.row, 0);
        r.emailPanel = {FindSystemRow(0, c.emailCode), c.emailCode, c.database, "mailuser"};
        const LogonPanelState s = builder.Build(r).state;
        EXPECT_EQ(s.databaseCombo.text, c.expected);
        EXPECT_EQ(s.userText, std::string(c.code) == c.emailCode ? "mailuser" : "jdoe");
    }
}

// Zero ticked folders gives the "by default" caption, and one folder takes the singular.
// TickedFolders counts only checked items.
TEST(LogonPanel, FolderCountCaptions) {
    EXPECT_EQ(FolderCountCaption(0), "(All folders selected by default)");
    EXPECT_EQ(FolderCountCaption(1), "(1 folder selected)");
    EXPECT_EQ(FolderCountCaption(12), "(12 folders selected)");
    EXPECT_EQ(TickedFolders({{"Inbox", true}, {"Sent", false}, {"Trash", true}}), 2);
}

// Module filters are "description|patterns" pairs. Qt joins them with ";;", writes "*.*" as "*",
// and turns ';'-separated patterns into a space-separated list in parentheses after the
// description. A leading "D," in a browse hint asks for a directory, "F," for a file, and the rest
// after the comma is the filter.
TEST(DialogFilter, ModuleFiltersBecomeQtFilters) {
    EXPECT_EQ(QtDialogFilter("Notes database (*.nsf)|*.nsf|All Files (*.*)|*.*"),
              "Notes database (*.nsf);;All Files (*)");
    EXPECT_EQ(QtDialogFilter("Mail files|*.mbx;*.mbox"), "Mail files (*.mbx *.mbox)");
    EXPECT_EQ(QtDialogFilter(""), "");
    const BrowseRequest folder = ParseBrowseHint("D,HTML files (*.htm)|*.htm|All Files (*.*)|*.*");
    EXPECT_TRUE(folder.directory);
    EXPECT_EQ(folder.filter, "HTML files (*.htm)|*.htm|All Files (*.*)|*.*");
    EXPECT_FALSE(ParseBrowseHint("F,All Files (*.*)|*.*").directory);
}

}  // namespace
