/*
 * Builds the session database's folder table. A design-note search hands each folder or view title
 * to a classifier, which cuts aliases, drops hidden, private and duplicate titles, and adds the
 * rest with an item count while noting which standard views went by. After the search come
 * standard mail entries for the views seen, optional dump and encrypted-document entries, and the
 * contacts, tasks and calendar entries. The table is then sorted by display name and each entry
 * goes to the caller's callback. The table and the seen-view flags are file-level state that
 * BuildFolderTable resets; FolderAt and FolderTable read what the last build left.
 */
#include "notes_folder_list.h"

#include "notes/notes_api.h"
#include "notes_log.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "velcore.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr notes::WORD kFolderClassMask = 4104;
// Only the bits under this mask are compared with ERR_NOT_FOUND in FindFolderView, so a not-found
// status still matches when higher bits differ.
constexpr notes::WORD kNotFoundMask = 0x7FF;
// Titles are cut to one byte less than this, leaving room for the NUL in the display buffer of
// AddFolder and the title buffer of the search callback.
constexpr size_t kFolderTitleCap = 512;

struct StandardFolder {
    const char* display;
    const char* view;
};
// Display names of the standard entries and the views they are read from; StandardView matches
// display names without regard to case and returns the first match.
constexpr StandardFolder kStandardFolders[] = {
    {"Inbox", "$Inbox"},   {"Junk E-mail", "$JunkMail"}, {"Deleted Items", "$SoftDeletions"},
    {"All Documents", "$All"}, {"Drafts", "$Drafts"},   {"Calendar", "$Calendar"},
    {"To Do", "$ToDo"},   {"Sent Items", "$Sent"},
};

// Which standard views the database has, learned while the titles go by.
struct SeenViews {
    // Set by NoteStandardViews as titles go by; BuildFolderTable adds one standard mail entry for
    // each flag that is true.
    bool sent = false, inbox = false, drafts = false, junk = false, deletions = false, all = false;
    // Set when the search met a title cut to "All Documents", so the standard entry of that name
    // is not added as well.
    bool allDocumentsFolder = false;
};

// Rebuilt by BuildFolderTable; positions after its final sort are the numbers FolderAt takes.
std::vector<NotesFolder> gFolders;
SeenViews gSeen;

// Returns empty for a text of blanks only; otherwise the span from the first to the last
// non-blank, e.g. " (A) " gives "(A)".
std::string TrimWhitespace(std::string text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Every entry of a collection (Documents: the document entries only).
int CountEntries(notes::HCOLLECTION Collection, bool Documents) {
    notes::COLLECTIONPOSITION position;
    int count = 0;
    notes::WORD signal = notes::SIGNAL_MORE_TO_DO;
    // signal starts as SIGNAL_MORE_TO_DO so the first page is always read; pages follow while the
    // API signals more, and a failed read ends the count with what was counted so far.
    while (signal & notes::SIGNAL_MORE_TO_DO) {
        notes::MEMHANDLE buffer = nullptr;
        notes::WORD length = 0;
        notes::DWORD skipped = 0, returned = 0;
        signal = 0;
        const notes::STATUS status =
            notes::NIFReadEntries(Collection, &position, 0, 1, 0, kAllEntries,
                                  notes::READ_MASK_NOTEID, &buffer, &length, &skipped, &returned, &signal);
        if (status) {
            LogNotesError("NIFReadEntries", status);
            break;
        }
        // Each page's buffer is locked, counted, then unlocked and freed within the same pass.
        if (buffer) {
            const auto* ids = static_cast<const notes::NOTEID*>(notes::MemoryLock(buffer));
            // With Documents, ids carrying NOTEID_CATEGORY are category rows and are not counted;
            // e.g. ids {doc, category, doc} count 3 without it and 2 with it.
            for (notes::DWORD i = 0; i < returned; ++i)
                if (!Documents || !(ids[i] & notes::NOTEID_CATEGORY)) ++count;
            notes::MemoryUnlock(buffer);
            notes::MemoryFree(buffer);
        }
    }
    return count;
}

int CountMailItems(const NotesFolder& Folder) {
    // Under noInventory, or when the view cannot be found or opened, the folder is listed with a
    // count of 0.
    if (gNotes.noInventory) return 0;
    notes::NOTEID view = 0;
    if (FindFolderView(Folder, MailFolderView(Folder), &view) != notes::NOERROR) return 0;
    notes::HCOLLECTION collection = nullptr;
    if (notes::STATUS status = notes::NIFOpenCollection(gSession.db, gSession.db, view, 0, nullptr, &collection)) {
        LogNotesError("NIFOpenCollection 1", status);
        return 0;
    }
    const int count = CountCollectionDocuments(collection);
    notes::CollectionClose(collection);
    return count;
}

int CountOf(const char* Name) {
    // Gives 0 both for an empty view and for a missing one, since CountViewEntries sets the count
    // to 0 before looking.
    int count = 0;
    CountViewEntries(Name, &count);
    return count;
}

}  // namespace

const std::string& MeetingsView() {
    // Both counts run only on the first call; the chosen name is then kept in the session.
    // Example: $Meetings with 0 entries and $MeetingsAllByDate2 with 12 falls back; $Meetings with
    // 3 stays.
    if (gSession.meetingsView.empty()) {
        const bool fallBack = CountOf("$Meetings") == 0 && CountOf("$MeetingsAllByDate2") > 0;
        gSession.meetingsView = fallBack ? "$MeetingsAllByDate2" : "$Meetings";
        if (fallBack) com_Log("Calendar entries are read through view $MeetingsAllByDate2 ($Meetings shows none)");
    }
    return gSession.meetingsView;
}

namespace {

int CountContactItems() {
    int count = 0;
    // A $Contacts view is counted alone whenever it exists, even with zero entries; only without
    // it are $People and $VIMGroups added together.
    if (CountViewEntries("$Contacts", &count)) return count;
    return CountOf("$People") + CountOf("$VIMGroups");
}

int CountCalendarItems() {
    // Under reservations only $Reservations counts. Otherwise the meetings view is added under
    // d127 or API calendar reading, and without API calendar the configured calendar view, or the
    // view named Calendar when that gives 0.
    if (gSession.reservations) return CountOf("$Reservations");
    int count = 0;
    if (gNotes.d127 || gSession.apiCalendar) count += CountOf(MeetingsView().c_str());
    if (!gSession.apiCalendar) {
        int calendar = CountOf(gNotes.calendarView.c_str());
        if (calendar == 0) calendar = CountOf("Calendar");
        count += calendar;
    }
    return count;
}

// Note: the folder's design note, 0 for a standard entry. A standard entry
// is left out where an entry of its name and class is listed already; a
// user's folder of a standard name ("Inbox", "Contacts") is listed beside it.
void AddFolder(const std::string& Name, int FolderClass, notes::NOTEID Note = 0) {
    NotesFolder entry;
    // raw keeps at most kFolderTitleCap - 1 bytes, so the copy into display below always fits with
    // its NUL.
    entry.raw = Name.substr(0, kFolderTitleCap - 1);
    char display[kFolderTitleCap];
    std::snprintf(display, sizeof display, "%s", entry.raw.c_str());
    // The text conversion runs on the buffer before DisplayFolderName maps '\' and '^', so that
    // mapping sees converted text.
    ConvertText(display, kFolderTitleCap - 1);
    entry.display = DisplayFolderName(display);
    entry.fclass = FolderClass;
    entry.note = Note;
    // Only standard entries (Note 0) are deduplicated, by class and case-insensitive display name;
    // an entry from the search is never dropped here.
    if (!Note)
        for (const NotesFolder& f : gFolders)
            if (f.fclass == FolderClass && strcasecmp(f.display.c_str(), entry.display.c_str()) == 0) return;
    // Counts are taken at listing time: contacts, tasks and calendar from their views, every other
    // class through its mail view.
    switch (FolderClass) {
    case FCLASS_CONTACTS: entry.count = CountContactItems(); break;
    case FCLASS_TASKS: entry.count = CountOf("$ToDo"); break;
    case FCLASS_CALENDAR: entry.count = CountCalendarItems(); break;
    default: entry.count = CountMailItems(entry); break;
    }
    gFolders.push_back(std::move(entry));
}

void NoteStandardViews(const std::string& Title) {
    // Prefix matches without regard to case; the junk check has no closing parenthesis, so a
    // longer title with that start also sets it.
    if (StartsNoCase(Title, "($Sent)")) gSeen.sent = true;
    if (StartsNoCase(Title, "($Inbox)")) gSeen.inbox = true;
    if (StartsNoCase(Title, "($Drafts)")) gSeen.drafts = true;
    if (StartsNoCase(Title, "($JunkMail")) gSeen.junk = true;
    if (StartsNoCase(Title, "($SoftDeletions)")) gSeen.deletions = true;
    if (StartsNoCase(Title, "($All)")) gSeen.all = true;
}

void ClassifyFolder(const std::string& Title, const std::string& Flags, notes::NOTEID Note) {
    // Standard views are noted before any filter, so a hidden "($Inbox)" title still leads to the
    // standard Inbox entry.
    NoteStandardViews(Title);
    const bool folder = Flags.find('F') != std::string::npos;
    // An 'F' in $Flags marks a folder; under foldersOnly every view is dropped here.
    if (gNotes.foldersOnly && !folder) return;
    const std::string name = CutFolderTitle(Title, !gNotes.foldersOnly);
    // Checked before the hidden and flag filters, so even a filtered-out "All Documents" keeps the
    // standard entry from being added.
    if (strcasecmp(name.c_str(), "All Documents") == 0) gSeen.allDocumentsFolder = true;
    // Dropped: empty names, names starting with '(' whose title is wholly parenthesised, flags
    // exactly "w", and flags starting with '^'.
    if (name.empty() || (name[0] == '(' && IsHiddenTitle(Title)) || Flags == "w" || (!Flags.empty() && Flags[0] == '^'))
        return;
    // Titles with 'V' in their flags are listed only under showPrivate.
    if (Flags.find('V') != std::string::npos && !gNotes.showPrivate) return;
    // The raw-name comparison is case-sensitive, so "Case" and "case" are both listed.
    for (const NotesFolder& f : gFolders)
        if (f.raw == name) return;
    // Past kMaxNotesFolders further titles are dropped without a log line; the standard entries
    // added after the search are not held to this limit.
    if (gFolders.size() >= kMaxNotesFolders) return;
    // A view named "Contacts" shows the contacts; a folder of that name holds
    // what was filed into it.
    const bool contacts = !folder && strcasecmp(name.c_str(), "Contacts") == 0;
    AddFolder(name, contacts ? FCLASS_CONTACTS : FCLASS_MAIL, Note);
}

notes::STATUS FolderSearchCallback(void*, const notes::SEARCH_MATCH* Match) {
    // Called by NSFSearch for each match; a non-matching entry or a note that cannot be opened
    // returns NOERROR so the search goes on.
    if (!(Match->SERetFlags & notes::SE_FMATCH)) return notes::NOERROR;
    notes::NOTEHANDLE note = nullptr;
    if (notes::NSFNoteOpen(gSession.db, Match->NoteID, 0, &note) != notes::NOERROR) return notes::NOERROR;
    char title[kFolderTitleCap] = "", flags[32] = "";
    notes::ItemTextRead(note, "$TITLE", title, sizeof title);
    notes::ItemTextRead(note, "$Flags", flags, sizeof flags);
    NOTES_DEBUG("debug: raw folder=%s, flags=%s", title, flags);
    ClassifyFolder(title, flags, Match->NoteID);
    notes::NSFNoteClose(note);
    return notes::NOERROR;
}

}  // namespace

std::string CutFolderTitle(const std::string& Title, bool ShowViews) {
    std::string name = Title;
    // ")|" is tried first, then ") |"; after points past the marker, at the alias.
    size_t mark = name.find(")|");
    size_t after = mark == std::string::npos ? mark : mark + 2;
    if (mark == std::string::npos && (mark = name.find(") |")) != std::string::npos) after = mark + 3;
    if (mark != std::string::npos) {
        // Under ShowViews, "($Threads)|Threads" loses its first byte and is cut at the next ')',
        // giving "$Threads". Any other marked title is cut at the marker's ')', so
        // "($Inbox)|$Inbox" gives "($Inbox".
        if (ShowViews && name.compare(after, 7, "Threads") == 0 && !name.empty() && name[0] == '(') {
            name.erase(0, 1);
            name.resize(name.find(')'));
        } else {
            name.resize(mark);
        }
    }
    // A remaining '|' cuts the alias too: "Projects | Proj" becomes "Projects ", then the trim
    // below gives "Projects".
    const size_t bar = name.find('|');
    if (bar != std::string::npos) name.resize(bar);
    // Trailing blanks go only when something was cut, so an uncut name keeps them; a cut name of
    // blanks only becomes empty, as npos plus one wraps to 0.
    if (mark != std::string::npos || bar != std::string::npos)
        name.resize(name.find_last_not_of(" \t\r\n") + 1);
    return name;
}

bool IsHiddenTitle(const std::string& Title) {
    // Only the trimmed part before the first '|' is tested: "($Inbox)|$Inbox" gives "($Inbox)",
    // hidden; "()" counts as hidden, a lone "(" does not.
    const std::string name = TrimWhitespace(Title.substr(0, Title.find('|')));
    return name.size() > 1 && name.front() == '(' && name.back() == ')';
}

std::string DisplayFolderName(std::string Raw) {
    std::string out;
    for (size_t i = 0; i < Raw.size(); ++i) {
        const char c = Raw[i];
        if (c == '\\')
            while (!out.empty() && out.back() == ' ') out.pop_back();
        // The writer doubles a lone '_' (EscapeUnderscores); a pair alone
        // is one underscore of the name.
        if (c == '_' && i + 1 < Raw.size() && Raw[i + 1] == '_' && (i == 0 || Raw[i - 1] != '_') &&
            (i + 2 >= Raw.size() || Raw[i + 2] != '_'))
            ++i;
        // '^' becomes '<' before '\' becomes '^', so a '^' of the raw name never stays '^'. For
        // the underscore rule, "a__b" gives "a_b" while "a___b" keeps all three.
        out += c == '^' ? '<' : c == '\\' ? '^' : c;
    }
    return out;
}

const char* StandardView(const std::string& Display) {
    for (const StandardFolder& s : kStandardFolders)
        if (strcasecmp(s.display, Display.c_str()) == 0) {
            // Under an archive template $All is not offered, so a standard "All Documents" entry
            // is then read through its raw name.
            if (s.view == std::string_view("$All") && gSession.archiveTemplate) return nullptr;
            return s.view;
        }
    return nullptr;
}

std::string MailFolderView(const NotesFolder& Folder) {
    // A folder the search found (note set) always uses its raw title, even when its name equals a
    // standard one.
    const char* standard = Folder.note ? nullptr : StandardView(Folder.display);
    return standard ? standard : Folder.raw;
}

notes::STATUS FindFolderView(const NotesFolder& Folder, const std::string& View, notes::NOTEID* Id) {
    if (Folder.note) {
        *Id = Folder.note;
        return notes::NOERROR;
    }
    const bool shared = StandardView(Folder.display) || gSession.sharedFolders;
    notes::STATUS status = shared ? notes::NIFFindDesignNote(gSession.db, View.c_str(), notes::NOTE_CLASS_VIEW, Id)
                                  : notes::PrivateDesignNoteFind(gSession.db, View.c_str(), notes::NOTE_CLASS_VIEW, Id);
    // Only a not-found status triggers the second lookup in the other place; any other error from
    // the first lookup is returned as it is.
    if ((status & kNotFoundMask) == (notes::ERR_NOT_FOUND & kNotFoundMask))
        status = shared ? notes::PrivateDesignNoteFind(gSession.db, View.c_str(), notes::NOTE_CLASS_VIEW, Id)
                        : notes::NIFFindDesignNote(gSession.db, View.c_str(), notes::NOTE_CLASS_VIEW, Id);
    return status;
}

bool CountViewEntries(const char* Name, int* Count) {
    *Count = 0;
    NOTES_DEBUG("debug: getting count for view %s", Name);
    notes::NOTEID view = 0;
    if (notes::NIFFindDesignNote(gSession.db, Name, notes::NOTE_CLASS_VIEW, &view) != notes::NOERROR) return false;
    notes::HCOLLECTION collection = nullptr;
    if (notes::NIFOpenCollection(gSession.db, gSession.db, view, 0, nullptr, &collection) == notes::NOERROR) {
        *Count = CountEntries(collection, false);
        notes::CollectionClose(collection);
    }
    NOTES_DEBUG("debug: count=%d", *Count);
    return true;
}

int CountCollectionDocuments(notes::HCOLLECTION Collection) { return CountEntries(Collection, true); }

void BuildFolderTable(FolderNameProc FolderName) {
    // Table and seen flags are cleared first so each build starts fresh; the search callback and
    // AddFolder both read gFolders.
    FreeFolderTable();
    gSeen = SeenViews{};
    com_Log("Starting NSFSearch for folders");
    if (notes::STATUS status = notes::NSFSearch(gSession.db, nullptr, nullptr, 0, kFolderClassMask, nullptr,
                                                FolderSearchCallback, nullptr)) {
        // Whatever the cause (a damaged database too), folders may be
        // missing from the list.
        LogNotesError("NSFSearch", status);
        com_Log("VL Error: Unable to search for folders");
    }
    // Standard entries come after the search so AddFolder skips one whose name and class the
    // search already listed.
    if (gSeen.sent) AddFolder("Sent Items", FCLASS_MAIL);
    if (gSeen.inbox) AddFolder("Inbox", FCLASS_MAIL);
    if (gSeen.drafts) AddFolder("Drafts", FCLASS_MAIL);
    if (gSeen.junk) AddFolder("Junk E-mail", FCLASS_MAIL);
    if (gSeen.deletions) AddFolder("Deleted Items", FCLASS_MAIL);
    // All Documents is added only when $All was seen, no title "All Documents" was met, and
    // folder-only listing is off or allDocs asks for it.
    if (gSeen.all && !gSeen.allDocumentsFolder && (!gNotes.foldersOnly || gNotes.allDocs))
        AddFolder("All Documents", FCLASS_MAIL);
    if (gNotes.dumpAllData) AddFolder("VL DumpAllData", FCLASS_MAIL);
    if (gNotes.listEncryptedDocs) AddFolder("Migration_EncryptedDocs", FCLASS_MAIL);
    // Contacts, tasks and calendar entries are added on every build.
    AddFolder("Contacts", FCLASS_CONTACTS);
    AddFolder("Tasks", FCLASS_TASKS);
    AddFolder("Calendar", FCLASS_CALENDAR);
    // stable_sort keeps equal display names in insertion order; the numbers logged below and used
    // by FolderAt are positions after this sort.
    std::stable_sort(gFolders.begin(), gFolders.end(), [](const NotesFolder& a, const NotesFolder& b) {
        return strcasecmp(a.display.c_str(), b.display.c_str()) < 0;
    });
    for (size_t i = 0; i < gFolders.size(); ++i)
        com_Log("%zu. Notes folder: %s, class=%d", i, gFolders[i].display.c_str(), gFolders[i].fclass);
    // Without a callback the table is still built. An Inbox of 42 items gives "Inbox
    // {VL:42:FCLASS:" followed by its class number and "}".
    if (!FolderName) return;
    for (const NotesFolder& f : gFolders) {
        const std::string text =
            f.display + " {VL:" + std::to_string(f.count) + ":FCLASS:" + std::to_string(f.fclass) + "}";
        FolderName(text.c_str());
    }
}

const std::vector<NotesFolder>& FolderTable() { return gFolders; }

const NotesFolder* FolderAt(int FolderNumber) {
    // Negative and past-the-end numbers give null.
    if (FolderNumber < 0 || static_cast<size_t>(FolderNumber) >= gFolders.size()) return nullptr;
    return &gFolders[FolderNumber];
}

void FreeFolderTable() { gFolders.clear(); }
