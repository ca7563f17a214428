/*
 * Serves the logon panel, the user-list export and the database check. It fills the panel's labels
 * and defaults from notes.ini and the client, writes the people of an address book as a user list,
 * and tests whether a database's design class looks like mail or an address book.
 * DescribeLogonPanel starts the client only when the session has not, and ends it again
 * afterwards. WriteNotesUserList runs inside WithClient, which starts the client before its body
 * and ends it after. Panel texts go into the caller's buffers through CopyLogonText, bounded by
 * the LOGON_*_CAP sizes.
 */
#include "notes_services.h"

#include "config_paths.h"
#include "dir_paths.h"
#include "module.h"
#include "notes/notes_api.h"
#include "notes/notes_status.h"
#include "notes_log.h"
#include "notes_logon.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "velcore.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Buffer sizes for notes.ini values and item text, for the Directory and NotesProgram values, and
// for the design-class text.
constexpr size_t kItemCap = 256;
constexpr size_t kDirectoryCap = 251;
constexpr size_t kTemplateCap = 121;

void CopyLogonText(char* Out, size_t Cap, const char* Text) {
    // Copies at most Cap - 1 characters. A null Out is left alone, so callers may pass null for
    // fields they do not use.
    if (Out) com_strncpy(Out, Text, Cap - 1);
}

std::string Ini(const char* name, size_t cap = kItemCap) {
    // The buffer starts as cap zeros and is cut at the first NUL; for example, "mail.nsf" read
    // into 256 bytes comes back as 8 characters. A variable that is not found gives "".
    std::string value(cap, '\0');
    if (!notes::OSGetEnvironmentString(name, value.data(), static_cast<notes::WORD>(cap))) return "";
    value.resize(std::strlen(value.c_str()));
    return value;
}

// The client's data directory: notes.ini's Directory, else the client
// directory notes.ini lives in.
std::string DataDirectory() {
    std::string dir = Ini("Directory", kDirectoryCap);
    // When no client directory is known either, the "Notes/" folder under the app data directory
    // is used.
    if (dir.empty()) dir = gNotes.notesDir.empty() ? sys::AppDataDir() + "Notes/" : gNotes.notesDir;
    return sys::WithTrailingSlash(dir);
}

const char* CommonOptionsOf(int DataType) {
    switch (DataType) {
        // Data types without an entry here get an empty option string.
        case 0: return "/SHOWVIEWS";
        case 1: return "/USEADDR;/USEADDR2";
        case 2: return "/NOGROUPS";
        case 5: return "/D127;/PUBLICAL";
        default: return "";
    }
}

void SetDatabaseCaptions(int DataType, char* DatabaseLabel, char* CheckBoxLabel) {
    const char* database = "";
    const char* checkBox = "";
    switch (DataType) {
        case 0:
        // The comma operator sets both captions in one statement; types 2, 3, 5, 6 and 7 keep an
        // empty check-box caption.
        case 1: database = "Mail Database:", checkBox = "Shared Folders"; break;
        case 2:
        case 3: database = "Name Database:"; break;
        case 4: database = "Calendar Database:", checkBox = "Upcoming events only"; break;
        case 5: database = "Calendar Database:"; break;
        case 6:
        case 7: database = "Task Database:"; break;
        default: break;
    }
    CopyLogonText(DatabaseLabel, LOGON_LABEL_CAP, database);
    CopyLogonText(CheckBoxLabel, LOGON_LABEL_CAP, checkBox);
}

void ProposeDatabase(int DataType, char* DatabaseDefault, int* CheckValue) {
    const std::string dir = DataDirectory();
    const std::string server = Ini("MailServer");
    std::string proposal;
    // Types 2 and 3 propose names.nsf in the data directory. Every other type proposes the mail
    // file: MailServer "srv" with MailFile "mail/user.nsf" gives "srv!!mail/user.nsf", unless
    // localDefault is set or no server is known, in which case the file is placed under the data
    // directory.
    if (DataType == 2 || DataType == 3) {
        proposal = dir + "names.nsf";
    } else {
        std::string file = Ini("MailFile");
        if (file.empty()) file = "mail.nsf";
        proposal = !server.empty() && !gNotes.localDefault ? server + "!!" + file : dir + file;
    }
    if (DataType == 0 || DataType == 1) {
        // Types 0 and 1 also preset the check box to on.
        if (CheckValue) *CheckValue = 1;
    }
    CopyLogonText(DatabaseDefault, LOGON_DATABASE_CAP, proposal.c_str());
}

// The ID file as the browse field shows it in the extension modes.
void ShowIdFile(char* BrowseFilter) {
    std::string key = Ini("KeyFileName");
    // A relative KeyFileName is prefixed with Directory, else with NotesProgram. An absolute one
    // (leading '/'), or one for which neither directory is set, is shown as read.
    if (!key.empty() && key.front() != '/') {
        std::string dir = Ini("Directory", kDirectoryCap);
        if (dir.empty()) dir = Ini("NotesProgram", kDirectoryCap);
        key = (dir.empty() ? std::string() : sys::WithTrailingSlash(dir)) + key;
    }
    CopyLogonText(BrowseFilter, LOGON_FILTER_CAP, key.c_str());
}

// A value as one field of a user-list line: separators and line breaks
// inside it become blanks.
std::string Field(const char* text) {
    std::string field = text;
    // Keeps each person to one line of three ';'-separated fields; for example, "A;B" becomes "A
    // B".
    std::replace_if(field.begin(), field.end(), [](char c) { return c == ';' || c == '\r' || c == '\n'; }, ' ');
    return field;
}

std::string PersonItemText(notes::NOTEHANDLE note, const char* name) {
    char text[kItemCap] = "";
    notes::ItemTextRead(note, name, text, sizeof text);
    ConvertText(text, kItemCap - 1);
    return text;
}

// The common name of a hierarchical name: after "CN=" up to '/' or ';'.
std::string UserCommonName(std::string name) {
    // For example, "CN=A B/O=Org" gives "A B"; a name without "CN=" is returned whole.
    const size_t cn = name.find("CN=");
    if (cn == std::string::npos) return name;
    name = name.substr(cn + 3);
    return name.substr(0, name.find_first_of("/;"));
}

bool WritePerson(notes::DBHANDLE db, notes::NOTEID id, std::FILE* out) {
    notes::NOTEHANDLE note = nullptr;
    // A note that cannot be opened is skipped rather than failing the whole list.
    if (notes::NSFNoteOpen(db, id, 0, &note) != notes::NOERROR) return true;
    bool written = true;
    // Only documents whose Type is "Person", in any case, are written; all other documents return
    // true without output.
    if (strcasecmp(PersonItemText(note, "Type").c_str(), "Person") == 0) {
        std::string address = PersonItemText(note, "InternetAddress");
        // InternetAddress is used when present; MailAddress only when it is empty.
        if (address.empty()) address = PersonItemText(note, "MailAddress");
        std::string mailFile = PersonItemText(note, "MailFile");
        // Only the part of the mail file path after its last '\' or '/' is kept.
        const size_t slash = mailFile.find_last_of("\\/");
        if (slash != std::string::npos) mailFile = mailFile.substr(slash + 1);
        const std::string name = UserCommonName(PersonItemText(note, "FullName"));
        written = std::fprintf(out, "%s;%s;%s\n", Field(address.c_str()).c_str(), Field(mailFile.c_str()).c_str(),
                               Field(name.c_str()).c_str()) >= 0;
    }
    notes::NSFNoteClose(note);
    return written;
}

bool WriteUserList(notes::DBHANDLE db, std::FILE* out) {
    notes::NOTEID view = 0;
    // A missing or unopenable $People view returns false before anything is written.
    if (notes::NIFFindDesignNote(db, "$People", notes::NOTE_CLASS_VIEW, &view) != notes::NOERROR) return false;
    notes::HCOLLECTION collection = nullptr;
    if (notes::NIFOpenCollection(db, db, view, 0, nullptr, &collection) != notes::NOERROR) return false;
    notes::COLLECTIONPOSITION position;
    bool ok = true;
    // signal starts with SIGNAL_MORE_TO_DO so the first page is always read. Each read resets it,
    // and the loop goes on while the collection reports more and every person has been written.
    for (notes::WORD signal = notes::SIGNAL_MORE_TO_DO; ok && (signal & notes::SIGNAL_MORE_TO_DO);) {
        notes::MEMHANDLE buffer = nullptr;
        notes::DWORD returned = 0;
        signal = 0;
        if (notes::NIFReadEntries(collection, &position, 0, 1, 0, 0xFFFFFFFF, notes::READ_MASK_NOTEID, &buffer,
                                  nullptr, nullptr, &returned, &signal) != notes::NOERROR) {
            ok = false;
            break;
        }
        // No buffer means the read returned no entries.
        if (!buffer) break;
        const auto* ids = static_cast<const notes::NOTEID*>(notes::MemoryLock(buffer));
        for (notes::DWORD i = 0; ok && i < returned; ++i)
            if (!(ids[i] & notes::NOTEID_CATEGORY)) ok = WritePerson(db, ids[i], out);
        notes::MemoryUnlock(buffer);
        notes::MemoryFree(buffer);
    }
    notes::CollectionClose(collection);
    return ok;
}

// Runs with the client started, and ends it again.
template <typename Body>
int WithClient(int argc, const char* const* argv, int failure, Body&& body) {
    // When the client does not start, failure is returned and body does not run; NotesTerm follows
    // every completed body.
    if (notes::NotesInitExtended(argc, argv) != notes::NOERROR) return failure;
    const int result = body();
    notes::NotesTerm();
    return result;
}

}  // namespace

int DescribeLogonPanel(int DataType, char* UserIdLabel, char* PasswordLabel, char* DatabaseLabel,
                       char* MiscLabel, char* CheckBoxLabel, char* UserIdDefault, char* PasswordDefault,
                       char* DatabaseDefault, char* BrowseFilter, int* CheckValue, char* CommonOptions) {
    CopyLogonText(CommonOptions, LOGON_OPTIONS_CAP, CommonOptionsOf(DataType));
    CopyLogonText(UserIdLabel, LOGON_LABEL_CAP, "Notes User:");
    CopyLogonText(PasswordLabel, LOGON_LABEL_CAP, "Password:");
    CopyLogonText(MiscLabel, LOGON_LABEL_CAP, "");
    CopyLogonText(PasswordDefault, LOGON_DEFAULT_CAP, "");
    CopyLogonText(BrowseFilter, LOGON_FILTER_CAP, "F,Notes database (*.nsf)|*.nsf");
    SetDatabaseCaptions(DataType, DatabaseLabel, CheckBoxLabel);

    // Records whether this call starts the client, so a client that was already running is left
    // alone.
    const bool startedHere = !gSession.clientStarted;
    if (startedHere) {
        if (notes::STATUS status = StartNotesClient()) {
            LogNotesError("NotesInitExtended", status);
            return 1;
        }
    }
    NOTES_DEBUG("debug: Finished NotesInitExtended");
    // Defaults go only into empty buffers, so a value the caller already holds is kept.
    if (DatabaseDefault && !*DatabaseDefault) ProposeDatabase(DataType, DatabaseDefault, CheckValue);
    // The ID file is shown in the browse field only when one of these mode flags is set.
    if (gNotes.norva || gNotes.tessmarine || gNotes.bramt || gNotes.qor || gNotes.vllt) ShowIdFile(BrowseFilter);
    if (UserIdDefault && !*UserIdDefault) {
        // On failure the user field reads "User not found".
        if (notes::STATUS status = notes::SECKFMGetUserName(UserIdDefault, static_cast<notes::WORD>(LOGON_DEFAULT_CAP))) {
            LogNotesError("SECKFMGetUserName", status);
            CopyLogonText(UserIdDefault, LOGON_DEFAULT_CAP, "User not found");
        }
    }
    // The session user takes whatever the field holds: the caller's value, the name from the ID,
    // or the failure text.
    if (UserIdDefault) gSession.notesUser = UserIdDefault;
    if (startedHere) {
        // The run time is ended, so a later Logon starts it again.
        NOTES_DEBUG("debug: at NotesTerm");
        notes::NotesTerm();
        gSession.clientStarted = false;
    }
    return 0;
}

int WriteNotesUserList(const char* Source, const char* OutputFile) {
    // Null arguments return 0 without starting the client.
    if (!Source || !OutputFile) return 0;
    // The client directory is the only argument handed to NotesInitExtended.
    const char* argv[] = {gNotes.notesDir.c_str()};
    return WithClient(1, argv, 0, [&]() -> int {
        notes::DBHANDLE db = nullptr;
        if (notes::NSFDBOpenExtended(Source, 128, nullptr, nullptr, &db) != notes::NOERROR) return 0;
        const TextDirection saved = CurrentTextDirection();
        // Text direction is set to Read while items are read and restored afterwards, even when
        // the file could not be opened or written.
        SetTextDirection(TextDirection::Read);
        std::FILE* out = std::fopen(OutputFile, "w");
        bool written = out && WriteUserList(db, out);
        // A failed close counts as a failed write, so 1 means every line was written and the file
        // closed without error.
        if (out && std::fclose(out) != 0) written = false;
        SetTextDirection(saved);
        notes::DatabaseClose(db);
        return written ? 1 : 0;
    });
}

int CheckNotesDatabase(const char* Path, int MailWanted, int AddressBookWanted) {
    // MailWanted 2 only starts the client and returns 0; no database is checked.
    if (MailWanted == 2) {
        notes::NotesInitExtended(1, nullptr);
        return 0;
    }
    if (!Path) return 0;
    notes::DBHANDLE db = nullptr;
    if (notes::NSFDBOpenExtended(Path, 128, nullptr, nullptr, &db) != notes::NOERROR) return 0;
    char info[notes::NSF_INFO_SIZE] = "";
    const notes::STATUS status = notes::DatabaseInfoGet(db, info);
    notes::DatabaseClose(db);
    // info is a copy filled before the handle was closed, so the design class can still be parsed
    // from it.
    if (status != notes::NOERROR) return 0;
    char templ[kTemplateCap] = "";
    notes::DatabaseInfoParse(info, notes::INFOPARSE_DESIGN_CLASS, templ, sizeof templ);
    // Case-insensitive substring tests: a design class containing "MAIL" or "inotes" counts as
    // mail, and one containing "ADDRESSBOOK" counts as an address book. For example, MailWanted 1
    // with a mail design gives 1 even when AddressBookWanted is 0.
    const bool mail = com_FindNoCase(templ, "MAIL", 0) || com_FindNoCase(templ, "inotes", 0);
    const bool addressBook = com_FindNoCase(templ, "ADDRESSBOOK", 0) != nullptr;
    return (MailWanted && mail) || (AddressBookWanted && addressBook) ? 1 : 0;
}
