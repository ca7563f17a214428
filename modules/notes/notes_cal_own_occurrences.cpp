#include "notes_cal_own_occurrences.h"

#include "filetime_ticks.h"
#include "notes/notes_api.h"
#include "notes_cal_dates.h"
#include "notes_entry_parts.h"
#include "notes_mail_reader.h"
#include "notes_session.h"
#include "notes_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <string>
#include <vector>

namespace {

constexpr size_t kUnidTextCap = 64;
constexpr size_t kOccurrenceTextCap = 255;

// The note's start or end in UTC; false without one.
bool NoteDate(notes::NOTEHANDLE Note, bool Start, FILETIME* Out) {
    const bool found = Start ? ReadZonedDate(Note, "StartTime", "StartDate", "StartDateTime", Out, nullptr)
                             : ReadZonedDate(Note, "EndTime", "EndDate", "EndDateTime", Out, nullptr);
    if (found) com_OffsetFileTimeVal(Out, ClientBias());
    return found;
}

// A text item of the note in the job's character set.
std::string ConvertedText(notes::NOTEHANDLE Note, const char* Item) {
    std::string text = NoteText(Note, Item, kOccurrenceTextCap);
    text.resize(kOccurrenceTextCap * 4 + 1, '\0');
    ConvertText(text.data(), kOccurrenceTextCap);
    return text.c_str();
}

// The changed occurrence that starts at Start, made one when the pattern's
// occurrence kept its time.
mdat_breakout* ChangedAt(mdat* r, const FILETIME& Start, const FILETIME& End) {
    for (int i = 0; i < r->breakouts && i < MAX_BREAKOUTS; ++i) {
        mdat_breakout* bo = r->BreakoutList[i];
        if (bo && bo->BoType == BO_CHANGED && FileTimeTicks(bo->BoStart) == FileTimeTicks(Start)) return bo;
    }
    mdat_breakout* bo = com_AllocBreakout(r);
    if (!bo) return nullptr;
    bo->BoType = BO_CHANGED;
    bo->BoOrig = bo->BoStart = Start;
    bo->BoEnd = End;
    ++r->breakouts;
    return bo;
}

void ReadOwnOccurrence(mdat* r, notes::NOTEID Id) {
    notes::NOTEHANDLE handle = OpenEntryNote(Id);
    if (!handle) return;
    NoteCloser note{handle};
    const std::string subject = ConvertedText(handle, "Subject");
    const std::string location = ConvertedText(handle, "Location");
    if (subject == r->ApptTitle && location == r->Location) return;
    FILETIME start{}, end{};
    if (!NoteDate(handle, true, &start)) return;
    if (!NoteDate(handle, false, &end)) end = start;
    mdat_breakout* bo = ChangedAt(r, start, end);
    if (!bo) {
        com_Log("VL Warning: recurring entry '%s': the title of a changed occurrence is not kept, no room left",
                r->ApptTitle);
        return;
    }
    if (subject != r->ApptTitle) com_strncpy(bo->BoSubject, subject.c_str(), sizeof bo->BoSubject - 1);
    if (location != r->Location) com_strncpy(bo->BoLocation, location.c_str(), sizeof bo->BoLocation - 1);
}

}  // namespace

void ReadOwnOccurrences(mdat* Record, notes::NOTEID Parent) {
    std::vector<notes::NOTEID> own;
    {
        notes::NOTEHANDLE handle = OpenEntryNote(Parent);
        if (!handle) return;
        NoteCloser note{handle};
        const notes::WORD count = notes::ItemListCount(handle, "RepeatIds");
        for (notes::WORD i = 0; i < count; ++i) {
            char text[kUnidTextCap + 1] = "";
            notes::UNID unid{};
            notes::NOTEID id = 0;
            if (notes::ItemListEntryRead(handle, "RepeatIds", i, text, sizeof text) && ParseUnidText(text, &unid) &&
                notes::NoteInfoByUnid(gSession.db, &unid, &id, nullptr, nullptr, nullptr) == notes::NOERROR)
                own.push_back(id);
        }
    }
    for (notes::NOTEID id : own) ReadOwnOccurrence(Record, id);
}
