// OpenMeetingDb, CloseMeetingDb and the lookups of the calendar writer.
#include "mapi_meeting_db.h"

#include "mapi_folder_column.h"
#include "mapi_handles.h"
#include "mapi_meeting_file.h"
#include "mapi_named_fields.h"
#include "mapi_named_props.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "mapi_target_folders.h"
#include "module.h"
#include "sqlitedb/connection.h"
#include "sqlitedb/database.h"
#include "sqlitedb/statement.h"
#include "velcore.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

using namespace mapi;

namespace {

constexpr char kFileName[] = "MeetingDb.dat";
constexpr LONG kGlobalObjectId = 0x0003;

struct MeetingDb {
    bool open = false;
    std::unique_ptr<sqlitedb::Database> sql;  // the SQLite form, when connected
    MeetingTable table;                        // the file form
    MeetingTable added;                        // what this job added to the file form
    std::string path;
    std::unordered_set<std::string> calendarIds;  // upper-case hexadecimal
};
MeetingDb& Db() {
    static MeetingDb db;
    return db;
}

std::string UpperHex(std::string hex) {
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::toupper(c); });
    return hex;
}

std::string FilePath() {
    char dir[1024] = "";
    com_GetGlobal(GLOBAL_MEETINGDIR, dir, sizeof dir);
    // Without a meeting directory the file lives with the job's others.
    if (!dir[0]) com_GetGlobal(GLOBAL_BASEDIR, dir, sizeof dir);
    std::string path = dir;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    return path + kFileName;
}

// The tag of PidLidGlobalObjectId in the folder's store; 0 when the store
// has never seen the name (then no appointment in it carries one).
ULONG GlobalObjectIdTag(IMAPIFolder* folder) {
    MAPINAMEID name{&PsetidMeeting, MNID_ID, {}};
    name.Kind.lID = kGlobalObjectId;
    MAPINAMEID* names[] = {&name};
    SPropTagArray* raw = nullptr;
    const HRESULT hr = folder->GetIDsFromNames(1, names, 0, &raw);
    MapiProps held(reinterpret_cast<SPropValue*>(raw));
    if (hr != S_OK || !raw || raw->cValues < 1 || PROP_TYPE(raw->aulPropTag[0]) == PT_ERROR) return 0;
    return PROP_ID(raw->aulPropTag[0]) << 16;
}

// The identifiers of the appointments in the target calendar, whole, read
// in one pass of its contents table.
void LoadCalendarObjectIds() {
    MeetingDb& db = Db();
    const MapiSession& m = Session();
    const int index = FindFolder(m.calendarFolder, 0);
    if (index < 0) return;
    const FolderRecord& folder = m.folders.records[static_cast<size_t>(index)];
    IMsgStore* store = folder.store >= 0 && folder.store < kMaxStores ? m.folders.slots[folder.store] : nullptr;
    HRESULT hr = S_OK;
    MapiRef<IMAPIFolder> calendar = OpenFolderEntry(store, folder.entryId, &hr);
    if (!calendar) return;
    const ULONG tag = GlobalObjectIdTag(calendar.get());
    if (!tag) return;
    hr = ForEachColumnValue(calendar.get(), tag | PT_BINARY, [&](const SPropValue& v, const SPropValue&) {
        if (!v.Value.bin.lpb) return;
        const std::string bytes(reinterpret_cast<const char*>(v.Value.bin.lpb), v.Value.bin.cb);
        db.calendarIds.insert(UpperHex(BytesToHexText(bytes)));
    });
    if (hr != S_OK) com_Log("VL Warning: unable to read the calendar's meeting identifiers, error=%lu", HresultCode(hr));
}

// The SQLite form: the table is made when the file lacks it; every insert
// is committed at once, and other jobs' connections wait for each other.
std::unique_ptr<sqlitedb::Database> ConnectMeetingDb(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    sqlite3* handle = nullptr;
    const int rc = sqlitedb::OpenConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &handle);
    if (rc != SQLITE_OK) {
        com_Log("VL Warning: error %d on driver connect", rc);
        return nullptr;
    }
    auto db = std::make_unique<sqlitedb::Database>(handle);
    try {
        sqlitedb::UseWriteAheadLog(handle);
        db->Exec("CREATE TABLE IF NOT EXISTS Meetings (HashId TEXT PRIMARY KEY, Gid TEXT NOT NULL)");
    } catch (const sqlitedb::Error& e) {
        com_Log("VL Warning: error %d on driver connect", e.code);
        return nullptr;
    }
    com_Log("Connected to database name %s", path.c_str());
    return db;
}

std::optional<std::string> SelectMeeting(sqlitedb::Database& db, const std::string& key) {
    try {
        sqlitedb::Statement select(db.Prepare("SELECT Gid FROM Meetings WHERE HashId = ?"));
        select.Text(1, key);
        if (select.Step()) return select.ColBlob(0);
    } catch (const sqlitedb::Error& e) {
        com_Log("VL Warning: SQL error %d (location 2) looking up a meeting", e.code);
    }
    return std::nullopt;
}

void InsertMeeting(sqlitedb::Database& db, const std::string& key, const std::string& id) {
    try {
        sqlitedb::Statement insert(db.Prepare("INSERT OR IGNORE INTO Meetings (HashId, Gid) VALUES (?, ?)"));
        insert.Text(1, key).Text(2, id);
        insert.Step();
    } catch (const sqlitedb::Error& e) {
        com_Log("VL Warning: SQL error %d (location 1) adding a meeting", e.code);
    }
}

}  // namespace

int OpenMeetingDb() {
    MeetingDb& db = Db();
    if (db.open) CloseMeetingDb();
    db.open = true;
    LoadCalendarObjectIds();
    const std::string& dsn = Settings().meetingDsn;
    if (!dsn.empty() && (db.sql = ConnectMeetingDb(dsn))) return 0;
    // The file form; after a failed connection it starts empty and keeps
    // what the job adds.
    db.path = FilePath();
    if (dsn.empty()) LoadMeetingFile(db.path, db.table);
    return 0;
}

int CloseMeetingDb() {
    MeetingDb& db = Db();
    if (!db.open) return 0;
    db.calendarIds.clear();
    if (db.sql) {
        if (Settings().debug) com_Log("at SQL Disconnect");
    } else if (const int saved = SaveMeetingFile(db.path, db.added); saved < 0) {
        com_Log("VL Warning: unable to save meeting database");
    } else {
        com_Log("Saved %d meeting records to %s", saved, db.path.c_str());
    }
    db = MeetingDb{};
    return 0;
}

bool FindMeeting(const std::string& Key, std::string& Id) {
    MeetingDb& db = Db();
    std::optional<std::string> found = db.sql ? SelectMeeting(*db.sql, Key) : db.table.Find(Key);
    if (!found) return false;
    Id = *found;
    return true;
}

std::string AddMeeting(const std::string& Key, const std::string& Id) {
    MeetingDb& db = Db();
    if (db.sql) {
        InsertMeeting(*db.sql, Key, Id);
        return SelectMeeting(*db.sql, Key).value_or(Id);
    }
    if (db.table.Add(Key, Id)) db.added.Add(Key, Id);
    return *db.table.Find(Key);
}

bool CalendarHoldsObjectId(const std::string& Hex) { return Db().calendarIds.count(UpperHex(Hex)) != 0; }

void NoteCalendarObjectId(const std::string& Hex) {
    if (Db().open) Db().calendarIds.insert(UpperHex(Hex));
}
