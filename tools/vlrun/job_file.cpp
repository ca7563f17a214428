#include "job_file.h"

#include "filetime_ticks.h"

#include <ctime>
#include <fstream>
#include <map>

namespace {

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// "old => new"
bool SplitPair(const std::string& v, std::pair<std::string, std::string>& out) {
    const size_t at = v.find("=>");
    if (at == std::string::npos) return false;
    out = {Trim(v.substr(0, at)), Trim(v.substr(at + 2))};
    return !out.first.empty();
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM[:SS]", UTC.
bool ParseDate(const std::string& v, FILETIME& out) {
    std::tm tm{};
    int n = 0;
    if (std::sscanf(v.c_str(), "%d-%d-%d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &n) != 3)
        return false;
    std::sscanf(v.c_str() + n, " %d:%d:%d", &tm.tm_hour, &tm.tm_min, &tm.tm_sec);
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    const time_t t = timegm(&tm);
    constexpr uint64_t kUnixEpochTicks = 116444736000000000ULL;
    out = TicksToFileTime(kUnixEpochTicks + static_cast<uint64_t>(t) * kTicksPerSecond);
    return true;
}

bool ParseSide(const std::string& key, const std::string& v, velcore::SideLogon& side) {
    if (key == "system") side.system = std::stoi(v);
    else if (key == "tag") side.tag = v;
    else if (key == "adrtype") side.adrType = std::stoi(v);
    else if (key == "user") side.userId = v;
    else if (key == "password") side.password = v;
    else if (key == "database") side.database = v;
    else if (key == "misc") side.misc = v;
    else if (key == "check") side.checkValue = std::stoi(v);
    else return false;
    return true;
}

bool ParseRange(const std::string& key, const std::string& v, velcore::DateRange& range) {
    if (key == "from") return ParseDate(v, range.from);
    if (key == "to") return ParseDate(v, range.to);
    return false;
}

bool Apply(velcore::JobDescription& job, const std::string& key, const std::string& v) {
    std::pair<std::string, std::string> pair;
    const size_t dot = key.find('.');
    const std::string head = key.substr(0, dot), tail = dot == std::string::npos ? "" : key.substr(dot + 1);
    if (head == "source") return ParseSide(tail, v, job.source);
    if (head == "target") return ParseSide(tail, v, job.target);
    if (head == "mail") return ParseRange(tail, v, job.mailRange);
    if (head == "calendar") return ParseRange(tail, v, job.calendarRange);
    if (head == "tasks") return ParseRange(tail, v, job.taskRange);
    if (key == "search.subject") job.searchArgs[0] = v;
    else if (key == "search.sender") job.searchArgs[1] = v;
    else if (key == "search.recipient") job.searchArgs[2] = v;
    else if (key == "datatype") job.dataType = static_cast<velcore::DataType>(std::stoi(v));
    else if (key == "switches") job.switches = v;
    else if (key == "workdir") job.workDir = v.empty() || v.back() == '/' ? v : v + "/";
    else if (key == "duplicates") job.duplicateStore = v;
    else if (key == "convert") {
        job.hasConvertList = true;
        job.convertFolders.push_back(v);
    }
    else if (key == "exclude") job.excludeFolders.push_back(v);
    else if (key == "skipsubject") job.excludeSubjects.push_back(v);
    else if (key == "maxattach") job.maxAttachSize = std::stoi(v);
    else if (key == "maxrecipients") job.maxRecipients = std::stoi(v);
    else if (key == "map" && SplitPair(v, pair)) job.folderMap.push_back(pair);
    else if (key == "translate" && SplitPair(v, pair)) job.translation.push_back(pair);
    else return false;
    return true;
}

}  // namespace

bool ReadJobFile(const std::string& path, velcore::JobDescription& job, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        bool ok = eq != std::string::npos;
        try {
            ok = ok && Apply(job, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
        } catch (const std::exception&) {
            ok = false;  // a number that does not parse
        }
        if (!ok) {
            if (error) *error = path + ":" + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}
