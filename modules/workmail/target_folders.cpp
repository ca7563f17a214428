/*
 * Finds or creates the target folder for a source folder path, leaving its id in gTargetFolderId
 * and its path in gTargetFolderPath. Paths use '^' between levels, and FolderNameToDelim converts
 * '/'-separated names to that form. SearchCreateFolder drops leading levels, prefixes a record's
 * group folder, strips empty levels and looks the path up in gFolderTable without regard to case.
 * When the path is missing, it finds the deepest existing ancestor and calls CreateFolder once per
 * remaining level, each call using the previous id as parent.
 */
#include "target_folders.h"

#include "answer_readers.h"
#include "ews_folders.h"
#include "ews_session.h"
#include "item_keys.h"
#include "soap_envelope.h"
#include "soap_request.h"
#include "target_folder_claims.h"
#include "velcore.h"
#include "workmail_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <strings.h>
#include <vector>

// Empty means no target: CreateFolder then creates under the root distinguished folder.
std::string gTargetFolderId;
std::string gTargetFolderPath;

// Rows with an empty path are skipped and the first case-insensitive match wins. On a miss
// gTargetFolderId is left as it was.
int FindFolderPath(const std::string& Path) {
    for (const EwsFolder& f : gFolderTable)
        if (!f.path.empty() && strcasecmp(f.path.c_str(), Path.c_str()) == 0) {
            gTargetFolderId = f.id;
            return 1;
        }
    return 0;
}

// A single '/' becomes '^' and a doubled '/' stays as one literal '/', so "a/b//c" gives "a^b/c".
std::string FolderNameToDelim(const std::string& Name) {
    std::string out;
    for (size_t i = 0; i < Name.size(); ++i) {
        if (Name[i] != '/') out += Name[i];
        else if (i + 1 < Name.size() && Name[i + 1] == '/') {
            out += '/';
            ++i;
        } else out += '^';
    }
    return out;
}

int CreateFolder(std::string& FullPath, const std::string& Name, const char* FolderClass) {
    // Only the first level of Name is created, so "x^y" creates "x".
    const std::string level = Name.substr(0, Name.find('^'));
    WM_DEBUG("debug: CreateFolder, Fullpath=%s, name=%s, class=%s", FullPath.c_str(), level.c_str(), FolderClass);
    FullPath = FullPath.empty() ? level : FullPath + "^" + level;
    // Without a current id, the root distinguished folder carries the #Delegate marker, which
    // SoapRequest replaces with the delegate mailbox.
    const std::string parent =
        gTargetFolderId.empty()
            ? "<t:DistinguishedFolderId Id=\"" + gRootFolderName + "\">#Delegate</t:DistinguishedFolderId>\n"
            : "<t:FolderId Id=\"" + XmlEscaped(gTargetFolderId) + "\"/>\n";
    const std::string body = "<ParentFolderId>\n" + parent + "</ParentFolderId>\n<Folders>\n<t:Folder>\n<t:FolderClass>" +
                             XmlEscaped(FolderClass) + "</t:FolderClass>\n<t:DisplayName>" + XmlEscaped(level) +
                             "</t:DisplayName>\n</t:Folder>\n</Folders>\n";
    const std::string answer = gWorkDir + "create.xml";
    if (!SoapRequest("CreateFolder", "", body.c_str(), answer, "", 0, "")) {
        com_Log("VL Warning: unable to create folder");
        gTargetFolderId.clear();
        return 0;
    }
    std::ifstream in(answer, std::ios::binary);
    std::string line, id, code;
    while (std::getline(in, line)) {
        // The answer is laid out one tag per line, so the first line starting with the FolderId
        // tag holds the new id.
        if (line.rfind("<t:FolderId ", 0) == 0) {
            id = LineAttribute(line, "Id");
            break;
        }
    }
    in.close();
    std::remove(answer.c_str());
    // The id is stored even when empty, so a failed parse leaves no target.
    gTargetFolderId = id;
    if (id.empty()) {
        com_Log("VL Warning: unable to create folder %s", FullPath.c_str());
        return 0;
    }
    NoteNewFolder(id);
    // Past kMaxFolders the folder still exists on the server but is not recorded, so later lookups
    // of its path miss.
    if (gFolderTable.size() < kMaxFolders) {
        EwsFolder created;
        created.path = FullPath;
        created.id = id;
        gFolderTable.push_back(created);
    }
    return 1;
}

namespace {

// The path without empty levels ("a^^b", a leading or a trailing '^'): a
// folder without a name is no folder of the source.
std::string WithoutEmptyLevels(const std::string& Path) {
    std::string out;
    // Each segment between '^' marks is kept only when non-empty, so "^a^^b^" gives "a^b". The <=
    // lets the last segment be read.
    for (size_t from = 0; from <= Path.size();) {
        const size_t end = std::min(Path.find('^', from), Path.size());
        if (end > from) out += (out.empty() ? "" : "^") + Path.substr(from, end - from);
        from = end + 1;
    }
    return out;
}

}  // namespace

void SearchCreateFolder(const mdat* Record, std::string Path, int LevelsToDrop, const char* FolderClass) {
    WM_DEBUG("debug: SearchCreateFolder for folder %s, class=%s, suppress=%d", Path.c_str(), FolderClass,
             LevelsToDrop);
    gTargetFolderId.clear();
    // Folder paths are found without regard to case and levels may be
    // dropped: the mail folder's id (in its mailbox) tells which source
    // folders share one.
    static TargetFolderClaims mailFolders(false);
    // Claims use the path as given, before levels are dropped or a group folder is added.
    const std::string source = Path;
    auto claim = [&] {
        if (Record) mailFolders.Claim(gEwsUrl + ' ' + gTargetFolderId, source, gTargetFolderPath);
    };
    if (LevelsToDrop > 0) {
        size_t at = std::string::npos;
        // Finds the separator after the LevelsToDrop-th level; for "a^b^c" with 2, the path
        // becomes "c". With fewer separators than levels, the path stays whole.
        for (int n = 0, from = 0; n < LevelsToDrop; ++n, from = static_cast<int>(at) + 1) {
            at = Path.find('^', static_cast<size_t>(from));
            if (at == std::string::npos) break;
        }
        if (at != std::string::npos) {
            Path = Path.substr(at + 1);
            WM_DEBUG("Suppressing %d levels of folder hierarchy: %s", LevelsToDrop, Path.c_str());
        }
    }
    // A group folder named "root" in any case adds no level.
    if (Record && Record->GroupFolder[0] && strcasecmp(Record->GroupFolder, "root") != 0)
        Path = std::string(Record->GroupFolder) + "^" + Path;
    Path = WithoutEmptyLevels(Path);
    gTargetFolderPath = Path;
    if (FindFolderPath(Path)) {
        WM_DEBUG("debug: existing folder found");
        claim();
        return;
    }
    // The deepest level that exists is where the creation starts.
    std::string start = Path;
    // Ancestors are tried from longest to shortest. A hit sets gTargetFolderId as the parent; none
    // leaves it cleared, so creation starts at the root.
    while (!start.empty()) {
        const size_t cut = start.rfind('^');
        start = cut == std::string::npos ? "" : start.substr(0, cut);
        if (!start.empty() && FindFolderPath(start)) break;
    }
    // With "a^b^c" and "a" found, rest is "b^c" and full is "a", so "b" and then "c" are created.
    std::string rest = start.empty() ? Path : Path.substr(start.size() + 1);
    std::string full = start;
    while (!rest.empty()) {
        // On failure CreateFolder has cleared gTargetFolderId, and nothing is claimed.
        if (!CreateFolder(full, rest, FolderClass)) return;
        WM_DEBUG("debug: Created new folder: %s", full.c_str());
        const size_t next = rest.find('^');
        rest = next == std::string::npos ? "" : rest.substr(next + 1);
    }
    // The claim uses the id of the last folder created.
    claim();
}
