// The option catalogue's rows that one module reads: the rows of its own
// category, and the rows whose description names it after "Read by:" or
// "Also read by:". Rows under "Accepted without effect" are left out.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace catalogue_rows {

struct Row {
    std::string switchText;
    std::string kind;  // none, text, folder, file, number
};

inline std::vector<Row> RowsReadBy(const std::string& module) {
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/data/option_catalogue.tsv");
    std::vector<Row> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        for (size_t at = 0, tab; at <= line.size(); at = tab + 1) {
            tab = line.find('\t', at);
            if (tab == std::string::npos) tab = line.size();
            f.push_back(line.substr(at, tab - at));
        }
        if (f.size() < 7 || f[0] == "Accepted without effect") continue;
        const size_t readBy = f[6].find("ead by:");
        if (f[0] == module || (readBy != std::string::npos && f[6].find(module, readBy) != std::string::npos))
            rows.push_back({f[3], f[4]});
    }
    return rows;
}

// What one switch does to a module's settings.
template <typename Settings>
struct SwitchEffect {
    std::string value;  // empty: the switch alone
    std::function<bool(const Settings&)> holds;
    std::string before = {};  // switches set first, whose setting the switch changes back
};

// Every catalogued row of module but those passed over has an effect, which
// holds after the switch (with its value) and not without it. parse(text)
// gives the settings of the switch string text. The rows found are returned
// for the passed-over ones to be checked by the caller.
template <typename Settings, typename Parse>
std::vector<Row> ExpectEveryRowTakesEffect(const std::string& module,
                                           const std::map<std::string, SwitchEffect<Settings>>& effects,
                                           const std::map<std::string, std::string>& passedOver, Parse parse) {
    const std::vector<Row> rows = RowsReadBy(module);
    EXPECT_FALSE(rows.empty()) << "no catalogue row names " << module;
    for (const Row& row : rows) {
        if (passedOver.count(row.switchText)) continue;
        const auto effect = effects.find(row.switchText);
        if (effect == effects.end()) {
            ADD_FAILURE() << row.switchText << " is catalogued for " << module << ", which does not read it";
            continue;
        }
        const SwitchEffect<Settings>& e = effect->second;
        EXPECT_FALSE(e.holds(parse(e.before))) << row.switchText << " holds without the switch";
        const std::string switches = e.before + row.switchText + "^" + (e.value.empty() ? "" : e.value + "^");
        EXPECT_TRUE(e.holds(parse(switches))) << switches;
    }
    return rows;
}

}  // namespace catalogue_rows
