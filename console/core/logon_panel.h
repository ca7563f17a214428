// The logon panel of a picker, without widgets: which rows a module's logon
// panel description shows, where they stand, what they hold, and the checks
// and take-overs of a new choice. The panel widget places its controls from
// the LogonPanelState this builds.
#pragma once

#include "configuration.h"
#include "configuration_session.h"
#include "module.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// The description a module gives, read from the call's buffers.
struct LogonDescription {
    std::string userIdLabel, passwordLabel, databaseLabel, miscLabel, checkBoxLabel;
    std::string userIdDefault, passwordDefault, databaseDefault, miscDefault;
    std::string browseFilter;
    int checkValue = -1;
    std::string commonOptions;
};

// Reads each buffer up to one less than its capacity, so an unterminated
// buffer is never read past its end.
LogonDescription DescriptionOf(const LogonPanel& buffers);

// velcore's com_GetLogonParameters bound to a console: fills the cleared
// buffers (CheckValue -1) and answers 0 when they were filled.
using LogonParametersCall =
    std::function<int(int system, int dataType, int adrType, const char* tag, LogonPanel& buffers)>;

// velcore's com_SystemModule bound to a console: the library name of the
// module serving a system number, or null when none of this system does.
using SystemModuleCall = std::function<const char*(int system)>;

// How a build treats the fields: a new choice empties them and takes the
// module's defaults; a reload keeps what they hold.
enum class PanelMode { kNewChoice, kReload };

// The numbers the main window gives from its own layout.
struct PanelLayout {
    int firstRowTop = 0;
    int fieldOffset = 0;
    int rowStep = 0;
    int captionLeft = 0;   // the database caption's left
    int browseLeft = 0;    // the browse button's left
    int buttonWidth = 0;
    int buttonHeight = 0;
};

// first-row top = picker top + 2 x picker height - 5; field offset = group box
// height / 18 - 1; row step = group box height / 7 - 2.
PanelLayout PanelLayoutOf(int pickerTop, int pickerHeight, int groupBoxHeight);

struct PanelComboState {
    std::vector<std::string> choices;
    int selected = -1;
    std::string text;  // the text the combo shows (typed text may differ from every choice)
};

// Fills a combo from a defaults text: the reload mode keeps `kept` as the
// first and selected choice; several choices are separated by tabs.
PanelComboState FillCombo(PanelMode mode, const std::string& kept, const std::string& defaults);

struct PanelRowState {
    bool shown = false;
    std::string caption;
    int captionTop = 0;
    int fieldTop = 0;
    bool masked = false;  // user and password rows only
};

struct LogonPanelState {
    PanelRowState database, user, password, misc;
    PanelComboState databaseCombo, miscCombo;
    std::string userText, passwordText;
    bool browseShown = false;
    std::string browseCaption;
    std::string browseHint;  // "<filter>|All Files (*.*)|*.*", read back by the browse handler
    bool checkShown = false;
    std::string checkCaption;
    bool checked = false;
    int checkTop = 0;
    // "Folders..." on source panels, "Test Logon" on target panels.
    bool buttonShown = false;
    int buttonTop = 0;
    int buttonLeft = 0;
    // Source panels: the folder-count label beside the button.
    bool folderCountShown = false;
    std::string folderCountCaption;
    int folderCountTop = 0;
    int folderCountLeft = 0;
};

// "(All folders selected by default)", "(1 folder selected)", "(%d folders selected)".
std::string FolderCountCaption(int ticked);
int TickedFolders(const std::vector<FolderItem>& folders);

// The e-mail panel of the same side, whose values a new choice of the same
// system on another page takes over.
struct EmailPanelValues {
    int row = 0;
    std::string code;
    std::string database, userId;
};

struct PanelRequest {
    int dataType = 0;
    PanelMode mode = PanelMode::kNewChoice;
    int row = 0;              // the picker's choice
    int earlierRow = -1;      // on a new choice, the row chosen before it
    int otherSideRow = -1;    // the other side's picker, or -1 for none
    PageConfiguration current;  // what the fields hold now
    bool genericCaptions = false;  // /SCREENTEST
    int tickedFolders = 0;         // in the matching convert list
    EmailPanelValues emailPanel;
    PanelLayout layout;
};

struct PanelBuild {
    LogonPanelState state;
    bool pickerReset = false;  // the picker goes back to "Please select..."
    // A choice that cannot be used: the picker goes back to this row and the
    // fields keep what they held (-1: not so).
    int keptRow = -1;
    int helpTopic = 0;         // a help topic to open, 0 for none
    bool modified = false;     // the configuration's changed flag is raised
};

// Builds the panels of a console: asks the module for its description, warns
// through the prompter, and keeps the common options of the last panel
// built per DataType.
class LogonPanelBuilder {
public:
    LogonPanelBuilder(LogonParametersCall call, ConfigurationPrompter& prompter,
                      SystemModuleCall moduleOf = {});

    PanelBuild Build(const PanelRequest& request);
    const std::string& CommonOptions(int dataType) const;

private:
    LogonParametersCall call_;
    SystemModuleCall moduleOf_;
    ConfigurationPrompter& prompter_;
    std::array<std::string, 8> commonOptions_;
};

// The empty panel of a reset: every row hidden, fields emptied, box cleared.
LogonPanelState ResetPanelState();

// A picker closed: a different row is a new choice; the same row rebuilds
// the panel in the reload mode, keeping what the user typed.
PanelMode ModeAfterPickerClosed(int rowBefore, int rowAfter);

// The object-name prefix of a panel's controls, "emailfrom" to "taskto".
const char* PanelPrefix(int dataType);
