// The module's switches as the job's switch string gives them.
#include "catalogue_rows.h"
#include "cc_settings.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Each switch string is loaded into the global switch list before parsing. The expected CcSettings
// fields are, in order: cutDate, undelete, includeCcPo, logSubjects, attachLimit, rootName. The
// cases show that "/GN^/CUTDATE^" still sets cutDate, that "/archive/path" is taken as the /GN
// value, and that lowercase "/cutdate" has no effect.
TEST(CcSwitches, SwitchesAndTheirValues) {
    const struct {
        const char* switches;
        CcSettings want;
    } cases[] = {
        {"", {}},
        {"/CUTDATE^/UNDELETE^/INCLUDECCPO^/LSUB^", {true, true, true, true, kDefaultAttachLimit, "root"}},
        {"/MAXATTACHSIZE^0^", {false, false, false, false, 0, "root"}},
        {"/MAXATTACHSIZE^", {}},                      // a missing value leaves the setting
        {"/GN^/CUTDATE^", {true, false, false, false, kDefaultAttachLimit, "root"}},
        {"/GN^Old Mail^/cutdate^", {false, false, false, false, kDefaultAttachLimit, "Old Mail"}},
        {"/DEBUG^/GN^/archive/path^", {false, false, false, false, kDefaultAttachLimit, "/archive/path"}},
    };
    for (const auto& c : cases) {
        com_UpdateParams(c.switches);
        const CcSettings s = ParseCcSwitches();
        EXPECT_EQ(s.cutDate, c.want.cutDate) << c.switches;
        EXPECT_EQ(s.undelete, c.want.undelete) << c.switches;
        EXPECT_EQ(s.includeCcPo, c.want.includeCcPo) << c.switches;
        EXPECT_EQ(s.logSubjects, c.want.logSubjects) << c.switches;
        EXPECT_EQ(s.attachLimit, c.want.attachLimit) << c.switches;
        EXPECT_EQ(s.rootName, c.want.rootName) << c.switches;
    }
    // Clears the global switches so later tests do not inherit the last case.
    com_UpdateParams("");
}

CcSettings ParsedCc(const std::string& switches) {
    com_UpdateParams(switches.c_str());
    return ParseCcSwitches();
}

// Each catalogued switch, given its sample value, must make its predicate true. The row count must
// also equal the map size, so the catalogue and this map cannot drift apart.
TEST(CcSwitches, EveryCataloguedSwitchTakesEffect) {
    using S = const CcSettings&;
    const std::map<std::string, catalogue_rows::SwitchEffect<CcSettings>> effects = {
        {"/LSUB", {"", [](S s) { return s.logSubjects; }}},
        {"/GN", {"Old Mail", [](S s) { return s.rootName == "Old Mail"; }}},
        {"/MAXATTACHSIZE", {"100", [](S s) { return s.attachLimit == 100; }}},
        {"/CUTDATE", {"", [](S s) { return s.cutDate; }}},
        {"/INCLUDECCPO", {"", [](S s) { return s.includeCcPo; }}},
        {"/UNDELETE", {"", [](S s) { return s.undelete; }}},
    };
    const auto rows = catalogue_rows::ExpectEveryRowTakesEffect("cc:Mail archives", effects, {}, ParsedCc);
    EXPECT_EQ(rows.size(), effects.size());
    // Resets the global switches after the catalogue sweep.
    com_UpdateParams("");
}

}  // namespace
