// A recurrence pattern as test tables write it, put into a record.
#pragma once

#include "mdat.h"

struct SeriesPattern {
    short type;
    int Interval, mask, Index, Month, Day, EndType, Occurrences;
};

inline void SetPattern(mdat& record, const SeriesPattern& p) {
    record.Recur_Type = p.type;
    record.Interval = p.Interval;
    record.DaysOfWeek = p.mask;
    record.Index = p.Index;
    record.Month = p.Month;
    record.Day = p.Day;
    record.EndType = p.EndType;
    record.Occurrences = p.Occurrences;
}
