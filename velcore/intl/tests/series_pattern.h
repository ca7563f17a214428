// A recurrence pattern as test tables write it, put into a record.
#pragma once

#include "mdat.h"

struct SeriesPattern {
    short Type;
    int Interval, Mask, Index, Month, Day, EndType, Occurrences;
};

inline void SetPattern(mdat& Record, const SeriesPattern& P) {
    Record.Recur_Type = P.Type;
    Record.Interval = P.Interval;
    Record.DaysOfWeek = P.Mask;
    Record.Index = P.Index;
    Record.Month = P.Month;
    Record.Day = P.Day;
    Record.EndType = P.EndType;
    Record.Occurrences = P.Occurrences;
}
