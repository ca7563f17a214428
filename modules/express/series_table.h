// The recurring series of one calendar file: each series' main entry and
// its changed or cancelled occurrences, collected in the first pass and
// handed on together in the second.
#pragma once

#include "mdat.h"

#include <sys/types.h>

#include <string>
#include <unordered_map>
#include <vector>

struct SeriesOccurrence {
    int type = BO_CHANGED;  // BO_DELETED for a cancelled occurrence
    FILETIME start{};
    FILETIME end{};
    FILETIME first{};       // the occurrence's start before the change
    off_t offset = 0;       // where the occurrence's entry begins
    // The occurrence's own title and place ("" when it has none: the series').
    std::string title;
    std::string location;
};

struct Series {
    std::string uid;
    off_t offset = 0;       // the main entry, once met
    bool hasMain = false;
    short recurType = RECUR_NONE;
    std::vector<SeriesOccurrence> occurrences;
};

class SeriesTable {
public:
    static constexpr size_t kMaxSeries = 3000;
    static constexpr size_t kMaxOccurrences = MAX_BREAKOUTS;

    Series* Find(const std::string& uid) {
        const auto it = byUid_.find(uid);
        return it == byUid_.end() ? nullptr : &series_[it->second];
    }
    // A new series, or null when the table is full.
    Series* Open(const std::string& uid) {
        if (series_.size() >= kMaxSeries) return nullptr;
        byUid_.emplace(uid, series_.size());
        Series series;
        series.uid = uid;
        series_.push_back(std::move(series));
        return &series_.back();
    }
    const std::vector<Series>& All() const { return series_; }

private:
    std::vector<Series> series_;
    std::unordered_map<std::string, size_t> byUid_;
};
