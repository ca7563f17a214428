/*
 * Builds the messages that say why a configuration's system tags cannot run here. Page numbers 0
 * to 7 follow kPageNames: data type page/2, with even pages sources and odd pages targets.
 * UnknownSystemTagProblem checks, in this order, the other side of the same data type, then every
 * other table, then the tags spelled near the code. UnservedSystemsProblem checks the chosen row
 * of each enabled page against moduleOf.
 */
#include "served_systems.h"

#include "near_names.h"
#include "system_tables.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<const char*, kSystemTableCount> kPageNames = {
    "e-mail source",   "e-mail target",   "address book source", "address book target",
    "calendar source", "calendar target", "task source",         "task target"};

// page indexes kPageNames directly, so it must be 0 to 7.
const char* PageName(int page) { return kPageNames[static_cast<size_t>(page)]; }

// "an e-mail source", "a calendar source".
std::string WithArticle(const char* name) {
    // Decided by the first letter only: "an e-mail source", "an address book target", "a calendar
    // source".
    return (std::strchr("aeiou", name[0]) ? "an " : "a ") + std::string(name);
}

}  // namespace

std::string UnknownSystemTagProblem(int page, std::string_view code, const SystemModuleCall& moduleOf) {
    // A tag of the other side's table is a real system the console offers
    // only one way round (the test system is a source only; vlrun writes it).
    const int otherSide = page ^ 1;
    if (const int row = FindSystemRow(otherSide, code); row > 0) {
        const SystemRow& system = SystemTable(otherSide)[static_cast<size_t>(row)];
        return "The " + std::string(PageName(page)) + " names the system tag \"" + std::string(code) + "\" (" +
               std::string(system.display) + "), which the console offers only as " + WithArticle(PageName(otherSide)) +
               "; vlrun --help lists what each system reads and writes.";
    }
    // A tag of another data type's table (GoDaddy reads calendars only).
    std::string offered, display;
    for (int other = 0; other < kSystemTableCount; ++other) {
        // The page's own table is skipped; the other side finds nothing here, since a hit there
        // has already returned.
        const int row = other == page ? 0 : FindSystemRow(other, code);
        if (row <= 0) continue;
        // display keeps the last matching table's name, and several offering pages are joined with
        // "or".
        display = SystemTable(other)[static_cast<size_t>(row)].display;
        offered += (offered.empty() ? "" : " or ") + WithArticle(PageName(other));
    }
    if (!offered.empty())
        return "The " + std::string(PageName(page)) + " names the system tag \"" + std::string(code) + "\" (" +
               display + "), which the console offers not as " + WithArticle(PageName(page)) + " but only as " +
               offered + "; vlrun --help lists what each system reads and writes.";
    std::string near;
    for (const SystemRow& row : SystemTable(page)) {
        if (IsHeading(row) || !IsNearName(code, row.code)) continue;
        // When moduleOf is given, near tags of a negative system or one with no module are left
        // out.
        if (moduleOf && (row.system < 0 || !moduleOf(row.system))) continue;
        near += near.empty() ? "" : " or ";
        near += std::string(row.code) + " (" + row.display + ")";
    }
    std::string problem = "The " + std::string(PageName(page)) + " names the system tag \"" + std::string(code) +
                          "\", which no system has";
    if (!near.empty()) problem += " (did you mean " + near + "?)";
    return problem + "; vlrun --help lists the systems this installation serves.";
}

std::string UnservedSystemsProblem(const Configuration& configuration, const SystemModuleCall& moduleOf) {
    std::string named;
    for (int page = 0; page < kSystemTableCount; ++page) {
        // enable is indexed by data type, so both sides of a disabled data type are skipped.
        if (!configuration.enable[static_cast<size_t>(page / 2)]) continue;
        const std::string& code = configuration.pages[static_cast<size_t>(page)].code;
        const int row = FindSystemRow(page, code);
        if (row <= 0) continue;  // no system chosen: the plan says so
        const SystemRow& chosen = SystemTable(page)[static_cast<size_t>(row)];
        // A negative system number counts as served and needs no module.
        if (chosen.system < 0 || moduleOf(chosen.system)) continue;
        named += named.empty() ? "" : "; ";
        named += std::string("the ") + PageName(page) + " " + chosen.display + " (" + code + ", system " +
                 std::to_string(chosen.system) + ")";
    }
    if (named.empty()) return {};
    return "No module of this system serves " + named + ". No job was started; choose a system this "
           "installation serves (vlrun --help lists them).";
}
