/*
 * Finds the real end of each changed instance of a repeating appointment. ReadAllInstanceEnds
 * scans the session database once for appointment notes whose $CSFlags contain 'i', keys them by
 * ApptUNID, and maps each instance start to its end as UTC ticks. ReadInstanceEnds rereads when
 * the session database changes. It then sets the end of each BO_CHANGED breakout whose start
 * matches a recorded start exactly. ForgetInstanceEnds drops the map so the next call rereads.
 */
#include "notes_cal_instance_ends.h"

#include <strings.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "filetime_ticks.h"
#include "notes/notes_api.h"
#include "notes_cal_dates.h"
#include "notes_entry_parts.h"
#include "notes_log.h"
#include "notes_session.h"
#include "velcore.h"

namespace {

struct InstanceEnds {
    notes::DBHANDLE db = nullptr;  // the database they were read from
    // Tells a completed read from the empty initial state, whatever the db handle holds.
    bool read = false;
    // By the series' universal id: the end (UTC ticks) of each start.
    std::unordered_map<std::string, std::unordered_map<uint64_t, uint64_t>> bySeries;
};

InstanceEnds gInstanceEnds;

// An instance date list of the note in UTC, as the parent's are read.
std::vector<uint64_t> InstanceTicks(notes::NOTEHANDLE Note, const char* Item, const std::string& Zone) {
    std::vector<notes::TIMEDATE> dates;
    std::vector<uint64_t> out;
    if (!ReadDateList(Note, Item, &dates)) return out;
    for (const notes::TIMEDATE& d : dates) {
        FILETIME when{};
        TimeDateToFileTime(d, Zone.c_str(), nullptr, &when);
        // TimeDateToFileTime leaves client standard time; adding the client bias gives UTC,
        // matching how the parent's dates are read.
        com_OffsetFileTimeVal(&when, ClientBias());
        out.push_back(FileTimeTicks(when));
    }
    return out;
}

// One pass over the documents of the session database: the instance notes
// of appointments.
void ReadAllInstanceEnds() {
    gInstanceEnds = InstanceEnds{};
    gInstanceEnds.db = gSession.db;
    // Marked read before the search, so a failed search is not repeated for the same database.
    gInstanceEnds.read = true;
    std::vector<notes::NOTEID> ids;
    if (notes::STATUS status = notes::NSFSearch(gSession.db, nullptr, nullptr, 0, notes::NOTE_CLASS_DOCUMENT, nullptr,
                                                TakeNoteId, &ids)) {
        LogNotesError("NSFSearch (instances)", status);
        return;
    }
    for (notes::NOTEID id : ids) {
        notes::NOTEHANDLE handle = OpenEntryNote(id);
        if (!handle) continue;
        NoteCloser note{handle};
        if (strcasecmp(NoteText(handle, "Form", 16).c_str(), "Appointment") != 0 ||
            NoteText(handle, "$CSFlags", 16).find('i') == std::string::npos)
            continue;
        const std::string series = NoteText(handle, "ApptUNID", 255);
        if (series.empty()) continue;
        const std::vector<uint64_t> starts = InstanceTicks(handle, "RepeatInstanceDates", ZoneTextOf(handle, "StartTimeZone"));
        const std::vector<uint64_t> ends = InstanceTicks(handle, "RepeatEndDates", ZoneTextOf(handle, "EndTimeZone"));
        auto& byStart = gInstanceEnds.bySeries[series];
        // Starts and ends pair by position; an end before its start is dropped, and a later note
        // with the same start replaces an earlier one.
        for (size_t i = 0; i < starts.size() && i < ends.size(); ++i)
            if (ends[i] >= starts[i]) byStart[starts[i]] = ends[i];
    }
}

}  // namespace

void ReadInstanceEnds(mdat* Record, const std::string& SeriesUnid) {
    if (SeriesUnid.empty()) return;
    if (!gInstanceEnds.read || gInstanceEnds.db != gSession.db) ReadAllInstanceEnds();
    const auto series = gInstanceEnds.bySeries.find(SeriesUnid);
    if (series == gInstanceEnds.bySeries.end()) return;
    // Bounded by both the record's count and MAX_BREAKOUTS; null entries and breakouts of other
    // types keep their ends.
    for (int i = 0; i < Record->breakouts && i < MAX_BREAKOUTS; ++i) {
        mdat_breakout* bo = Record->BreakoutList[i];
        if (!bo || bo->BoType != BO_CHANGED) continue;
        const auto end = series->second.find(FileTimeTicks(bo->BoStart));
        // Only an exact tick match of the breakout start takes an end; unmatched instances keep
        // theirs.
        if (end != series->second.end()) bo->BoEnd = TicksToFileTime(end->second);
    }
}

void ForgetInstanceEnds() { gInstanceEnds = InstanceEnds{}; }
