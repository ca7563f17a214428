#include "system_list.h"

#include "system_tables.h"
#include "velcore_console.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const kDataTypeNames[] = {"mail", "address book", "calendar", "tasks"};

struct ServedSystem {
    std::string_view code, display;
    int system = 0;
    bool reads[4] = {}, writes[4] = {}, jobFileWrites[4] = {};
};

// What a job file may have written that the console's tables offer no
// target for, and with which writer: the test system writes every data
// type, and Outlook Express takes mail through its store API and address
// books into a contact file (the writer of AdrType 2).
struct JobFileTarget {
    std::string_view code;
    bool writes[4];
    int adrTypes[4];
};
constexpr JobFileTarget kJobFileTargets[] = {{"DUMMY", {true, true, true, true}, {0, 0, 0, 0}},
                                             {"OE", {true, true, false, false}, {0, 2, 0, 0}}};

std::string DataTypeList(const bool (&types)[4]) {
    std::string text;
    for (int type = 0; type < 4; ++type)
        if (types[type]) text += (text.empty() ? "" : ", ") + std::string(kDataTypeNames[type]);
    return text.empty() ? "-" : text;
}

}  // namespace

int JobFileTargetAdrType(std::string_view code, int dataType) {
    if (dataType < 0 || dataType > 3) return 0;
    for (const JobFileTarget& target : kJobFileTargets)
        if (target.code == code && target.writes[dataType]) return target.adrTypes[dataType];
    return 0;
}

void PrintServedSystems(std::FILE* to) {
    // The tables' rows by tag, in the order they first appear; a table's
    // index is twice the data type, plus one for the target side.
    std::vector<ServedSystem> served;
    std::vector<std::string_view> unserved;
    for (int table = 0; table < kSystemTableCount; ++table) {
        for (const SystemRow& row : SystemTable(table)) {
            if (IsHeading(row) || row.system < 0) continue;
            if (!com_SystemModule(row.system)) {
                if (std::find(unserved.begin(), unserved.end(), row.code) == unserved.end())
                    unserved.push_back(row.code);
                continue;
            }
            ServedSystem* system = nullptr;
            for (ServedSystem& s : served)
                if (s.code == row.code) system = &s;
            if (!system) system = &served.emplace_back(ServedSystem{row.code, row.display, row.system});
            bool* types = table % 2 ? system->writes : system->reads;
            types[table / 2] = true;
        }
    }
    for (ServedSystem& s : served)
        for (const JobFileTarget& target : kJobFileTargets)
            if (s.code == target.code)
                for (int type = 0; type < 4; ++type)
                    s.jobFileWrites[type] = target.writes[type] && !s.writes[type];
    std::fprintf(to, "Systems served here (source.system or target.system, source.tag or\n"
                     "target.tag, name), what the console offers each for, and what only a\n"
                     "job file of vlrun writes:\n");
    for (const ServedSystem& s : served) {
        std::fprintf(to, "  %2d %-10.*s %.*s\n       reads: %s; writes: %s\n", s.system,
                     static_cast<int>(s.code.size()), s.code.data(), static_cast<int>(s.display.size()),
                     s.display.data(), DataTypeList(s.reads).c_str(), DataTypeList(s.writes).c_str());
        if (std::find(std::begin(s.jobFileWrites), std::end(s.jobFileWrites), true) != std::end(s.jobFileWrites))
            std::fprintf(to, "       writes through vlrun only (no console target): %s\n",
                         DataTypeList(s.jobFileWrites).c_str());
    }
    std::fprintf(to,
                 "The console's tables name %d further systems that no module here serves; a\n"
                 "job naming one is refused.\n",
                 static_cast<int>(unserved.size()));
}
