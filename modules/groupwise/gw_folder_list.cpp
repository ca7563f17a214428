/*
 * Builds the session's folder list. WalkFolder descends the GroupWise folder tree depth-first,
 * with g.depth tracked by DepthStep. It lists each folder below the root that is not hidden and
 * passes the shared, type and query filters. CreateFolderpaths later turns each entry's parent and
 * name into display and sort paths. The task and address-book entries are added through
 * AddFolderEntry, which caps the list at kMaxGwFolders. FindGWFolder reopens a listed folder by
 * its stored folder ID, and SortFolderList orders the entries without regard to case.
 */
#include "gw_folder_list.h"

#include "gw_address_books.h"
#include "gw_query.h"
#include "gw_session.h"
#include "gw_settings.h"
#include "gw_text.h"
#include "module.h"
#include "velcore.h"

#include <strings.h>

#include <algorithm>

namespace {

constexpr size_t kFolderNameMax = 255;
constexpr size_t kFolderPathMax = 511;
// Time limit, in milliseconds, given to the task query: 60000 is one minute.
constexpr int kTaskCountQueryLimitMs = 60000;

// Folder types never listed (their subfolders are).
constexpr com::LONG kContactsFolderType = 14, kChecklistFolderType = 16;
// The type of a folder the user (or the mail writer) made.
constexpr com::LONG kPersonalFolderType = 4;
// Folder types whose entries get FCLASS_CALENDAR.
constexpr com::LONG kCalendarClassTypes[] = {gw::egwFolderCalendar, 15};

bool PassesFilters(const std::string& name, com::LONG type, com::LONG shared) {
    const GwSettings& s = Settings();
    if (s.sharedFilter != -1) {
        const int m = s.sharedFilter;
        // -1 turns the shared filter off; otherwise bit 1 admits shared 0, bit 2 shared 1, and bit
        // 4 shared 2. With 5, shared 0 and 2 pass and shared 1 is skipped.
        if (!((m & 4 && shared == 2) || (m & 1 && shared == 0) || (m & 2 && shared == 1))) {
            com_Log("VL Info: Skipping folder with shared value %d: %s", static_cast<int>(shared),
                    name.c_str());
            return false;
        }
    }
    // A type filter admits only folders of exactly that type.
    if (s.typeFilter != -1 && type != s.typeFilter) {
        com_Log("VL Info: Skipping folder with folder type %d: %s", static_cast<int>(type), name.c_str());
        return false;
    }
    if (s.noQueryFolders && type == gw::egwFolderQuery) {
        com_Log("VL Info: Skipping query folder %s", name.c_str());
        return false;
    }
    return true;
}

// The first folder of its kind names the mailbox, the sent items or the
// calendar, unless a switch named it.
void NoteSpecialFolder(const std::string& name, com::LONG type) {
    GwSettings& s = Settings();
    GwNamesFound& found = NamesFound();
    // Only the first folder of a kind fills its setting: later ones find named already true, and a
    // name given by switch is never overwritten.
    auto take = [&](com::LONG kind, bool bySwitch, bool& named, std::string& setting) {
        if (type != kind || bySwitch || named) return;
        setting = name;
        named = true;
    };
    take(gw::egwFolderMailbox, s.mailboxNameBySwitch, found.mailbox, s.mailboxName);
    take(gw::egwFolderSentItems, s.sentItemsNameBySwitch, found.sentItems, s.sentItemsName);
    take(gw::egwFolderCalendar, s.calendarNameBySwitch, found.calendar, s.calendarName);
}

// A folder's name as the list shows it: '^' would read as a level.
std::string ListedName(const std::string& name) {
    // '^' joins levels in display paths, so a '^' inside a name is turned into '<' before the name
    // is cut to kFolderNameMax bytes.
    const std::string whole = Replaced(name, '^', '<');
    std::string listed(CutUtf8(whole, kFolderNameMax));
    if (listed.size() < whole.size())
        com_Log("VL Warning: folder name %s is cut to %zu bytes: %s", whole.c_str(), listed.size(), listed.c_str());
    return listed;
}

void ListFolder(gw::IGWFolder* folder, const std::string& name, const std::string& parent, com::LONG type,
                com::LONG shared) {
    GwSession& g = Session();
    // The entry's display stays empty until CreateFolderpaths fills it from parent and path.
    if (!AddFolderEntry(name, "", 0, FCLASS_MAIL, 0)) return;
    GwFolderEntry& e = g.folders.back();
    e.type = type;
    // The root is walked at depth 1 and is not listed, so top-level folders, at depth 2, get level
    // 0.
    e.level = g.depth - 2;
    e.parent = parent;
    com_Log("Added to GW folderlist: %s (folder type=%d, shared=%d)", name.c_str(), static_cast<int>(type),
            static_cast<int>(shared));
    NoteSpecialFolder(name, type);
    if (std::find(std::begin(kCalendarClassTypes), std::end(kCalendarClassTypes), type) !=
        std::end(kCalendarClassTypes))
        e.fclass = FCLASS_CALENDAR;
    // Query folders are not counted, so their count stays 0.
    if (type != gw::egwFolderQuery) e.count = FindMessages(folder);
    com::Bstr id;
    // The folder ID is kept so FindGWFolder can reopen the folder later.
    if (!com::Failed(folder->get_FolderID(&id.p))) e.folderId = com::View(id.p);
}

struct DepthStep {
    // Raising the depth on entry and lowering it in the destructor restores it on every return
    // from WalkFolder, early ones included.
    explicit DepthStep(int& depth) : depth_(depth) { ++depth_; }
    ~DepthStep() { --depth_; }
    int& depth_;
};

}  // namespace

bool AddFolderEntry(const std::string& Path, const std::string& Display, int Count, int Class,
                    int Extra) {
    GwSession& g = Session();
    // Once full, the list logs only on the first refusal; folderListFull then stops the tree walk
    // and the other adders.
    if (g.folders.size() >= kMaxGwFolders) {
        if (!g.folderListFull)
            com_Log("VL Warning: The folder list holds %zu folders; %s and the folders after it are "
                    "not listed",
                    kMaxGwFolders, Path.c_str());
        g.folderListFull = true;
        return false;
    }
    GwFolderEntry e;
    e.path = CutUtf8(Path, kFolderPathMax);
    // '/' inside a name becomes '\' first, then the '^' level marks become '/'; "Inbox/Old^Sub"
    // sorts as "Inbox\Old/Sub".
    e.sortPath = Replaced(Replaced(e.path, '/', '\\'), '^', '/');
    e.display = CutUtf8(Display, kFolderPathMax);
    e.count = Count;
    e.fclass = Class;
    e.extra = Extra;
    g.folders.push_back(std::move(e));
    return true;
}

namespace {

// Hidden or filtered folders are not listed, but their subfolders are still walked.
void WalkFolder(gw::IGWFolder* Folder, const std::string& parent) {
    GwSession& g = Session();
    const GwSettings& s = Settings();
    DepthStep step(g.depth);
    const std::string name = ReadText([&](com::BSTR* t) { return Folder->get_Name(t); });
    com::LONG shared = 0, type = 0;
    Folder->get_Shared(&shared);
    Folder->get_FolderType(&type);
    if (s.debug)
        com_Log("debug: InsertSubfolder, flevel=%d, ft=%d, shared=%d, szName=%s", g.depth,
                static_cast<int>(type), static_cast<int>(shared), name.c_str());
    // A personal folder of the name is the user's own and holds mail.
    const bool hidden = ((name == "Contacts" || name == "Checklist") && type != kPersonalFolderType) ||
                        type == kContactsFolderType || type == kChecklistFolderType;
    const std::string listedName = ListedName(name);
    // Depth 1 is the root passed to InsertSubfolder, which is never listed.
    if (g.depth > 1 && !hidden && PassesFilters(name, type, shared)) {
        ListFolder(Folder, listedName, parent, type, shared);
        // A full list ends the walk here and, through the loop test, in every caller up the tree.
        if (g.folderListFull) return;
    }
    // The parent path grows even past folders left out, so descendants keep their whole path. With
    // parent "Mail" and folder "A/B", children get "Mail^A\B"; children of the root get an empty
    // parent.
    const std::string childParent =
        g.depth <= 1 ? std::string() : (parent.empty() ? "" : parent + "^") + Replaced(listedName, '/', '\\');

    Ref<gw::IGWFolders> children;
    if (com::Failed(OpenAs(gw::IID_IGWFolders, &children.p,
                           [&](com::IDispatch** o) { return Folder->get_Folders(o); }))) {
        com_Log("VL Warning: QueryInterface on IID_IGWFolders");
        return;
    }
    com::LONG count = 0;
    children->get_Count(&count);
    for (com::LONG i = 1; i <= count && !g.folderListFull; ++i) {
        Ref<gw::IGWFolder> child;
        // A child that cannot be opened is skipped and its siblings still walked.
        if (com::Failed(ItemAs(children.p, I4Arg(i).v, gw::IID_IGWFolder, &child.p))) continue;
        WalkFolder(child.p, childParent);
    }
}

}  // namespace

void InsertSubfolder(gw::IGWFolder* Folder) { WalkFolder(Folder, ""); }

void CreateFolderpaths() {
    GwSession& g = Session();
    const bool debug = Settings().debug;
    if (debug) com_Log("debug: Create_Folderpaths, nfolder=%zu", g.folders.size());
    for (size_t i = 0; i < g.folders.size(); ++i) {
        GwFolderEntry& e = g.folders[i];
        // Every entry is rewritten, the task and address-book entries included; an entry with no
        // parent gets its path as its display.
        e.path = Replaced(e.path, '/', '\\');
        if (debug) com_Log("debug: i=%zu, foldername=%s, level=%d", i, e.path.c_str(), e.level);
        // With parent "Mail" and path "Old", display becomes "Mail^Old" and sortPath "Mail/Old".
        e.display = e.parent.empty() ? e.path : e.parent + "^" + e.path;
        e.sortPath = Replaced(e.display, '^', '/');
    }
    if (debug) com_Log("debug: end Create_Folderpaths");
}

int FindMessages(gw::IGWFolder* Folder) {
    const GwSettings& s = Settings();
    // With a query set, only the matching items are counted; otherwise all of the folder's
    // messages are.
    if (!s.query.empty()) {
        const TextArg expression(s.query);
        Ref<com::IDispatch> found;
        if (com::Failed(Folder->FindMessages(expression.v, &found.p)) || !found) {
            com_Log("VL Warning: Query failed: %s", s.query.c_str());
            return 0;
        }
        Ref<gw::IGWMessageList> list;
        if (com::Failed(com::Query(found.p, gw::IID_IGWMessageList, &list.p))) {
            com_Log("VL Warning: unable to retrieve MessageList");
            return 0;
        }
        com::LONG count = 0;
        list->get_Count(&count);
        return count;
    }
    Ref<com::IDispatch> raw;
    if (com::Failed(Folder->get_Messages(&raw.p)) || !raw) {
        com_Log("VL Warning: (1) pDIGWMessages is null");
        return 1;
    }
    Ref<gw::IGWMessages> messages;
    if (com::Failed(com::Query(raw.p, gw::IID_IGWMessages, &messages.p))) {
        com_Log("VL Warning: QueryInterface Failed on IID_IGWMessages");
        return 1;
    }
    com::LONG count = 0;
    messages->get_Count(&count);
    return count;
}

int FindGWFolder(const std::string& Path, gw::IGWFolder** Out, int FolderType, int Index) {
    GwSession& g = Session();
    const GwSettings& s = Settings();
    *Out = nullptr;
    // Levels in Path are given with '/', and display paths join them with '^', so the two are
    // compared in the same form.
    const std::string wanted = Replaced(Path, '/', '^');
    if (s.debug) {
        com_Log("debug: searching for folder: %s, Ftype=%d, idx=%d", wanted.c_str(), FolderType, Index);
        for (const GwFolderEntry& e : g.folders) com_Log("debug:    in: %s (Ftype %d)", e.display.c_str(), e.type);
    }
    size_t found = g.folders.size();
    // An index is used as given; one past the list's end is treated like a failed search.
    if (Index >= 0) {
        found = static_cast<size_t>(Index);
    } else {
        for (size_t i = 0; i < g.folders.size(); ++i) {
            const GwFolderEntry& e = g.folders[i];
            // Display paths are compared without regard to case.
            if (strcasecmp(e.display.c_str(), wanted.c_str())) continue;
            if (FolderType != 0 && e.type != FolderType) {
                com_Log("VL Info: skipping folder %s, incorrect type", e.display.c_str());
                continue;
            }
            found = i;
            break;
        }
    }
    if (found >= g.folders.size()) {
        com_Log("VL Info: unable to locate folder: %s", wanted.c_str());
        return 0;
    }
    Ref<gw::IGWFolders> all;
    if (com::Failed(OpenAs(gw::IID_IGWFolders, &all.p,
                           [&](com::IDispatch** o) { return g.FolderAccount()->get_AllFolders(o); }))) {
        com_Log("VL Warning: QueryInterface on IID_IGWFolders");
        return 0;
    }
    com::Variant id;
    // A failed SetText is raised as std::bad_alloc rather than returned as 0.
    if (!id.SetText(g.folders[found].folderId)) throw std::bad_alloc();
    Ref<com::IDispatch> folder;
    if (com::Failed(all->Item(id.v, &folder.p)) || !folder) {
        com_Log("VL Warning: Unable to load folder ID, starting manual search");
        // g.depth is set back to 0 before 0 is returned, so any walk that follows counts its
        // levels from zero again.
        g.depth = 0;
        return 0;
    }
    return com::Failed(com::Query(folder.p, gw::IID_IGWFolder, Out)) ? 0 : 1;
}

// Adds a single "Tasks" entry that counts every (TASK) item of the account; a failed query or
// count adds no entry.
void GetTaskFolders() {
    Ref<gw::IGWMessageList> list;
    if (!RunGwQuery(Session().FolderAccount(), "(TASK)", kTaskCountQueryLimitMs, "debug: task query timeout", &list.p))
        return;
    com::LONG count = 0;
    if (com::Failed(list->get_Count(&count))) return;
    AddFolderEntry("Tasks", "Tasks", count, FCLASS_TASKS, 0);
}

void GetABFolders() {
    GwSession& g = Session();
    for (int index = 0;; ++index) {
        // FindAddressBooks gets its own copy of the index.
        int want = index;
        std::string name;
        if (!FindAddressBooks(&want, &name)) break;
        Ref<gw::IGWCAddressBook> book;
        Ref<gw::IGWAddressBookEntries> entries;
        com::LONG count = 0;
        // Books are numbered from 1, one above the list's index.
        if (com::Failed(ItemAs(g.books.p, I2Arg(index + 1).v, gw::IID_IGWCAddressBook, &book.p))) {
            com_Log("VL Warning: QueryInterface on IID_IGWCAddressBook");
        } else if (com::Failed(OpenAs(gw::IID_IGWAddressBookEntries, &entries.p, [&](com::IDispatch** o) {
                       return book->get_AddressBookEntries(o);
                   }))) {
            com_Log("VL Warning: QueryInterface on IID_IGWAddressBookEntries");
        } else {
            entries->get_Count(&count);
        }
        // A book whose interfaces cannot be opened is still listed, with a count of 0; extra keeps
        // its index for later use.
        if (!AddFolderEntry(name, name, count, FCLASS_CONTACTS, index)) break;
    }
}

void SortFolderList() {
    auto& folders = Session().folders;
    // A stable sort keeps insertion order among paths that differ only in case.
    std::stable_sort(folders.begin(), folders.end(), [](const GwFolderEntry& a, const GwFolderEntry& b) {
        return strcasecmp(a.sortPath.c_str(), b.sortPath.c_str()) < 0;
    });
}
