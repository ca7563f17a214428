#include "notes_write_folders.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "module.h"
#include "notes/notes_api.h"
#include "notes/notes_text_boundary.h"
#include "notes_folder_list.h"
#include "notes_log.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "target_folder_claims.h"
#include "velcore.h"

WriteFolderState gWriteFolder;

namespace {

// Notes finds a folder by its title without regard to case.
TargetFolderClaims gFolderClaims(true);

constexpr size_t kFolderNameCap = FOLDER_NAME_CAP;  // the working name and the escaped name
constexpr size_t kPathLimit = 129;
constexpr size_t kLevelLimit = 64;
constexpr size_t kLevelCut = 63;
constexpr size_t kConvertLimit = 500;

// Whether the byte at At begins a character of the LMBCS text, rather than
// being a trailing byte of a multi-byte one.
bool BeginsLmbcsCharacter(std::string_view text, size_t at) {
    return notes::LmbcsWholeCharacters(text.substr(0, at)) == at;
}

// The blanks at both edges of every level of a Sep-separated path: the
// folder list takes them for blanks around a name, so a level that kept
// them would be listed under another name than the one its notes are filed
// by (and not be found again on a re-run).
void TrimLevelBlanks(std::string& path, char sep) {
    std::string out;
    for (size_t at = 0;;) {
        const size_t end = path.find(sep, at);
        std::string_view level = std::string_view(path).substr(at, end == std::string::npos ? end : end - at);
        const size_t first = level.find_first_not_of(' ');
        level = first == std::string_view::npos ? std::string_view() : level.substr(first);
        level = level.substr(0, level.find_last_not_of(' ') + 1);
        out.append(level);
        if (end == std::string::npos) break;
        out += sep;
        at = end + 1;
    }
    path = std::move(out);
}

// '|' separates a design note's names: a '|' of the path becomes '-', unless
// it is a byte inside a multi-byte character.
void ReplaceBars(std::string& path) {
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '|' && BeginsLmbcsCharacter(path, i)) path[i] = '-';
}

bool IsNotFound(notes::STATUS status) { return (status & notes::ERR_MASK) == notes::ERR_NOT_FOUND; }

notes::STATUS FindFolder(const char* name, notes::NOTEID* id) {
    return gWriteFolder.folderCreateType == 1
               ? notes::PrivateDesignNoteFind(gSession.db, name, notes::NOTE_CLASS_VIEW, id)
               : notes::NIFFindDesignNote(gSession.db, name, notes::NOTE_CLASS_VIEW, id);
}

// Root mode's names for the well-known folders.
void MapWellKnownName(std::string& name) {
    struct Mapping {
        const char* from;
        const char* to;
    };
    static constexpr Mapping kMappings[] = {
        {"Inbox", "$Inbox"},      {"Sent", "$Sent"},          {"Sent Items", "$Sent"},
        {"Drafts", "$Drafts"},    {"Junk", "$JunkMail"},      {"Junk Email", "$JunkMail"},
        {"Trash", "$Trash"},      {"Deleted Items", "$Trash"},
    };
    for (const Mapping& m : kMappings)
        if (strcasecmp(name.c_str(), m.from) == 0) {
            name = m.to;
            break;
        }
    if (name == "$Trash") gWriteFolder.trash = true;
}

void ChooseSystemFolder(const std::string& name) {
    if (name == "$Inbox") {
        gWriteFolder.systemFolder = name;
    } else if (name == "$Drafts") {
        gWriteFolder.systemFolder = name;
        gWriteFolder.postedDate = gWriteFolder.deliveredDate = false;
    } else if (name == "$Sent") {
        gWriteFolder.systemFolder = name;
        gWriteFolder.deliveredDate = false;
        gWriteFolder.sentMode = true;
    } else if (name == "$SoftDeletions") {
        gWriteFolder.systemFolder = name;
    }
}

// /D49 n: the first n levels dropped; a path with fewer keeps its last.
void DropLevels(std::string& name, int levels) {
    size_t after = std::string::npos;
    for (size_t at = 0; levels > 0; --levels) {
        const size_t slash = name.find('\\', at);
        if (slash == std::string::npos) break;
        after = slash + 1;
        at = after;
    }
    if (after != std::string::npos) name.erase(0, after);
}

}  // namespace

void ResetWriteFolders(bool SharedFolders) {
    gFolderClaims.Clear();
    gWriteFolder.folderPath.clear();
    gWriteFolder.level = -1;
    gWriteFolder.levelStart = 0;
    gWriteFolder.folderCreateType = SharedFolders ? 0 : 1;
}

void TrackFolderPath(const char* Name, int Level) {
    WriteFolderState& f = gWriteFolder;
    std::string& path = f.folderPath;
    if (f.level == -1) f.level = Level;
    if (Level == f.level) {
        path.resize(std::min(f.levelStart, path.size()));
    } else if (Level > f.level) {
        f.level = Level;
        f.levelStart = path.size() + 1;
        path += '\\';
    } else {
        size_t at = std::min(f.levelStart, path.size());
        for (int steps = f.level - Level; steps > 0 && at > 0; --steps) {
            const size_t slash = path.rfind('\\', at - 1);
            at = slash == std::string::npos ? 0 : slash;
        }
        const size_t slash = at > 0 ? path.rfind('\\', at - 1) : std::string::npos;
        at = slash == std::string::npos ? 0 : slash + 1;
        path.resize(at);
        f.level = Level;
        f.levelStart = at;
    }
    path += Name;
    if (path.size() > kPathLimit) {
        path.resize(notes::LmbcsWholeCharacters(std::string_view(path).substr(0, kPathLimit)));
        // A cut that ends on a blank or a separator leaves a name the
        // folder list does not give back.
        while (!path.empty() && (path.back() == ' ' || path.back() == '\\') &&
               BeginsLmbcsCharacter(path, path.size() - 1))
            path.pop_back();
    }
}

void CreateNotesFolder(const char* Name, int Level) {
    TrackFolderPath(Name, Level);
    NOTES_DEBUG("debug: at CreateNotesFolder, FolderCreateType=%d, name=%s, level=%d", gWriteFolder.folderCreateType,
                Name, Level);
    std::string& path = gWriteFolder.folderPath;
    ReplaceBars(path);
    if (IsHiddenTitle(path) && BeginsLmbcsCharacter(path, path.size() - 1)) {
        // A title wholly in parentheses is a hidden view's: the folder list
        // leaves it out, so it is written in brackets.
        const std::string hidden = path;
        path.front() = '[';
        path.back() = ']';
        com_Log("VL Warning: folder %s is written as %s: Notes hides a folder named in parentheses", hidden.c_str(),
                path.c_str());
    }
    notes::NOTEID id = 0;
    const notes::STATUS found = FindFolder(Name, &id);
    if (!IsNotFound(found) && !gNotes.structureOnly) return;
    const notes::STATUS status =
        notes::FolderCreate(gSession.db, nullptr, 0, nullptr, path.c_str(), static_cast<notes::WORD>(path.size()),
                            static_cast<notes::DWORD>(gWriteFolder.folderCreateType),
                            0, &id);
    if (status != notes::NOERROR && (status & notes::ERR_MASK) != notes::ERR_FOLDER_EXISTS)
        LogNotesError("FolderCreate 2", status);
}

int ShortenFolderPath(char* Path, size_t Cap) {
    std::string result;
    bool cut = false;
    std::string_view rest(Path);
    for (bool more = true; more;) {
        const size_t caret = rest.find('^');
        std::string_view level = rest.substr(0, caret);
        more = caret != std::string_view::npos;
        rest = more ? rest.substr(caret + 1) : std::string_view();
        if (level.size() > kLevelLimit) {
            level = level.substr(0, Utf8Prefix(level, kLevelCut));
            cut = true;
        }
        result.append(level);
        result += '^';
        if (result.size() > kPathLimit) {
            result.resize(Utf8Prefix(result, kPathLimit));
            cut = true;
            break;
        }
    }
    // A cut that ends on a blank would end a name with it.
    TrimLevelBlanks(result, '^');
    if (!result.empty() && result.back() == '^') result.pop_back();
    std::snprintf(Path, Cap, "%s", result.c_str());
    return cut ? 1 : 0;
}

bool EscapeUnderscores(char* Name, size_t Cap) {
    std::string out;
    const size_t n = std::strlen(Name);
    for (size_t i = 0; i < n; ++i) {
        out += Name[i];
        const bool lone = Name[i] == '_' && (i == 0 || Name[i - 1] != '_') && (i + 1 >= n || Name[i + 1] != '_');
        if (lone) out += '_';
    }
    if (out.size() + 1 > Cap) return false;
    std::memcpy(Name, out.c_str(), out.size() + 1);
    return true;
}

int NotesInitWrite(mdat* Record, const char* FolderName, int FolderType) {
    const char* folderName = FolderName ? FolderName : "";
    NOTES_DEBUG("debug: at InitWrite, FolderName=%s, FolderType=%d, GroupFolder=%s, GroupFolderCreated=%d", folderName,
                FolderType, Record ? Record->GroupFolder : "", gWriteFolder.groupFolderCreated ? 1 : 0);
    if (FolderType == FCLASS_CONTACTS || FolderType == FCLASS_CALENDAR || FolderType == FCLASS_TASKS) {
        gWriteFolder.pimFolder = folderName;
        return INITWRITE_READY;
    }
    gWriteFolder.systemFolder.clear();
    if (gNotes.qor2 && Record && !Record->GroupFolder[0])
        std::snprintf(Record->GroupFolder, sizeof Record->GroupFolder, "root");
    const char* group = Record ? Record->GroupFolder : "";
    bool rootMode = strcasecmp(group, "root") == 0;
    if (!rootMode && !gWriteFolder.groupFolderCreated) {
        gWriteFolder.groupFolderCreated = true;
        if (*group) CreateNotesFolder(group, 0);
    }

    char name[kFolderNameCap];
    if (std::strlen(folderName) >= sizeof name) {
        com_Log("VL Error: the folder name %.100s... is longer than %zu bytes; the folder is not written",
                folderName, sizeof name - 1);
        return INITWRITE_FAILED;
    }
    std::string trimmed = folderName;
    TrimLevelBlanks(trimmed, '^');
    std::snprintf(name, sizeof name, "%s", trimmed.c_str());
    if (strncasecmp(name, "root:", 5) == 0) {
        std::memmove(name, name + 5, std::strlen(name + 5) + 1);
        rootMode = true;
    }
    if (!EscapeUnderscores(name, sizeof name)) {
        com_Log("VL Error: the folder name %s does not fit %zu bytes once its underscores are doubled; "
                "the folder is not written", name, sizeof name - 1);
        return INITWRITE_FAILED;
    }
    if (ShortenFolderPath(name, sizeof name)) NOTES_DEBUG("debug: folder shortened to %s", name);

    std::string working = name;
    gWriteFolder.trash = false;
    if (rootMode) MapWellKnownName(working);
    gWriteFolder.postedDate = gWriteFolder.deliveredDate = true;
    gWriteFolder.sentMode = gNotes.sent2;
    if (rootMode && !working.empty() && working[0] == '$') ChooseSystemFolder(working);

    for (char& c : working)
        if (c == '\\') c = '/';
    for (char& c : working)
        if (c == '^') c = '\\';
    gWriteFolder.fullPath = working;
    if (gNotes.folderLevels > 0) DropLevels(working, gNotes.folderLevels);

    std::snprintf(name, sizeof name, "%s", working.c_str());
    ConvertText(name, std::min(kConvertLimit, sizeof name - 1));
    if (gWriteFolder.systemFolder.empty()) CreateNotesFolder(name, 1);
    // The level and path cuts, the blanks trimmed, /D49 and the well-known
    // names can all bring two source folders to one Notes folder.
    gFolderClaims.Claim(gWriteFolder.systemFolder.empty() ? gWriteFolder.folderPath : gWriteFolder.systemFolder,
                        folderName);
    return INITWRITE_READY;
}
