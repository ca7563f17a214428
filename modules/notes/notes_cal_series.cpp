#include "notes_cal_series.h"

#include <unordered_map>
#include <unordered_set>

namespace {

constexpr size_t kRepeatIdCap = 128;
constexpr size_t kConvertedIdCap = 64;

std::unordered_map<std::string, RepeatSeries> gRepeatSeries;
std::unordered_set<std::string> gConvertedSeries;
std::string gLastAllDayUnid;

}  // namespace

RepeatSeries* FindRepeatSeries(const std::string& Id) {
    auto it = gRepeatSeries.find(Id.substr(0, kRepeatIdCap));
    return it == gRepeatSeries.end() ? nullptr : &it->second;
}

RepeatSeries* AddRepeatSeries(const std::string& Id, long long Duration) {
    if (gRepeatSeries.size() >= kMaxRepeatSeries) return nullptr;
    RepeatSeries& series = gRepeatSeries[Id.substr(0, kRepeatIdCap)];
    series = RepeatSeries{};
    series.duration = Duration;
    return &series;
}

size_t RepeatSeriesCount() { return gRepeatSeries.size(); }

void FreeRepeatSeries() { std::unordered_map<std::string, RepeatSeries>().swap(gRepeatSeries); }

bool SeriesConverted(const std::string& Id) { return gConvertedSeries.count(Id.substr(0, kConvertedIdCap)) != 0; }

bool MarkSeriesConverted(const std::string& Id) {
    if (gConvertedSeries.size() >= kMaxConvertedSeries) return false;
    gConvertedSeries.insert(Id.substr(0, kConvertedIdCap));
    return true;
}

void FreeConvertedSeries() {
    std::unordered_set<std::string>().swap(gConvertedSeries);
    gLastAllDayUnid.clear();
}

std::string& LastAllDayUnid() { return gLastAllDayUnid; }
