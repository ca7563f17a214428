// The option catalogue's rows that one module reads: the rows of its own
// category, and the rows whose description names it after "Read by:" or
// "Also read by:". Rows under "Accepted without effect" are left out.
#pragma once

#include <fstream>
#include <string>
#include <utility>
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

}  // namespace catalogue_rows
