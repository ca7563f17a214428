/*
 * Turns a module's logon panel description into panel state without widgets. Build checks a new
 * choice against the other side, asks the module through the bound call to fill its buffers, and
 * reads them with DescriptionOf. It then stacks the shown rows downward from the layout's first
 * top, fills the combos with FillCombo, and places the button, plus the folder count on source
 * panels, after the last row. A refused choice either restores the earlier row or resets the
 * picker. The builder keeps each DataType's last common options for CommonOptions.
 */
#include "logon_panel.h"

#include "system_picker.h"
#include "system_tables.h"
#include "text_util.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Systems whose module serves both sides of one job.
constexpr std::array<int, 8> kSystemsForBothSides = {5, 6, 16, 18, 40, 42, 47, 49};

// The panel button's left moves to the browse button's below this top.
constexpr int kButtonBelowBrowseTop = 370;

// Stops at the first NUL or after N - 1 characters, so the last byte is never read and a full
// buffer yields N - 1 characters.
template <size_t N>
std::string Bounded(const char (&buffer)[N]) {
    return std::string(buffer, strnlen(buffer, N - 1));
}

// A caption that begins with "password" hides its row's text.
bool IsPasswordCaption(const std::string& caption) {
    return velcore::StartsWithNoCase(caption, "password");
}

// Why a new choice cannot stand beside the other side's system, or empty.
std::string Refusal(int dataType, const ChosenSystem& chosen, const ChosenSystem& other) {
    // The .msg rule covers only the e-mail pair: as source, a new choice other than OUTLOOK is
    // refused while the target is MSG; as target, MSG is refused unless the source is OUTLOOK.
    if ((dataType == 0 && other.code == "MSG" && chosen.code != "OUTLOOK") ||
        (dataType == 1 && chosen.code == "MSG" && other.code != "OUTLOOK"))
        return ".msg files can be created only from Outlook";
    // The same system on both sides is refused unless it is listed in kSystemsForBothSides: system
    // 5 on both sides passes, system 7 does not.
    if (chosen.system == other.system &&
        std::find(kSystemsForBothSides.begin(), kSystemsForBothSides.end(), chosen.system) ==
            kSystemsForBothSides.end())
        return "Please enter different values for Convert-From and Convert-To";
    return {};
}

// A '/' is added only when the directory does not already end in one, so "C:/mail" and "C:/mail/"
// both give "C:/mail/nndbase.txt", and an empty directory gives "/nndbase.txt".
void AppendFileName(std::string& directory, const char* name) {
    if (directory.empty() || directory.back() != '/') directory += '/';
    directory += name;
}

// Why a chosen system gives no logon panel: no module here serves it, or its
// module did not load or answer (a missing client library, say), which the
// master log tells in full.
std::string UnusableSystemMessage(int dataType, int row, bool unserved, bool earlierKept) {
    const SystemRow& chosen = SystemTable(dataType)[static_cast<size_t>(row)];
    const std::string name = std::string(chosen.display) + " (" + chosen.code + ")";
    std::string text = "Unable to obtain logon parameters for this system: ";
    text += unserved ? "no module of this system serves " + name + "."
                     : "the module for " + name +
                           " did not load or did not answer, for example because the mail system's "
                           "client is missing; the master log (vlmaster.log) says why.";
    if (earlierKept) text += " The earlier choice is kept.";
    return text;
}

}  // namespace

LogonDescription DescriptionOf(const LogonPanel& b) {
    LogonDescription d;
    d.userIdLabel = Bounded(b.UserIdLabel);
    d.passwordLabel = Bounded(b.PasswordLabel);
    d.databaseLabel = Bounded(b.DatabaseLabel);
    d.miscLabel = Bounded(b.MiscLabel);
    d.checkBoxLabel = Bounded(b.CheckBoxLabel);
    d.userIdDefault = Bounded(b.UserIdDefault);
    d.passwordDefault = Bounded(b.PasswordDefault);
    d.databaseDefault = Bounded(b.DatabaseDefault);
    d.miscDefault = Bounded(b.MiscDefault);
    d.browseFilter = Bounded(b.BrowseFilter);
    d.checkValue = b.CheckValue;
    d.commonOptions = Bounded(b.CommonOptions);
    return d;
}

PanelLayout PanelLayoutOf(int pickerTop, int pickerHeight, int groupBoxHeight) {
    PanelLayout layout;
    // With pickerTop 100, pickerHeight 20 and groupBoxHeight 180, this gives firstRowTop 135,
    // fieldOffset 9 and rowStep 23 (180 / 7 = 25, minus 2). The left positions and button sizes
    // stay 0 for the caller to set.
    layout.firstRowTop = pickerTop + 2 * pickerHeight - 5;
    layout.fieldOffset = groupBoxHeight / 18 - 1;
    layout.rowStep = groupBoxHeight / 7 - 2;
    return layout;
}

PanelComboState FillCombo(PanelMode mode, const std::string& kept, const std::string& defaults) {
    PanelComboState combo;
    // On reload, keep is kept. On a new choice it is an empty string, so only empty pieces count
    // as duplicates.
    const std::string& keep = mode == PanelMode::kReload ? kept : std::string();
    if (mode == PanelMode::kReload) {
        combo.choices.push_back(keep);
        combo.selected = 0;
    }
    if (defaults.find('\t') != std::string::npos) {
        size_t start = 0;
        // The <= also reads the text after the last tab. For example, reload with kept "a" and
        // defaults "a\tb\t" gives the pieces "a", "b" and "", of which only "b" is added: choices
        // are ["a","b"], with "a" selected.
        while (start <= defaults.size()) {
            size_t end = defaults.find('\t', start);
            if (end == std::string::npos) end = defaults.size();
            const std::string piece = defaults.substr(start, end - start);
            if (!piece.empty() && piece != keep) combo.choices.push_back(piece);
            start = end + 1;
        }
        if (mode == PanelMode::kNewChoice || combo.selected < 0) combo.selected = 0;
    } else {
        // Without tabs, the whole text is one choice, skipped when it equals keep. A new choice
        // with empty defaults therefore leaves no choices: selected is -1 and text stays empty.
        if (defaults != keep) combo.choices.push_back(defaults);
        if (combo.selected < 0) combo.selected = 0;
    }
    if (combo.choices.empty()) combo.selected = -1;
    if (combo.selected >= 0) combo.text = combo.choices[static_cast<size_t>(combo.selected)];
    return combo;
}

std::string FolderCountCaption(int ticked) {
    if (ticked == 0) return "(All folders selected by default)";
    if (ticked == 1) return "(1 folder selected)";
    return "(" + std::to_string(ticked) + " folders selected)";
}

int TickedFolders(const std::vector<FolderItem>& folders) {
    return static_cast<int>(
        std::count_if(folders.begin(), folders.end(), [](const FolderItem& f) { return f.checked; }));
}

LogonPanelState ResetPanelState() { return {}; }

PanelMode ModeAfterPickerClosed(int rowBefore, int rowAfter) {
    return rowBefore == rowAfter ? PanelMode::kReload : PanelMode::kNewChoice;
}

const char* PanelPrefix(int dataType) {
    static constexpr std::array<const char*, 8> kPrefixes = {
        "emailfrom", "emailto", "abfrom", "abto", "calfrom", "calto", "taskfrom", "taskto"};
    return kPrefixes.at(static_cast<size_t>(dataType));
}

LogonPanelBuilder::LogonPanelBuilder(LogonParametersCall call, ConfigurationPrompter& prompter,
                                     SystemModuleCall moduleOf)
    : call_(std::move(call)), moduleOf_(std::move(moduleOf)), prompter_(prompter) {}

// at() throws std::out_of_range outside 0 to 7. The string stays empty until a Build for that
// DataType got past the module call.
const std::string& LogonPanelBuilder::CommonOptions(int dataType) const {
    return commonOptions_.at(static_cast<size_t>(dataType));
}

PanelBuild LogonPanelBuilder::Build(const PanelRequest& request) {
    PanelBuild build;
    LogonPanelState& s = build.state;
    const bool newChoice = request.mode == PanelMode::kNewChoice;
    // Even DataTypes are source panels and odd ones are targets; dataType ^ 1 gives the other side
    // of the same page.
    const bool source = request.dataType % 2 == 0;
    // The fields start from what they hold; a new choice empties the texts.
    s.databaseCombo.text = newChoice ? std::string() : request.current.database;
    s.miscCombo.text = newChoice ? std::string() : request.current.misc;
    s.userText = newChoice ? std::string() : request.current.userId;
    s.passwordText = newChoice ? std::string() : request.current.password;
    s.checked = request.current.checkValue;
    build.modified = newChoice;

    // With no system row chosen, only the texts go out and every row stays hidden.
    if (request.row <= 0) return build;
    s.browseCaption = source ? "B&rowse" : "Bro&wse";

    // A new choice that cannot be used must not wipe the configured one: the
    // picker goes back to the earlier row and the fields keep their values.
    const bool keep = newChoice && request.earlierRow >= 0;
    // Returns a copy of build as it stands, so a helpTopic set before the refusal goes out with
    // it.
    const auto refuse = [&] {
        if (keep) {
            build.keptRow = request.earlierRow;
            build.modified = false;
        } else {
            build.pickerReset = true;
        }
        return build;
    };
    const ChosenSystem chosen = ChosenSystemOfRow(request.dataType, request.row);
    if (chosen.moreInformation) {
        build.helpTopic = kMoreInformationTopic;
        return refuse();
    }
    // A row without a system gives an empty panel but, unlike a refusal, leaves the picker where
    // it is.
    if (chosen.system == -1) return build;

    if (newChoice && request.otherSideRow >= 0) {
        const ChosenSystem other = ChosenSystemOfRow(request.dataType ^ 1, request.otherSideRow);
        const std::string refusal = Refusal(request.dataType, chosen, other);
        if (!refusal.empty()) {
            prompter_.Warn(keep ? refusal + ". The earlier choice is kept." : refusal);
            return refuse();
        }
    }

    // The buffers are zeroed and CheckValue is set to -1, so a field the module leaves alone reads
    // as empty and the tick keeps its current state.
    LogonPanel buffers{};
    buffers.CheckValue = -1;
    if (call_(chosen.system, request.dataType, chosen.adrType, chosen.code.c_str(), buffers) != 0) {
        // unserved is true only when a lookup is bound and finds no module; without a lookup,
        // every failure is reported as a module that did not load.
        prompter_.Warn(UnusableSystemMessage(request.dataType, request.row,
                                             moduleOf_ && !moduleOf_(chosen.system), keep));
        return refuse();
    }
    LogonDescription d = DescriptionOf(buffers);
    // Stored before the /SCREENTEST captions replace the others, so the common options stay the
    // module's own.
    commonOptions_.at(static_cast<size_t>(request.dataType)) = d.commonOptions;
    if (request.genericCaptions) {
        d.userIdLabel = "UserID:";
        d.passwordLabel = "Password:";
        d.databaseLabel = "Database:";
        d.miscLabel = "Misc:";
        d.checkBoxLabel = "CheckBox";
        d.browseFilter = "F,All Files (*.*)|*.*";
    }

    const PanelLayout& layout = request.layout;
    int top = layout.firstRowTop;
    // Rows go in the fixed order database, user, password, misc, each taking the current top, so
    // hidden rows leave no gap.
    const auto place = [&](PanelRowState& row, const std::string& caption) {
        row.shown = true;
        row.caption = caption;
        row.captionTop = top;
        row.fieldTop = top + layout.fieldOffset;
        top += layout.rowStep;
    };
    if (!d.databaseLabel.empty()) {
        place(s.database, d.databaseLabel);
        s.databaseCombo = FillCombo(request.mode, request.current.database, d.databaseDefault);
        if (!d.browseFilter.empty()) {
            s.browseShown = true;
            s.browseHint = d.browseFilter + "|All Files (*.*)|*.*";
        }
    }
    // Password rows are always masked, whatever the mask setting: a password
    // is never shown on the screen.
    if (!d.userIdLabel.empty()) {
        place(s.user, d.userIdLabel);
        // The user row is masked only when its caption starts with "password".
        s.user.masked = IsPasswordCaption(d.userIdLabel);
        if (newChoice) s.userText = d.userIdDefault;
    }
    if (!d.passwordLabel.empty()) {
        place(s.password, d.passwordLabel);
        s.password.masked = true;
        if (newChoice) s.passwordText = d.passwordDefault;
    }
    if (!d.miscLabel.empty()) {
        place(s.misc, d.miscLabel);
        s.miscCombo = FillCombo(request.mode, request.current.misc, d.miscDefault);
    }
    if (!d.checkBoxLabel.empty()) {
        s.checkShown = true;
        s.checkCaption = d.checkBoxLabel;
        // A new choice takes the module's tick unless the module gave -1; a reload keeps the
        // current one.
        if (newChoice && d.checkValue != -1) s.checked = d.checkValue != 0;
        // With firstRowTop 135 and rowStep 23, three shown rows leave top at 204. The check box
        // then sits at 209 and the button at 217; without a check box, the button sits at 209.
        s.checkTop = top + 5;
        top += layout.rowStep - 10;
    } else {
        top += 5;
    }

    s.buttonShown = true;
    s.buttonTop = top;
    // Below top 370 the button lines up with the database caption; from 370 down it lines up with
    // the browse button.
    s.buttonLeft = top < kButtonBelowBrowseTop ? layout.captionLeft : layout.browseLeft;
    if (source) {
        s.folderCountShown = true;
        s.folderCountCaption = FolderCountCaption(request.tickedFolders);
        s.folderCountTop = s.buttonTop + layout.buttonHeight / 5;
        s.folderCountLeft = s.buttonLeft + layout.buttonWidth + 20;
    }

    const EmailPanelValues& email = request.emailPanel;
    // On the non-e-mail pages, a new choice of the e-mail panel's system takes that panel's
    // database and user ID. For the address book source, Eudora and Pegasus also get their address
    // file appended, so "C:/eudora" becomes "C:/eudora/nndbase.txt".
    if (newChoice && request.dataType >= 2 && email.row > 0 && email.code == chosen.code) {
        s.databaseCombo.text = email.database;
        s.userText = email.userId;
        if (request.dataType == 2 && chosen.code == "EUDORA")
            AppendFileName(s.databaseCombo.text, "nndbase.txt");
        if (request.dataType == 2 && chosen.code == "PEGASUS")
            AppendFileName(s.databaseCombo.text, "addrbook.pmr");
    }
    return build;
}
