/*
 * Fills a convert list with the folders a source module reports. LoadFoldersFromSource checks the
 * panel's system and switch string, empties the list, loads velcore's modules and logs on. It then
 * has the module call ReceiveFolderName once per folder text. A file-scope pointer, set only
 * inside a TargetScope block, tells that callback which list and type to fill. BeginSourceLoad,
 * AddSourceFolder and EndSourceLoad run in that order, and the last one sorts and checks the list.
 */
#include "folder_source_load.h"

#include "batch_variables.h"
#include "console_prompter.h"
#include "folder_name.h"
#include "folder_text.h"
#include "switch_strings.h"
#include "system_picker.h"

#include <string>

namespace {

// The list a load is filling while the source module lists its folders.
struct FolderTarget {
    FolderListsModel* lists;
    size_t type;
    bool itemCounts;
};
// Null outside a folder listing, so a callback arriving then adds nothing. While set, it points at
// a stack object that lives only for the listing.
const FolderTarget* gTarget = nullptr;

// Points ReceiveFolderName at a list for the length of one folder listing.
class TargetScope {
public:
    explicit TargetScope(const FolderTarget& target) { gTarget = &target; }
    ~TargetScope() { gTarget = nullptr; }
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;
};

}  // namespace

int ReceiveFolderName(const char* folderText) {
    if (!gTarget || !folderText) return 0;
    FolderText folder;
    if (!ParseFolderText(folderText, folder)) return 0;
    // Only folders of the page's own class are kept: a mail load (type 0) drops a text whose class
    // is 1, and a negative class is dropped too.
    if (folder.fclass < 0 || static_cast<size_t>(folder.fclass) != gTarget->type) return 0;
    std::optional<long long> count;
    if (gTarget->itemCounts) count = folder.items;
    // The module's file-form path is turned into shown form and cut to kItemTextMax bytes before
    // the list gets it.
    gTarget->lists->AddSourceFolder(gTarget->type, CutItemText(UnescapeFolderName(folder.path)), count);
    return 0;
}

FolderLoadResult LoadFoldersFromSource(const VelcoreApi& velcore, const LogonTestPanel& source,
                                       const FolderLoadContext& context, FolderListsModel& lists,
                                       ConsolePrompter& prompter) {
    const ChosenSystem chosen = ChosenSystemOfRow(source.dataType, source.row);
    if (source.row <= 0 || chosen.system < 0) {
        prompter.Warn(std::string(kSourceUndefined));
        return FolderLoadResult::kNoSystem;
    }
    const auto substitute = [&context](std::string_view value) {
        return SubstituteVariables(value, context.firstRow, context.now);
    };
    const SwitchString switches = BuildFolderListString(context.commandLinePrefix, *context.options, substitute);
    if (!switches.ok()) {
        prompter.Warn(switches.refused);
        return FolderLoadResult::kRefused;
    }
    // Source pages are 0, 2, 4 and 6, so page 4 fills the list of type 2 (calendar).
    const size_t type = static_cast<size_t>(source.dataType / 2);
    lists.BeginSourceLoad(type);

    velcore.UpdateParams(switches.text.c_str());
    if (velcore.LoadLibraries(chosen.system, -1) != 0) return FolderLoadResult::kNotLoaded;
    // Decides whether an IMAP logon stays open after the listing: either the switches turn on SSL
    // or the database field holds the keep-open port text.
    const bool ssl = switches.ssl || source.fields.database.find(kKeepOpenPort) != std::string::npos;
    PageConfiguration fields = source.fields;
    for (std::string* text : {&fields.database, &fields.misc, &fields.userId, &fields.password})
        *text = substitute(*text);

    if (context.busy) context.busy(true);
    LogonDatabase database;
    if (LogonTwice(velcore, 1, fields, "LogonTest", chosen.adrType, chosen.code, database) != 0) {
        velcore.Terminate();
        if (context.busy) context.busy(false);
        prompter.Warn(std::string(kSourceLogonFailed));
        return FolderLoadResult::kLogonFailed;
    }
    velcore.ExpandEnv(database.data(), database.size());
    {
        const FolderTarget target{&lists, type, context.itemCounts};
        const TargetScope scope(target);
        velcore.GetFolderNames(database.data(), &ReceiveFolderName);
    }
    lists.EndSourceLoad(type, context.leaveUnchecked);
    if (context.busy) context.busy(false);
    if (!(chosen.system == kImapSystem && ssl)) velcore.Terminate();
    return FolderLoadResult::kLoaded;
}
