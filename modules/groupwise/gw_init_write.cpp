/*
 * Opens the mail target folder for each source folder that InitWrite names. The first call after a
 * logon makes the root folder, and the folder path is trimmed of its leading levels when levels
 * are suppressed. An Inbox path can point the session's target folder at the mailbox folder
 * instead of a subfolder. ClaimTargetFolder reads Session().targetFolder, claims it by its
 * GroupWise folder id in gMailFolderClaims and then learns the keys its items already carry for
 * the duplicate test.
 */
#include "gw_init_write.h"

#include "gw_mail_writer.h"
#include "gw_session.h"
#include "gw_settings.h"
#include "gw_target_folders.h"
#include "module.h"
#include "target_folder_claims.h"
#include "velcore.h"

#include <strings.h>

#include <string>

// Worked example: with two levels suppressed, "A^B^C" skips past two carets and gives "C". "A" has
// no caret, so the whole name comes back.
std::string TargetFolderName(const std::string& FolderName) {
    const GwSettings& s = Settings();
    if (!s.suppressLevels) return FolderName;
    size_t at = 0;
    for (int level = 0; level < s.suppressedLevels; ++level) {
        const size_t caret = FolderName.find('^', at);
        if (caret == std::string::npos) return FolderName;
        at = caret + 1;
    }
    return FolderName.substr(at);
}

namespace {

// GroupWise finds a subfolder by its name without regard to case, and the
// folder map, /NOSUBFOLDERS, the levels dropped and the Inbox into Mailbox
// can bring two source folders to one folder: the folder's id tells.
TargetFolderClaims gMailFolderClaims(false);

// A folder without an id is not claimed. Whether the write is ready depends only on
// LearnMailTargetKeys.
int ClaimTargetFolder(const std::string& Source) {
    GwSession& g = Session();
    const std::string id = ReadText([&](com::BSTR* b) { return g.targetFolder->get_FolderID(b); });
    const std::string name = ReadText([&](com::BSTR* b) { return g.targetFolder->get_Name(b); });
    if (!id.empty()) gMailFolderClaims.Claim(id, Source, name);
    return LearnMailTargetKeys() ? INITWRITE_READY : INITWRITE_FAILED;
}

}  // namespace

int InitMailWrite(const mdat* Record, const char* FolderName) {
    const GwSettings& s = Settings();
    GwSession& g = Session();
    const std::string name = TargetFolderName(FolderName ? FolderName : "");
    // With no root, this is the first folder since logon. Earlier claims are cleared and the root
    // is made from the record's group folder, or from the configured root name when the record has
    // none.
    if (!g.targetRoot) {
        gMailFolderClaims.Clear();  // a new logon writes anew
        CreateRootFolder(Record && Record->GroupFolder[0] ? Record->GroupFolder : s.rootName);
    }
    // Checked again because CreateRootFolder can leave the root unset.
    if (!g.targetRoot) {
        com_Log("VL Error: Unable to find or create the root folder %s", Record ? Record->GroupFolder : "");
        return INITWRITE_FAILED;
    }
    constexpr char kInbox[] = "Inbox";
    // sizeof kInbox - 1 is 5, the letters of "Inbox". The test looks at the name's end, ignoring
    // case, so "Mail^INBOX" matches. It applies only when a mailbox folder is known.
    if (s.inboxToMailbox && name.size() >= sizeof kInbox - 1 &&
        !strcasecmp(name.c_str() + name.size() - (sizeof kInbox - 1), kInbox) && g.mailboxFolder) {
        // The old target is released before the pointer is copied, and AddRef gives the copy its
        // own reference.
        com::SafeRelease(g.targetFolder.p);
        g.targetFolder.p = g.mailboxFolder.p;
        g.targetFolder.p->AddRef();
        return ClaimTargetFolder(FolderName ? FolderName : "");
    }
    Ref<gw::IGWFolder> folder;
    // Any result other than GWFOLDER_OK is logged with its code and fails this folder.
    if (const int made = CreateGWFolder(name, g.targetRoot.p, &folder); made != GWFOLDER_OK) {
        com_Log("VL Warning: CreateGWFolder failed: %d", made);
        return INITWRITE_FAILED;
    }
    return ClaimTargetFolder(FolderName ? FolderName : "");
}
