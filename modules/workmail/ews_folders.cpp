/*
 * Builds the folder table at logon. ListFolders sends paged FindFolder requests below the root
 * named by gRootFolderName and appends every page to one collected file. ParseFolders reads that
 * laid-out answer line by line into gFolderTable. BuildFolderPaths then walks parent ids down from
 * gRootFolderId, giving each reachable folder its '^' path and '/' display path, so gRootFolderId
 * must be set before listing. SortFolderTable and EwsFolderText work on the finished table.
 */
#include "ews_folders.h"

#include "answer_readers.h"
#include "ews_session.h"
#include "find_item_pages.h"
#include "folder_text.h"
#include "soap_request.h"
#include "velcore.h"
#include "workmail_settings.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <strings.h>
#include <unordered_map>

std::vector<EwsFolder> gFolderTable;
std::string gRootFolderName = "msgfolderroot";
std::string gRootFolderId;

namespace {


// Folders the reading side never lists: the server's own housekeeping.
constexpr const char* kHiddenFolders[] = {
    "Sync Issues", "Quick Step Settings", "RSS Subscriptions", "Conversation Action Settings",
    "News Feed",   "RSS Feeds",           "Suggested Contacts", "Working Set",
    "Conflicts",   "Local Failures",      "Server Failures",   "SmsAndChatsSync"};

// The elements that open a folder in a FindFolder answer.
constexpr const char* kFolderStarts[] = {"<t:Folder>", "<t:CalendarFolder>", "<t:ContactsFolder>",
                                         "<t:TasksFolder>", "<t:SearchFolder>"};

// Exact, case-sensitive match against the display name.
bool Hidden(const std::string& name) {
    return std::any_of(std::begin(kHiddenFolders), std::end(kHiddenFolders),
                       [&](const char* h) { return name == h; });
}

// An unknown FolderClass keeps the current class, so the folder stays FCLASS_MAIL from its
// default.
int ClassOf(const std::string& text, int current) {
    if (strcasecmp(text.c_str(), "IPF.Note") == 0) return FCLASS_MAIL;
    if (strcasecmp(text.c_str(), "IPF.Contact") == 0) return FCLASS_CONTACTS;
    if (strcasecmp(text.c_str(), "IPF.Appointment") == 0) return FCLASS_CALENDAR;
    if (strcasecmp(text.c_str(), "IPF.Task") == 0) return FCLASS_TASKS;
    return current;
}

std::string Unescaped(std::string text) {
    // com_Unescape works on the buffer in place; the string is then cut at the first NUL so that
    // its size matches the remaining text.
    com_Unescape(text.data());
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

std::string ReadHead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Only the first kHeadBytes are read, since the error class and the paging mark are looked for
    // there; the result is empty when the file cannot be opened or is empty.
    std::string head(kHeadBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    return head;
}

// Appends the page `from` to the collection `to`; false when a file cannot
// be opened or a write fails. *Folders counts the page's folder ids.
bool AppendPage(const std::string& from, const std::string& to, int* Folders) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::app);
    if (!in || !out) return false;
    *Folders = 0;
    for (std::string line; std::getline(in, line);) {
        // Each FolderId line counts as one folder of the page; ListFolders passes this count to
        // NextPageOffset.
        if (line.rfind("<t:FolderId ", 0) == 0) ++*Folders;
        // getline drops the '\n', which is written back; a '\r' stays in the line.
        out << line << '\n';
    }
    out.flush();
    // The stream state after the flush tells whether every write succeeded.
    return static_cast<bool>(out);
}

// The FindFolder body of one page.
std::string FindFolderBody(int offset) {
    // Each page asks for kPageSize folders from the offset, counted from the beginning, below the
    // root named by gRootFolderName.
    return "<FolderShape>\n<t:BaseShape>AllProperties</t:BaseShape>\n</FolderShape>\n"
           "<IndexedPageFolderView MaxEntriesReturned=\"" + std::to_string(kPageSize) + "\" Offset=\"" +
           std::to_string(offset) + "\" BasePoint=\"Beginning\"/>\n"
           "<ParentFolderIds>\n<t:DistinguishedFolderId Id=\"" + gRootFolderName +
           "\">#Delegate</t:DistinguishedFolderId>\n</ParentFolderIds>\n";
}

}  // namespace

std::string LineAttribute(const std::string& Line, const char* Name) {
    // For the line <t:FolderId Id="A1" ChangeKey="B2"/> and Name "Id", the key is ' Id="' and the
    // result is A1.
    const std::string key = std::string(" ") + Name + "=\"";
    const size_t at = Line.find(key);
    if (at == std::string::npos) return {};
    const size_t start = at + key.size();
    const size_t end = Line.find('"', start);
    // Without a closing quote, the rest of the line is taken.
    return Unescaped(Line.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

int ListFolders(bool Reader) {
    const std::string answer = gWorkDir + "folders.xml";
    const std::string collected = gWorkDir + "fullfolders.xml";
    // AppendPage only appends, so pages from an earlier listing are removed first.
    std::remove(collected.c_str());
    // Public folders are listed one level deep; mailbox folders are listed at every depth.
    const std::string traversal = gWm.publicFolders ? "Traversal=\"Shallow\"" : "Traversal=\"Deep\"";
    for (int offset = 0;;) {
        const int sent = SoapRequest("FindFolder", traversal, FindFolderBody(offset).c_str(), answer, "", 0, "");
        if (gEws.curlDebug)
            com_Log("curl debug: return from SoapRequest: %d, http response=%ld", sent, gHTTPResponse);
        if (!sent) {
            com_Log("VL Error: FindFolder, HTTP Response=%ld", gHTTPResponse);
            return LOGON_SYSTEM_FAILURE;
        }
        const std::string head = ReadHead(answer);
        if (head.empty()) {
            com_Log("VL Error: unable to open %s", answer.c_str());
            return LOGON_SYSTEM_FAILURE;
        }
        // A server error ends the listing with LOGON_NOT_DONE; transfer and file failures give
        // LOGON_SYSTEM_FAILURE.
        if (head.find("ResponseClass=\"Error\"") != std::string::npos) {
            com_Log("VL Error: FindFolder failed: %s", ResponseCodeOf(head.c_str()).c_str());
            std::remove(answer.c_str());
            return LOGON_NOT_DONE;
        }
        int folders = 0;
        if (!AppendPage(answer, collected, &folders)) {
            com_Log("VL Error: unable to open %s", collected.c_str());
            return LOGON_SYSTEM_FAILURE;
        }
        // The 25 characters of IncludesLastItemInRange=" put head[last + 25] on the value's first
        // letter, 't' for true.
        const size_t last = head.find("IncludesLastItemInRange=\"");
        // A page without the paging mark, or one that adds no folder, cannot
        // be paged on: the next offset would ask for the same page again.
        if (last == std::string::npos || (head[last + 25] != 't' && folders == 0)) {
            com_Log("VL Warning: FindFolder page at offset %d cannot be paged on, folder list ends", offset);
            break;
        }
        // The last page ends the loop; otherwise NextPageOffset works out the next offset from the
        // head, this offset and the page's folder count.
        if (head[last + 25] == 't') break;
        offset = NextPageOffset(head.c_str(), offset, static_cast<size_t>(folders));
    }
    std::remove(answer.c_str());
    // ParseFolders answers 1 only when the collected file cannot be opened; that becomes
    // LOGON_SYSTEM_FAILURE, and everything else gives 0.
    const int parsed = ParseFolders(collected, Reader);
    std::remove(collected.c_str());
    return parsed ? LOGON_SYSTEM_FAILURE : 0;
}

int ParseFolders(const std::string& Path, bool Reader) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) {
        com_Log("VL Warning: ParseFolders unable to open %s", Path.c_str());
        return 1;
    }
    // The table is cleared only after the file opened, so a failed open leaves the previous table
    // in place.
    gFolderTable.clear();
    EwsFolder folder;
    std::string line;
    std::string valueOf;  // the element whose text the next line holds
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A value line belongs to the opening tag on the line before it, so each tag must stand
        // alone on its line.
        if (!valueOf.empty()) {
            const std::string element = valueOf;
            valueOf.clear();
            if (element == "class") folder.folderClass = ClassOf(line, folder.folderClass);
            else if (element == "name") folder.name = Unescaped(line);
            else if (element == "total") folder.itemCount = std::atoi(line.c_str());
            else if (element == "children") {
                // The ChildFolderCount value is what adds a folder. A folder whose answer lacks it
                // never enters the table. A folder named in kHiddenFolders is dropped on the
                // reading side only.
                folder.childCount = std::atoi(line.c_str());
                if (Reader && Hidden(folder.name)) continue;
                // At kMaxFolders, reading stops, but paths are still built for the folders already
                // kept and 0 is answered.
                if (gFolderTable.size() >= kMaxFolders) {
                    com_Log("VL Warning: more than %zu folders, \"%s\" and the folders after it are left out",
                            kMaxFolders, folder.name.c_str());
                    break;
                }
                gFolderTable.push_back(folder);
            }
            continue;
        }
        // Each folder start resets the record, so no property carries over from the folder before.
        if (std::any_of(std::begin(kFolderStarts), std::end(kFolderStarts),
                        [&](const char* s) { return line == s; }))
            folder = EwsFolder{};
        else if (line.rfind("<t:FolderId ", 0) == 0) folder.id = LineAttribute(line, "Id");
        else if (line.rfind("<t:ParentFolderId ", 0) == 0) folder.parentId = LineAttribute(line, "Id");
        else if (line == "<t:FolderClass>") valueOf = "class";
        else if (line == "<t:DisplayName>") valueOf = "name";
        else if (line == "<t:TotalCount>") valueOf = "total";
        else if (line == "<t:ChildFolderCount>") valueOf = "children";
    }
    BuildFolderPaths();
    for (const EwsFolder& f : gFolderTable)
        com_Log("WorkMail folder: %s, type=%d, count=%d", f.displayPath.c_str(), f.folderClass, f.itemCount);
    return 0;
}

void BuildFolderPaths() {
    // Parent id to children, in table order: one pass per level instead of a
    // scan of the whole table per folder.
    std::unordered_map<std::string, std::vector<size_t>> children;
    for (size_t i = 0; i < gFolderTable.size(); ++i) children[gFolderTable[i].parentId].push_back(i);
    // The path joins levels with '^': a '^' in a name becomes '<', as the
    // other readers give it, and cannot split the name into levels.
    struct Pending {
        std::string parent, path, displayPath;
    };
    // The walk starts at the root's children with empty paths; pending is a stack, so the tree is
    // taken depth first, which does not change any path.
    std::vector<Pending> pending{{gRootFolderId, "", ""}};
    while (!pending.empty()) {
        auto [parent, path, displayPath] = pending.back();
        pending.pop_back();
        const auto found = children.find(parent);
        // A parent with no listed children, or one already handled, adds nothing.
        if (found == children.end()) continue;
        for (size_t i : found->second) {
            EwsFolder& f = gFolderTable[i];
            std::string level = f.name;
            std::replace(level.begin(), level.end(), '^', '<');
            // For a folder "A^B" under "Inbox" under the root: path Inbox^A<B, display path
            // Inbox/A^B.
            f.path = path.empty() ? level : path + "^" + level;
            f.displayPath = displayPath.empty() ? f.name : displayPath + "/" + f.name;
            // A folder met again through a loop of parent ids keeps its first path.
            if (f.childCount > 0 && f.id != parent) pending.push_back({f.id, f.path, f.displayPath});
        }
        // Erasing the parent's list means each list is handled once, so a loop of parent ids ends.
        // Folders with no reported children are not searched, and folders never reached keep empty
        // paths.
        children.erase(found);
    }
}

void SortFolderTable() {
    // stable_sort keeps table order among display paths that differ only in case.
    std::stable_sort(gFolderTable.begin(), gFolderTable.end(), [](const EwsFolder& a, const EwsFolder& b) {
        return strcasecmp(a.displayPath.c_str(), b.displayPath.c_str()) < 0;
    });
}

std::string EwsFolderText(const EwsFolder& Folder) {
    char text[4200];
    // snprintf cuts a longer text to the buffer's size.
    std::snprintf(text, sizeof text, FOLDER_TEXT_FORMAT, Folder.path.c_str(), Folder.itemCount,
                  Folder.folderClass);
    return text;
}
