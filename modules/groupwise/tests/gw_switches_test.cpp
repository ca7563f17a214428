// Every catalogued switch the module reads, set on its own, changes the
// setting that the module's readers, writers and logon act on.
#include "catalogue_rows.h"
#include "gw_settings.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

const GwSettings& ParsedGw(const std::string& switches) {
    ResetGwSettings();
    com_UpdateParams(switches.c_str());
    ParseGwSwitches();
    return Settings();
}

TEST(GwSwitchesTest, EveryCataloguedSwitchTakesEffect) {
    using S = const GwSettings&;
    const std::map<std::string, catalogue_rows::SwitchEffect<GwSettings>> effects = {
        {"/DEBUG", {"", [](S s) { return s.debug; }}},
        {"/EIH", {"", [](S s) { return s.eih; }}},
        {"/LOGUUID", {"", [](S s) { return s.logUuid; }}},
        {"/LSUB", {"", [](S s) { return s.summaryPerItem; }}},
        {"/D49", {"2", [](S s) { return s.suppressLevels && s.suppressedLevels == 2; }}},
        {"/GN", {"My_Root", [](S s) { return s.rootName == "My Root"; }}},
        {"/MAXATTACHSIZE", {"100", [](S s) { return s.maxAttachSize == 100; }}},
        {"/D141", {"", [](S s) { return s.d141; }}},
        {"/D144", {"", [](S s) { return s.everyClassAsMail; }}},
        {"/D156", {"", [](S s) { return s.noQueryFolders; }}},
        {"/D31", {"", [](S s) { return s.skipMime; }}},
        {"/D39", {"", [](S s) { return s.secondDate; }}},
        {"/D48", {"", [](S s) { return s.inboxToMailbox; }}},
        {"/D53", {"", [](S s) { return s.anyBoxType; }}},
        {"/D67", {"", [](S s) { return s.readTo100000; }}},
        {"/D80", {"", [](S s) { return s.skipParts; }}},
        {"/D95", {"", [](S s) { return s.d95; }}},
        {"/D98", {"", [](S s) { return s.d98; }}},
        {"/DELETEGWMSG", {"", [](S s) { return s.deleteRead; }}},
        {"/DOCLIB", {"", [](S s) { return s.docLib; }}},
        {"/GWFRENCH", {"", [](S s) { return s.french; }}},
        {"/GWGERMAN", {"", [](S s) { return s.german; }}},
        {"/HTMLATTACH", {"", [](S s) { return s.htmlAttach; }}},
        // Multi-login is on by default: /ML turns back on what /NOML turned off.
        {"/ML", {"", [](S s) { return s.multiLogin; }, "/NOML^"}},
        {"/NOATTACH", {"", [](S s) { return s.noAttach; }}},
        {"/NOML", {"", [](S s) { return !s.multiLogin; }}},
        {"/NOSUBFOLDERS", {"", [](S s) { return !s.subFolders; }}},
        {"/PELLIS", {"", [](S s) { return s.pellis; }}},
        {"/SENT", {"", [](S s) { return s.sentQueryAll; }}},
        {"/TASKS", {"", [](S s) { return s.tasks; }}},
        {"/TRUSTED", {"", [](S s) { return s.trusted; }}},
        {"/CBO", {"2", [](S s) { return s.onlyItem == 2; }}},
        {"/CFILTER", {"Meeting", [](S s) { return s.calendarFilter == "Meeting"; }}},
        {"/D112", {"/tmp/fields.txt", [](S s) { return s.fieldNamesFile == "/tmp/fields.txt"; }}},
        {"/D228", {"2", [](S s) { return s.typeFilter == 2; }}},
        {"/D276", {"Team Book", [](S s) { return s.bookName == "Team Book"; }}},
        {"/D64", {"body.htm", [](S s) { return s.htmlAttachName == "body.htm"; }}},
        {"/D70", {"2", [](S s) { return s.sharedFilter == 2; }}},
        {"/GWAPPKEY", {"/tmp/key.dat", [](S s) { return s.appKeyPath == "/tmp/key.dat"; }}},
        {"/GWARCH", {"archive", [](S s) { return s.archiveSwitch && s.archivePath == "archive"; }}},
        {"/GWCAF", {"Diary", [](S s) { return s.calendarNameBySwitch && s.calendarName == "Diary"; }}},
        {"/GWLOGIN", {"/ph-x+/pw", [](S s) { return s.loginCommandLine == "/ph-x /pw"; }}},
        {"/GWMF", {"Box", [](S s) { return s.mailboxNameBySwitch && s.mailboxName == "Box"; }}},
        {"/GWQUERY", {"'a' AND 'b'", [](S s) { return s.query == "(\"a\" AND \"b\")"; }}},
        {"/GWSF", {"Sent", [](S s) { return s.sentItemsNameBySwitch && s.sentItemsName == "Sent"; }}},
    };
    // Catalogued, read and passed over, each with the reason.
    const std::map<std::string, std::string> passedOver = {
        {"/D199", "a time of day for entries of appointment type 4, which the calendar reader never makes"},
    };
    const auto rows = catalogue_rows::ExpectEveryRowTakesEffect(
        "GroupWise", effects, passedOver, [](const std::string& switches) { return ParsedGw(switches); });
    EXPECT_GT(rows.size(), 40u);
    for (const auto& row : rows) {
        if (!passedOver.count(row.switchText)) continue;
        // The switches after it still take effect.
        EXPECT_EQ(ParsedGw(row.switchText + "^0930^/GN^Top^").rootName, "Top") << row.switchText;
    }
    ResetGwSettings();
    com_UpdateParams("");
}

}  // namespace
