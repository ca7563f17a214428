// The module's switches as the job's switch string gives them.
#include "cc_settings.h"
#include "velcore.h"

#include <gtest/gtest.h>

namespace {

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
    com_UpdateParams("");
}

}  // namespace
