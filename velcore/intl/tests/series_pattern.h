// A recurrence pattern as test tables write it, put into a record.
#pragma once

#include "mdat.h"

struct SeriesPattern {
    short type;
    int interval, mask, index, month, day, EndType, Occurrences;
};

inline void SetPattern(mdat& record, const SeriesPattern& p) {
    record.Recur_Type = p.type;
    record.Interval = p.interval;
    record.DaysOfWeek = p.mask;
    record.Index = p.index;
    record.Month = p.month;
    record.Day = p.day;
    record.EndType = p.EndType;
    record.Occurrences = p.Occurrences;
}
