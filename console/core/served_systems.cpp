#include "served_systems.h"

#include "system_tables.h"

#include <array>

std::string UnservedSystemsProblem(const Configuration& configuration, const SystemModuleCall& moduleOf) {
    static constexpr std::array<const char*, kSystemTableCount> kPages = {
        "e-mail source",   "e-mail target",   "address book source", "address book target",
        "calendar source", "calendar target", "task source",         "task target"};
    std::string named;
    for (int page = 0; page < kSystemTableCount; ++page) {
        if (!configuration.enable[static_cast<size_t>(page / 2)]) continue;
        const std::string& code = configuration.pages[static_cast<size_t>(page)].code;
        const int row = FindSystemRow(page, code);
        if (row <= 0) continue;  // no system chosen: the plan says so
        const SystemRow& chosen = SystemTable(page)[static_cast<size_t>(row)];
        if (chosen.system < 0 || moduleOf(chosen.system)) continue;
        named += named.empty() ? "" : "; ";
        named += std::string("the ") + kPages[static_cast<size_t>(page)] + " " + chosen.display + " (" + code +
                 ", system " + std::to_string(chosen.system) + ")";
    }
    if (named.empty()) return {};
    return "No module of this system serves " + named + ". No job was started; choose a system this "
           "installation serves (vlrun --help lists them).";
}
