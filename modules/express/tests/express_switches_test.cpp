// Every catalogued switch the module reads, set on its own, changes the
// setting or codec option that the module's readers and writers act on.
#include "catalogue_rows.h"
#include "codec_options.h"
#include "express_settings.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

ExpressSettings ParsedExpress(const std::string& switches) {
    ExpressSettings s;
    com_UpdateParams(switches.c_str());
    ParseExpressSwitches(s);
    return s;
}

TEST(ExpressSwitchesTest, EveryCataloguedSwitchTakesEffect) {
    using S = const ExpressSettings&;
    const std::map<std::string, catalogue_rows::SwitchEffect<ExpressSettings>> effects = {
        {"/DEBUG", {"", [](S s) { return s.debug && s.calendar.vcs.debug && s.contacts.debug; }}},
        {"/NOINVENTORY", {"", [](S s) { return s.noMessageCounts; }}},
        {"/VLGUI", {"", [](S s) { return s.noMessageCounts; }}},
        {"/CP850", {"", [](S s) { return s.calendar.vcs.cp850; }}},
        {"/CURLDEBUG", {"", [](S s) { return s.calendar.curlDebug; }}},
        {"/D153", {"", [](S s) { return s.contactOutput.layout == ContactLayout::NameList; }}},
        {"/D179", {"", [](S s) { return s.calendar.expandSeries; }}},
        {"/D242", {"", [](S s) { return s.calendar.vcs.noOwnerRecipient; }}},
        {"/D68", {"", [](S) { return gHeadersFromPart == 1; }}},
        {"/D81", {"", [](S) { return gKeepRawRfc == 1; }}},
        {"/D84", {"", [](S) { return gUtcTimes == 0; }}},
        {"/DEDUP", {"", [](S) { return gHexMessageId == 1; }}},
        {"/EIH", {"", [](S) { return gIncludeHeaders == 1; }}},
        {"/FAS", {"", [](S s) { return s.contactOutput.csvColumns.fileAs; }}},
        {"/LOGUUID", {"", [](S s) { return s.logUuid; }}},
        {"/LSUB",
         {"", [](S s) { return gLogSubject == 1 && s.calendar.vcs.logTitles && s.contacts.logNames; }}},
        {"/SSTORE", {"", [](S s) { return s.singleStore; }}},
        {"/UNID", {"", [](S s) { return s.contactOutput.csvColumns.unid; }}},
        {"/ZELT", {"", [](S s) { return s.calendar.vcs.zelt && gInlineTextAsFile == 1; }}},
        {"/ATTACHDIR",
         {"/tmp/att", [](S s) { return s.calendar.vcs.attachDir == "/tmp/att/" && std::string(gAttachDir) == "/tmp/att/"; }}},
        {"/CABUNDLE", {"/tmp/ca.pem", [](S s) { return s.calendar.caBundle == "/tmp/ca.pem"; }}},
        {"/D159", {"owner@example.com", [](S s) { return s.calendar.vcs.owner == "owner@example.com"; }}},
        {"/D47", {"15", [](S s) { return s.calendar.reminderMinutes == 15; }}},
        {"/DSTOFFSET", {"-30", [](S s) { return s.dstOffsetGiven && s.dstOffset == -30; }}},
        {"/GN", {"Archive", [](S s) { return s.rootName == "Archive"; }}},
        {"/MAXATTACHSIZE",
         {"100", [](S s) { return s.calendar.maxAttachKb == 100 && s.contacts.maxAttachKb == 100; }}},
        {"/ACTDIR", {"", [](S s) { return s.contactOutput.layout == ContactLayout::DirectoryImport; }}},
        {"/CSVTASK", {"", [](S s) { return s.calendarOutput.taskCsv; }}},
        {"/D133", {"", [](S s) { return s.singleCopy; }}},
        {"/D149", {"", [](S s) { return s.calendar.vcs.individualsOnly; }}},
        {"/D161", {"", [](S s) { return s.calendar.ownerOnly; }}},
        {"/D220", {"", [](S s) { return s.calendar.vcs.confidentialIsPrivate; }}},
        {"/D288", {"", [](S s) { return s.calendar.seriesIdIgnored; }}},
        {"/D301", {"", [](S) { return gVCalWrapper == 1; }}},
        {"/D74", {"", [](S) { return gHeadersOnly == 1; }}},
        {"/D77", {"", [](S) { return gOracleExtras == 1; }}},
        {"/OED", {"", [](S s) { return s.oed; }}},
        {"/UTF8", {"", [](S s) { return s.calendar.vcs.utf8 && s.contacts.utf8 && gCalUtf8 == 1; }}},
        {"/XIMIAN", {"", [](S s) { return s.calendarOutput.ximian; }}},
        {"/D160", {"-//Velmora", [](S s) { return s.calendar.prodidPrefix == "-//Velmora"; }}},
        {"/D223", {"/tmp/labels.dat", [](S s) { return s.contacts.labelFile == "/tmp/labels.dat"; }}},
        {"/D55", {"example.com", [](S s) { return s.calendar.vcs.attendeeDomain == "example.com"; }}},
        // Bit value 2 is on by default: a number without it turns embedding off.
        {"/EVCS", {"1", [](S) { return gEmbedCalAttach == 0; }}},
        {"/ZFOLDERS", {"/tmp/zf.txt", [](S s) { return s.zimbraFolders == "/tmp/zf.txt"; }}},
    };
    // What the two switches asked of the calendar readers, UNID = the
    // entry's UID, they always do.
    const std::map<std::string, std::string> always = {{"/D230", "UNID is the UID"}, {"/D226", "UNID is the UID"}};
    const auto rows = catalogue_rows::ExpectEveryRowTakesEffect("Outlook Express and file formats", effects, always,
                                                                [](const std::string& switches) { return ParsedExpress(switches); });
    EXPECT_GT(rows.size(), 40u);
    ParsedExpress("");
}

}  // namespace
