// Every catalogued switch the module reads, set on its own, changes the
// setting that the folder reader acts on.
#include "catalogue_rows.h"
#include "mhs_state.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct FldSwitches {
    std::string userName, rootName;
    bool listSubjects;
};

FldSwitches ParsedFld(const std::string& switches) {
    com_UpdateParams(switches.c_str());
    MhsState m;
    ParseFldSwitches(m);
    return {m.userName, m.rootName, m.listSubjects};
}

TEST(FldSwitches, EveryCataloguedSwitchTakesEffect) {
    using S = const FldSwitches&;
    const std::map<std::string, catalogue_rows::SwitchEffect<FldSwitches>> effects = {
        {"/USER", {"Ann_Lee", [](S s) { return s.userName == "Ann Lee"; }}},
        {"/GN", {"Old Mail", [](S s) { return s.rootName == "Old Mail"; }}},
        {"/LSUB", {"", [](S s) { return s.listSubjects; }}},
    };
    const auto rows = catalogue_rows::ExpectEveryRowTakesEffect("ExpressIT folders", effects, {}, ParsedFld);
    EXPECT_EQ(rows.size(), effects.size());
    com_UpdateParams("");
}

}  // namespace
