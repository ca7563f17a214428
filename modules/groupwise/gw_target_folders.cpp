/*
 * Finds or creates the GroupWise folders that imported mail is written into, keeping the results
 * in the session. CreateRootFolder picks the writers' root: the account's root folder, the cabinet
 * itself under /D49, or a cabinet subfolder it finds or creates. CreateGWFolder walks a
 * '^'-separated path below a parent, creating the missing levels. Both CreateGWFolder and
 * find_existing_folder replace Session().targetFolder with the folder they end on. Found folders
 * are matched by name in any case.
 */
#include "gw_target_folders.h"

#include "gw_session.h"
#include "gw_settings.h"
#include "gw_text.h"
#include "velcore.h"

#include <strings.h>

#include <string>

namespace {

constexpr char kImportedDescription[] = "Imported by Velmora Migrator";

// A subfolder of Parent named Name (any case), or null.
bool FindSubfolder(const std::string& Name, gw::IGWFolder* Parent, Ref<gw::IGWFolder>* Found) {
    Ref<gw::IGWFolders> folders;
    if (com::Failed(OpenAs(gw::IID_IGWFolders, &folders.p, [&](com::IDispatch** o) { return Parent->get_Folders(o); })))
        return false;
    gw::LONG count = 0;
    folders->get_Count(&count);
    DebugLine("debug: existing folder count: " + std::to_string(count));
    // GroupWise collections are indexed from 1. Items that cannot be fetched are skipped rather
    // than ending the search.
    for (gw::LONG i = 1; i <= count; ++i) {
        Ref<gw::IGWFolder> folder;
        if (com::Failed(ItemAs(folders.p, I4Arg(i).v, gw::IID_IGWFolder, &folder.p))) continue;
        const std::string name = ReadText([&](com::BSTR* b) { return folder->get_Name(b); });
        if (strcasecmp(name.c_str(), Name.c_str())) continue;
        // The swap hands the reference to Found, so the local Ref releases nothing.
        std::swap(Found->p, folder.p);
        return true;
    }
    return false;
}

// Adds a subfolder named Name to Parent.
int AddSubfolder(const std::string& Name, gw::IGWFolder* Parent, Ref<gw::IGWFolder>* Made) {
    DebugLine("debug: at get_Folders");
    Ref<com::IDispatch> raw;
    if (com::Failed(Parent->get_Folders(&raw.p)) || !raw) {
        com_Log("VL Warning: get_Folders failed in CreateGWFolder");
        return GWFOLDER_NO_FOLDERS;
    }
    Ref<gw::IGWFolders> folders;
    if (com::Failed(com::Query(raw.p, gw::IID_IGWFolders, &folders.p))) {
        com_Log("VL Warning: QueryInterface failed in CreateGWFolder");
        return GWFOLDER_NO_QUERY;
    }
    Ref<com::IDispatch> added;
    const com::HRESULT hr = folders->Add(TextArg(Name).v, com::Variant().v, &added.p);
    // A failed Add, a null result and a failed query all return the same code, with hr logged.
    if (com::Failed(hr) || !added || com::Failed(com::Query(added.p, gw::IID_IGWFolder, &Made->p))) {
        com_Log("VL Warning: unable to create subfolder, error=%lu", static_cast<unsigned long>(hr));
        return GWFOLDER_NOT_MADE;
    }
    DebugLine("debug: at put_Description");
    com::Bstr description(com::SysAllocString(com::Utf8ToUtf16(kImportedDescription).c_str()));
    // The result of put_Description is not checked, so a folder without a description still counts
    // as made.
    Made->p->put_Description(description.p);
    return GWFOLDER_OK;
}

}  // namespace

int find_existing_folder(const std::string& Name, gw::IGWFolder* Parent) {
    DebugLine("debug: in find_existing_folder (" + Name + ")");
    Ref<gw::IGWFolder> found;
    if (!FindSubfolder(Name, Parent, &found)) {
        DebugLine("debug: folder not found");
        return 0;
    }
    DebugLine("debug: found folder");
    GwSession& g = Session();
    // The previous target is released only when a match is found; a miss leaves it in place.
    com::SafeRelease(g.targetFolder.p);
    std::swap(g.targetFolder.p, found.p);
    return 1;
}

int CreateRootFolder(const std::string& RootName) {
    const GwSettings& s = Settings();
    GwSession& g = Session();
    DebugLine("debug: at CreateRootFolder: " + RootName + ", suppressGroup=" + std::to_string(s.suppressLevels ? 1 : 0));
    com::SafeRelease(g.targetRoot.p);
    // Results: "root" in any case gives the account's root folder (0, or 2 if it cannot be
    // opened). No cabinet gives 1 and a failed query gives 2. Using the cabinet under /D49, or an
    // existing subfolder, gives 1; a newly made folder gives 0 and a failed creation gives 3.
    if (!strcasecmp(RootName.c_str(), "root"))
        return com::Failed(OpenAs(gw::IID_IGWFolder, &g.targetRoot.p,
                                  [&](com::IDispatch** o) { return g.account->get_RootFolder(o); }))
                   ? 2
                   : 0;
    Ref<com::IDispatch> raw;
    if (com::Failed(g.account->get_Cabinet(&raw.p)) || !raw) {
        com_Log("Cabinet not found");
        return 1;
    }
    Ref<gw::IGWFolder> cabinet;
    if (com::Failed(com::Query(raw.p, gw::IID_IGWFolder, &cabinet.p))) return 2;
    if (s.suppressLevels) {
        std::swap(g.targetRoot.p, cabinet.p);
        return 1;
    }
    Ref<gw::IGWFolder> found;
    if (FindSubfolder(RootName, cabinet.p, &found)) {
        DebugLine("debug: match on " + RootName);
        std::swap(g.targetRoot.p, found.p);
        return 1;
    }
    Ref<gw::IGWFolder> made;
    // CreateGWFolder also sets targetFolder, so after a creation the target folder is this root
    // until something replaces it.
    if (CreateGWFolder(RootName, cabinet.p, &made) != GWFOLDER_OK) return 3;
    std::swap(g.targetRoot.p, made.p);
    return 0;
}

int CreateGWFolder(const std::string& Path, gw::IGWFolder* Parent, Ref<gw::IGWFolder>* Folder) {
    const GwSettings& s = Settings();
    DebugLine("debug: at CreateGWFolder (" + Path + ")");
    std::string rest = Path;
    for (char& c : rest)
        if (c == '/' || c == ':' || c == '\\') c = '_';
    if (rest != Path)
        com_Log("VL Warning: folder %s is written as %s: GroupWise folder names hold no ':', '/' or '\\'",
                Path.c_str(), rest.c_str());
    // AddRef balances the release when parent's Ref goes or is swapped, because the caller keeps
    // its own reference.
    Parent->AddRef();
    Ref<gw::IGWFolder> parent;
    parent.p = Parent;
    while (true) {
        // Under /NOSUBFOLDERS a '^' does not split the path, so "Work^A_B" is one folder;
        // otherwise it is "Work" containing "A_B".
        const size_t caret = s.subFolders ? rest.find('^') : std::string::npos;
        std::string level = rest.substr(0, caret);
        rest = caret == std::string::npos ? std::string() : rest.substr(caret + 1);
        char mapped[1024] = "";
        // When com_FMLookup returns nonzero, its text replaces the level name before the level is
        // searched for or created.
        if (com_FMLookup(level.c_str(), mapped, sizeof mapped)) level = mapped;
        Ref<gw::IGWFolder> next;
        if (!FindSubfolder(level, parent.p, &next)) {
            // The first level that cannot be made returns AddSubfolder's code, leaving
            // targetFolder and Folder unchanged.
            if (const int made = AddSubfolder(level, parent.p, &next); made != GWFOLDER_OK) return made;
        }
        std::swap(parent.p, next.p);
        if (caret == std::string::npos) break;
    }
    GwSession& g = Session();
    com::SafeRelease(g.targetFolder.p);
    // The session takes its own reference, and the caller gets parent's through the swap.
    g.targetFolder.p = parent.p;
    g.targetFolder.p->AddRef();
    com::SafeRelease(Folder->p);
    std::swap(Folder->p, parent.p);
    DebugLine("debug: end CreateGWFolder");
    return GWFOLDER_OK;
}
