// The per-item services a reader calls between reading an item and handing it
// on: date ranges, the search, subject exclusion, the folder map and the
// address translation table. Outside a job every item passes unchanged.
#include "active_job.h"
#include "filetime_ticks.h"
#include "text_util.h"
#include "velcore.h"

#include <strings.h>


using velcore::CurrentJob;
using velcore::DateRange;

namespace {

// Both bounds are inclusive and a null bound leaves its side open: with from null and to at tick
// 100, tick 100 passes and tick 101 does not.
int InRange(const DateRange& range, const FILETIME* date) {
    if (!date || FileTimeIsNull(*date)) return 1;  // an item without a date is not filtered
    const uint64_t t = FileTimeTicks(*date);
    if (!FileTimeIsNull(range.from) && t < FileTimeTicks(range.from)) return 0;
    if (!FileTimeIsNull(range.to) && t > FileTimeTicks(range.to)) return 0;
    return 1;
}

// Null outside a job or for any other kind; callers read that as no range, so the item passes.
const DateRange* RangeOf(int kind) {
    const velcore::ActiveJob* a = CurrentJob();
    if (!a) return nullptr;
    switch (kind) {
        case velcore::DATA_MAIL: return &a->job->mailRange;
        case velcore::DATA_CALENDAR: return &a->job->calendarRange;
        case velcore::DATA_TASKS: return &a->job->taskRange;
        default: return nullptr;
    }
}

int CheckDate(int kind, const FILETIME* date) {
    const DateRange* range = RangeOf(kind);
    return range ? InRange(*range, date) : 1;
}

// A case-insensitive substring test; an empty pattern matches even a null text, a non-empty one
// never matches null.
bool Contains(const char* text, const std::string& pattern) {
    return pattern.empty() || (text && strcasestr(text, pattern.c_str()));
}

// The first table entry equal to the address, ignoring case, wins; a null or empty address is
// never translated.
const std::string* Translation(const char* address) {
    const velcore::ActiveJob* a = CurrentJob();
    if (!a || !address || !*address) return nullptr;
    for (const auto& [from, to] : a->job->translation)
        if (strcasecmp(from.c_str(), address) == 0) return &to;
    return nullptr;
}

// N is the field's own array size, so CopyOut is given the field's real capacity; the 1 or 0 lets
// com_AddressTranslate count translated fields.
template <size_t N>
int TranslateField(char (&field)[N]) {
    const std::string* to = Translation(field);
    if (!to) return 0;
    velcore::CopyOut(*to, field, N);
    return 1;
}

}  // namespace

extern "C" {

VELCORE_API int com_Check_MaxMsgDate(const FILETIME* DateFilter) {
    return CheckDate(velcore::DATA_MAIL, DateFilter);
}

VELCORE_API int com_Check_MaxCalDate(const FILETIME* Start) {
    return CheckDate(velcore::DATA_CALENDAR, Start);
}

VELCORE_API int com_Check_MaxTaskDate(const FILETIME* Start) {
    return CheckDate(velcore::DATA_TASKS, Start);
}

// Outside a job or for another kind both outputs get the empty range; the answer is 1 only when at
// least one bound is set.
VELCORE_API int com_GetDateRange(int Kind, FILETIME* From, FILETIME* To) {
    const DateRange* range = RangeOf(Kind);
    const DateRange none{};
    if (!range) range = &none;
    if (From) *From = range->from;
    if (To) *To = range->to;
    return !FileTimeIsNull(range->from) || !FileTimeIsNull(range->to);
}

// Every criterion must hold and an empty one always holds: subject "inv", sender empty and
// recipient "bob" pass a mail titled Invoice to a recipient named Bob.
VELCORE_API int com_SearchMsg(mdat* Record, const char* /*WorkDir*/, const char* SearchArg1,
                              const char* SearchArg2, const char* SearchArg3) {
    if (!Record) return 0;
    const std::string subject = SearchArg1 ? SearchArg1 : "";
    const std::string sender = SearchArg2 ? SearchArg2 : "";
    const std::string recipient = SearchArg3 ? SearchArg3 : "";
    if (!Contains(Record->Subject, subject)) return 0;
    if (!Contains(Record->SenderName, sender) && !Contains(Record->SenderEmail, sender)) return 0;
    if (recipient.empty()) return 1;
    for (int i = 0; i < Record->nrecip; ++i) {
        const mdat_recip* r = Record->RecipList[i];
        // Null recipient entries are passed over; any one recipient matching by name or email is
        // enough.
        if (r && (Contains(r->RecipName, recipient) || Contains(r->RecipEmail, recipient)))
            return 1;
    }
    return 0;
}

VELCORE_API int com_ExcludeSubject(const char* Text) {
    const velcore::ActiveJob* a = CurrentJob();
    if (!a || !Text) return 0;
    // Empty entries are skipped, since an empty needle would match every subject.
    for (const std::string& s : a->job->excludeSubjects)
        if (!s.empty() && strcasestr(Text, s.c_str())) return 1;
    return 0;
}

VELCORE_API int com_TTLookup(const char* Address, char* Out, size_t OutCap) {
    const std::string* to = Translation(Address);
    // Without a translation Out is left as it was.
    if (!to || !Out || OutCap == 0) return 0;
    velcore::CopyOut(*to, Out, OutCap);
    return 1;
}

VELCORE_API int com_AddressTranslate(mdat* Record) {
    if (!Record || !CurrentJob()) return 0;
    // Sender, organizer and each recipient's email are tried; the answer is how many were
    // replaced.
    int translated = TranslateField(Record->SenderEmail) + TranslateField(Record->OrganizerEmail);
    for (int i = 0; i < Record->nrecip; ++i)
        if (Record->RecipList[i]) translated += TranslateField(Record->RecipList[i]->RecipEmail);
    return translated;
}

VELCORE_API int com_FMLookup(const char* Folder, char* Out, size_t OutCap) {
    const velcore::ActiveJob* a = CurrentJob();
    if (!a || !Folder || !Out || OutCap == 0) return 0;
    // The first folder map entry matching the folder, ignoring case, decides.
    for (const auto& [from, to] : a->job->folderMap)
        if (strcasecmp(from.c_str(), Folder) == 0) {
            velcore::CopyOut(to, Out, OutCap);
            return 1;
        }
    return 0;
}

}  // extern "C"
