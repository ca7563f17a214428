#include "notes_api_calendar.h"

#include <strings.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codec_options.h"
#include "durable_file.h"
#include "filetime_ticks.h"
#include "notes/notes_api.h"
#include "notes/notes_calendar.h"
#include "notes_cal_dates.h"
#include "notes_cal_writer.h"
#include "notes_entry_items.h"
#include "notes_entry_keys.h"
#include "notes_item_writes.h"
#include "notes_log.h"
#include "notes_save.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_vcal_writer.h"
#include "notes_zone.h"
#include "velcore.h"
#include "velcore_intl.h"
#include "whole_days.h"

namespace {

constexpr long long kTicksPerDay = 1440 * kTicksPerMinute;
constexpr int kLongSeries = 300;
constexpr int kEndlessCount = 500;
constexpr size_t kUserShortNameCap = 255;

long long Ticks(const FILETIME& t) { return static_cast<long long>(FileTimeTicks(t)); }
FILETIME FromTicks(long long ticks) { return TicksToFileTime(static_cast<uint64_t>(ticks)); }
long long TimeOfDay(const FILETIME& t) { return Ticks(t) % kTicksPerDay; }

// Whether the zone is a "GMT ..." name of a bare offset. "GMT Standard
// Time" (London, Dublin, Lisbon) has an offset of 0 but a daylight time of
// its own: it is a zone like any other.
bool IsOffsetOnlyGmtName(const char* ZoneName) {
    if (strncasecmp(ZoneName, "GMT ", 4) != 0) return false;
    int bias = 0, daylightBias = 0, standardBias = 0;
    return !com_GetTZInfo(ZoneName, &bias, &daylightBias, &standardBias, nullptr) || daylightBias == 0;
}

// An empty zone, or a "GMT ..." name of a bare offset, becomes the local
// zone. So does the zone of a whole-day entry: its dates are those of the
// job's clock (its record's midnights are the job's), which a calendar
// file's own zone would move to the day before or after.
void SettleZone(mdat* r) {
    std::string local;
    NotesZoneText(&local);
    const bool gmt = IsOffsetOnlyGmtName(r->TimeZoneName);
    if ((!*r->TimeZoneName || gmt || IsWholeDay(*r)) && !local.empty())
        com_strncpy(r->TimeZoneName, local.c_str(), sizeof r->TimeZoneName - 1);
}

// Writes the calendar text to Path; false (logged) when it cannot be
// written whole.
bool WriteCalendarFile(mdat* r, const char* workDir, const std::string& path) {
    gVCalFile = std::fopen(path.c_str(), "w");
    if (!gVCalFile) {
        LogFileError("create", path, errno);
        return false;
    }
    WriteNotesVCal(r, workDir);
    const bool written = std::fflush(gVCalFile) == 0 && !std::ferror(gVCalFile);
    const bool closed = std::fclose(gVCalFile) == 0;
    gVCalFile = nullptr;
    if (!written || !closed) com_Log("VL Warning: cannot write the calendar text %s", path.c_str());
    return written && closed;
}

void KeepDebugCopy(const std::string& path) {
    static int copies = 0;
    char base[1024] = "";
    com_GetGlobal(GLOBAL_BASEDIR, base, sizeof base);
    char copy[4096];
    std::snprintf(copy, sizeof copy, "%sdebug/%s/%s-calin%d.vcs", base, gNotes.debugFolder.c_str(),
                  ShortUserName(gSession.logonUser).c_str(), copies++);
    com_fcopy(path.c_str(), copy);
    com_Log("debug: created calendar input %s", copy);
}

// The file whole, with the room the client's calendar interface is given.
bool ReadCalendarText(const std::string& path, std::vector<char>* text) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        LogFileError("open", path, errno);
        return false;
    }
    long size = -1;
    if (std::fseek(in, 0, SEEK_END) == 0) size = std::ftell(in);
    bool ok = size >= 0 && std::fseek(in, 0, SEEK_SET) == 0;
    if (ok) {
        text->assign(static_cast<size_t>(size) + 100, '\0');
        ok = std::fread(text->data(), 1, static_cast<size_t>(size), in) == static_cast<size_t>(size);
    }
    std::fclose(in);
    if (!ok) com_Log("VL Warning: cannot read the calendar text %s", path.c_str());
    return ok;
}

// The notes of one entry the calendar operation stores.
struct EntryNotes {
    const mdat* record = nullptr;
    const char* workDir = "";
    int parts = 0;  // notes of a repeating entry, each under a part key
};

// What the calendar text does not carry, on the entry's note (a single
// entry's, a series' parent) before it is stored: the categories, free time
// and each file part as a $FILE.
void KeepRecordItems(notes::NOTEHANDLE note, const EntryNotes& entry) {
    const mdat* r = entry.record;
    if (*r->Categories) WriteCategoryItem(note, r->Categories);
    if (r->freetime == FREE_FREE) SetTextItem(note, "BookFreeTime", "1");
    AttachFileParts(note, r, entry.workDir);
}

// A single entry is one note, whole once stored: it gets the item's key. A
// repeating one's notes (its parent, then its instance notes) each get a
// part key; the parent gets the item's key once all are stored.
notes::STATUS StampNote(void* context, notes::NOTEHANDLE note) {
    char flags[16] = "";
    notes::ItemTextRead(note, "$CSFlags", flags, sizeof flags);
    auto* entry = static_cast<EntryNotes*>(context);
    if (!*flags || std::strcmp(flags, "c") == 0) KeepRecordItems(note, *entry);
    if (!*flags) return StampEntryKey(note);
    return StampPartKey(note, "note" + std::to_string(++entry->parts));
}

// The item's key on the stored parent of a repeating entry, its last update.
bool KeyRepeatingEntry(notes::NOTEID parent) {
    notes::NOTEHANDLE note = nullptr;
    notes::STATUS status = notes::NSFNoteOpen(gSession.db, parent, 0, &note);
    if (!status) status = StampEntryKey(note);
    if (!status) status = SaveNote(note);
    if (note) notes::NSFNoteClose(note);
    if (status) LogNotesError("NSFNoteUpdate (item key)", status);
    return status == notes::NOERROR;
}

// The calendar interface keeps the attendees, not their answers: those go
// into response notes of the entry, as the entry writer keeps them.
bool WriteAnswers(mdat* r, notes::NOTEID entry, const char* workDir) {
    if (r->nrecip == 0) return true;
    notes::NOTEHANDLE note = nullptr;
    if (notes::STATUS status = notes::NSFNoteOpen(gSession.db, entry, 0, &note)) {
        LogNotesError("NSFNoteOpen (answers)", status);
        return false;
    }
    const bool written = WriteAttendeeResponses(r, note, workDir);
    notes::NSFNoteClose(note);
    return written;
}

}  // namespace

std::string ShortUserName(const std::string& UserId) {
    size_t at = std::string::npos;
    for (const char* part : {"N=", "O="}) {
        const char* found = com_FindNoCase(UserId.c_str(), part, 0);
        if (found) {
            at = static_cast<size_t>(found - UserId.c_str()) + 2;
            break;
        }
    }
    std::string name;
    if (at == std::string::npos) return name;
    for (size_t i = at; i < UserId.size() && UserId[i] != '/' && name.size() < kUserShortNameCap; ++i)
        if (UserId[i] != ' ') name += UserId[i];
    return name;
}

bool MoveLongSeriesToToday(mdat* Record, const FILETIME& LogonUtc, const FILETIME& NowUtc) {
    mdat* r = Record;
    const int count = r->EndType == RECUR_END_NEVER ? kEndlessCount : r->Occurrences;
    const bool daily = r->Recur_Type == RECUR_DAILY || r->Recur_Type == RECUR_WEEKDAYS ||
                       (r->Recur_Type == RECUR_WEEKLY && std::popcount(static_cast<unsigned>(r->DaysOfWeek) & 0xFFu) > 1);
    if (!daily || count < kLongSeries || Ticks(r->StartDate) >= Ticks(LogonUtc)) return false;
    const long long duration = Ticks(r->EndDate) - Ticks(r->StartDate);
    // Today's UTC date at the start's wall time of day in the series' own
    // zone: a change of clock between the first start and today (of that
    // zone, not of the job's) moves the UTC time, not the wall time.
    const long long wallTime = TimeOfDay(WallTimeIn(r->StartDate, r->TimeZoneName));
    long long start = Ticks(NowUtc) / kTicksPerDay * kTicksPerDay + Ticks(r->StartDate) % kTicksPerDay;
    // Twice: a correction may itself cross a change of clock.
    for (int pass = 0; pass < 2; ++pass) {
        long long shift = wallTime - TimeOfDay(WallTimeIn(FromTicks(start), r->TimeZoneName));
        if (shift > kTicksPerDay / 2) shift -= kTicksPerDay;
        if (shift <= -kTicksPerDay / 2) shift += kTicksPerDay;
        start += shift;
    }
    r->StartDate = FromTicks(start);
    r->EndDate = FromTicks(Ticks(r->StartDate) + duration);
    return true;
}

int WriteAPICalendar(mdat* Record, const char* /*WriteContext*/, const char* WorkDir, int /*ItemIndex*/) {
    mdat* r = Record;
    NOTES_DEBUG("debug: at WriteAPICalendar: %s, UID=%s, timezone=%s", r->ApptTitle, r->UNID, r->TimeZoneName);
    SettleZone(r);
    MoveLongSeriesToToday(r, LogonUtc(), NotesNowFileTime());

    const std::string path = std::string(WorkDir) + "temp.vcs";
    if (!WriteCalendarFile(r, WorkDir, path)) return APICAL_TEXT_FAILED;
    // A job has no one to show a box to: the path is logged instead.
    if (gNotes.checkVcs) com_Log("check vcs file now: %s", path.c_str());
    if (gNotes.calDebug) KeepDebugCopy(path);
    std::vector<char> text;
    if (!ReadCalendarText(path, &text)) return APICAL_TEXT_FAILED;

    notes::NOTEID id = 0;
    bool cut = false;
    EntryNotes entryNotes;
    entryNotes.record = r;
    entryNotes.workDir = WorkDir;
    const notes::STATUS status = notes::CalCreateEntry(gSession.db, text.data(), StampNote, &entryNotes, &id, &cut);
    std::vector<char>().swap(text);
    if (cut)
        com_Log("VL Warning: calendar entry '%s' has more than %u occurrences; the series is cut there", r->ApptTitle,
                static_cast<unsigned>(notes::CAL_MAX_OCCURRENCES));
    if (status) {
        LogNotesError("CalCreateEntry", status);
        return APICAL_CREATE_FAILED;
    }
    // Without the item's key the stored notes are removed by the next run.
    if (entryNotes.parts > 0 && !KeyRepeatingEntry(id)) return APICAL_CREATE_FAILED;
    RememberEntryKey(id);
    // Answers that cannot be saved fail the item; the re-run finds the entry
    // by its key and writes the answers it lacks.
    return WriteAnswers(r, id, WorkDir) ? 0 : APICAL_CREATE_FAILED;
}
