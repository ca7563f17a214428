#include "served_systems.h"

#include "system_tables.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace {

constexpr std::array<const char*, kSystemTableCount> kPages = {
    "e-mail source",   "e-mail target",   "address book source", "address book target",
    "calendar source", "calendar target", "task source",         "task target"};

// Edits (letters put in, left out or changed) between two tags, ignoring
// case: a tag mistyped by a letter or two is near the one meant.
size_t TagDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = std::toupper(static_cast<unsigned char>(a[i - 1])) ==
                              std::toupper(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "DUMMY (Test System)" for each system of the page whose tag is near
// `code`, joined by " or ".
std::string NearTags(int page, std::string_view code) {
    constexpr size_t kNear = 2;
    std::string near;
    for (const SystemRow& row : SystemTable(page)) {
        if (IsHeading(row) || TagDistance(code, row.code) > kNear) continue;
        near += near.empty() ? "" : " or ";
        near += std::string(row.code) + " (" + row.display + ")";
    }
    return near;
}

}  // namespace

std::string UnservedSystemsProblem(const Configuration& configuration, const SystemModuleCall& moduleOf) {
    std::string unknown, unserved;
    for (int page = 0; page < kSystemTableCount; ++page) {
        if (!configuration.enable[static_cast<size_t>(page / 2)]) continue;
        const std::string& code = configuration.pages[static_cast<size_t>(page)].code;
        const int row = FindSystemRow(page, code);
        if (row <= 0) {
            if (code.empty()) continue;  // no system chosen: the plan says so
            const std::string near = NearTags(page, code);
            unknown += unknown.empty() ? "" : "; ";
            unknown += std::string("the ") + kPages[static_cast<size_t>(page)] + " names the system tag \"" + code +
                       "\", which no system has" + (near.empty() ? "" : " (did you mean " + near + "?)");
            continue;
        }
        const SystemRow& chosen = SystemTable(page)[static_cast<size_t>(row)];
        if (chosen.system < 0 || moduleOf(chosen.system)) continue;
        unserved += unserved.empty() ? "" : "; ";
        unserved += std::string("the ") + kPages[static_cast<size_t>(page)] + " " + chosen.display + " (" + code +
                    ", system " + std::to_string(chosen.system) + ")";
    }
    if (unknown.empty() && unserved.empty()) return {};
    std::string problem;
    if (!unknown.empty()) {
        problem = unknown + ".";
        problem[0] = 'T';
    }
    if (!unserved.empty()) problem += (problem.empty() ? "" : " ") + std::string("No module of this system serves ") +
                                      unserved + ".";
    return problem + " No job was started; choose a system this installation serves (vlrun --help lists them).";
}
