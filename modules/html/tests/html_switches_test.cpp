// Every catalogued switch the module reads, set on its own, changes the
// setting that the archive writer acts on.
#include "catalogue_rows.h"
#include "html_state.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

HtmlSettings ParsedHtml(const std::string& switches) {
    com_UpdateParams(switches.c_str());
    HtmlSettings s;
    ParseHtmlSwitches(s);
    return s;
}

TEST(HtmlSwitches, EveryCataloguedSwitchTakesEffect) {
    using S = const HtmlSettings&;
    const std::map<std::string, catalogue_rows::SwitchEffect<HtmlSettings>> effects = {
        {"/ATTACHDIR", {"/tmp/files", [](S s) { return s.attachDirSwitch == "/tmp/files"; }}},
        {"/D109", {"", [](S s) { return s.filesBeside; }}},
        {"/D6", {"", [](S s) { return s.tableIndex; }}},
        {"/D83", {"", [](S s) { return s.folderLevels; }}},
        {"/HTMLDEBUG", {"", [](S s) { return s.keepFolderCopy; }}},
        {"/D78", {"50", [](S s) { return s.pageSize == 50; }}},
        {"/SINGLEHTML",
         {"Mail7", [](S s) { return s.singleHtml && s.namePrefix == "Mail" && s.prefixCounter == 7; }}},
    };
    const auto rows = catalogue_rows::ExpectEveryRowTakesEffect("HTML archive", effects, {}, ParsedHtml);
    EXPECT_EQ(rows.size(), effects.size());
    com_UpdateParams("");
}

}  // namespace
