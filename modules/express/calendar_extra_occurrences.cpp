#include "calendar_extra_occurrences.h"

#include "filetime_ticks.h"
#include "vcs_rules.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <set>

namespace {

// The starts com_ExpandRecur hands on, collected by OutputMsg.
std::vector<uint64_t>* gStarts = nullptr;

int CollectStart(mdat* Record, const char*, const char*, int) {
    gStarts->push_back(FileTimeTicks(Record->StartDate));
    return 0;
}

// The starts of the record's series, or its start alone.
std::vector<uint64_t> StartsOf(mdat& Record) {
    std::vector<uint64_t> starts;
    if (Record.Recur_Type == RECUR_NONE) {
        starts.push_back(FileTimeTicks(Record.StartDate));
        return starts;
    }
    gStarts = &starts;
    int count = 0;
    com_ExpandRecur(&Record, CollectStart, 0, &count, -1, "");
    gStarts = nullptr;
    return starts;
}

// The recurrence fields a further rule is decoded into, and put back.
struct RuleFields {
    explicit RuleFields(const mdat& r)
        : type(r.Recur_Type), interval(r.Interval), index(r.Index), days(r.DaysOfWeek), month(r.Month), day(r.Day),
          endType(r.EndType), occurrences(r.Occurrences), end(r.RecurEnd), start(r.StartDate), finish(r.EndDate),
          breakouts(r.breakouts) {}
    void Restore(mdat& r) const {
        r.Recur_Type = type, r.Interval = interval, r.Index = index, r.DaysOfWeek = days, r.Month = month;
        r.Day = day, r.EndType = endType, r.Occurrences = occurrences, r.RecurEnd = end, r.StartDate = start;
        r.EndDate = finish, r.breakouts = breakouts;
    }
    short type;
    int interval, index, days, month, day, endType, occurrences;
    FILETIME end, start, finish;
    int breakouts;
};

}  // namespace

std::vector<FILETIME> ExtraOccurrences(mdat& Record, const VcsEntry& Entry, const VcsSettings& Settings,
                                       const VcsZoneState& Zones) {
    std::vector<FILETIME> extra;
    if (Entry.RDates.empty() && Entry.ExtraRules.empty()) return extra;
    std::set<uint64_t> taken;
    for (uint64_t start : StartsOf(Record)) taken.insert(start);
    for (int b = 0; b < Record.breakouts; ++b)
        if (Record.BreakoutList[b]->BoType == BO_DELETED) taken.insert(FileTimeTicks(Record.BreakoutList[b]->BoOrig));

    std::set<uint64_t> found;
    for (const std::string& text : Entry.RDates) {
        FILETIME date{};
        VcsDecodeDate(text.c_str(), Settings, Zones, date);
        if (!com_DateIsNull(&date)) found.insert(FileTimeTicks(date));
    }
    const RuleFields kept(Record);
    for (const std::string& rule : Entry.ExtraRules) {
        // A further rule starts where the entry starts; the entry's deleted
        // occurrences apply to it too, its changed ones are the first rule's.
        Record.breakouts = 0;
        VcsDecodeRule(rule.c_str(), Record, Settings, Zones);
        if (Record.Recur_Type != RECUR_NONE)
            for (uint64_t start : StartsOf(Record)) found.insert(start);
        kept.Restore(Record);
    }
    for (uint64_t start : found)
        if (!taken.count(start)) extra.push_back(TicksToFileTime(start));
    return extra;
}

int SetApartChangesOf(mdat& Record, const std::vector<FILETIME>& Extra) {
    std::set<uint64_t> extra;
    for (const FILETIME& at : Extra) extra.insert(FileTimeTicks(at));
    const auto ofSeries = [&](const mdat_breakout* b) {
        return b->BoType != BO_CHANGED || !extra.count(FileTimeTicks(b->BoOrig));
    };
    mdat_breakout** const first = Record.BreakoutList;
    const auto rest = std::stable_partition(first, first + Record.breakouts, ofSeries);
    return static_cast<int>(rest - first);
}
