// The switch parser: each switch's setting, values and the slash rule,
// settings that stay once switched, and the /D54 directory.
#include "catalogue_rows.h"
#include "codec_options.h"
#include "mapi_settings.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

MapiSettings Parse(const std::string& switches) {
    Settings() = MapiSettings{};
    com_UpdateParams(switches.c_str());
    ParseMapiSwitches();
    return Settings();
}

struct SwitchCase {
    std::string switches;
    std::function<bool(const MapiSettings&)> holds;
    const char* what;
};

// The codec's options as the module's switches set them, whatever they were
// before (the codec is one copy per module).
TEST(MapiSwitchesTest, CodecOptionsFollowTheSwitches) {
    struct Case {
        std::string switches;
        int hexMessageId, groupRecipLines, headersFromPart, logSubject, inlineTextAsFile;
    };
    const Case cases[] = {
        {"", 0, 0, 0, 0, 0},
        {"/DEDUP^", 1, 0, 0, 0, 0},
        {"/D110^", 0, 1, 0, 0, 0},
        {"/D68^", 0, 0, 1, 0, 0},
        {"/LSUB^", 0, 0, 0, 1, 0},
        {"/ZELT^", 0, 0, 0, 0, 1},
        {"/DEDUP^/D110^/D68^/LSUB^/ZELT^", 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        CodecVariant = VARIANT_NOTES;
        gHexMessageId = gGroupRecipLines = gHeadersFromPart = gLogSubject = gInlineTextAsFile = 7;
        Parse(c.switches);
        EXPECT_EQ(CodecVariant, VARIANT_MAIN);
        EXPECT_EQ(gHexMessageId, c.hexMessageId);
        EXPECT_EQ(gGroupRecipLines, c.groupRecipLines);
        EXPECT_EQ(gHeadersFromPart, c.headersFromPart);
        EXPECT_EQ(gLogSubject, c.logSubject);
        EXPECT_EQ(gInlineTextAsFile, c.inlineTextAsFile);
    }
}

TEST(MapiSwitchesTest, EachSwitchSetsItsSetting) {
    const SwitchCase cases[] = {
        {"/MAXPST^/D135^", [](auto& s) { return s.pstLimit == 1750000 && s.pstLimitSet && s.sortByPath; },
         "/MAXPST before a switch keeps the default and marks the limit"},
        {"/MAXPST^900000^", [](auto& s) { return s.pstLimit == 900000; }, "/MAXPST value"},
        {"/VIAVL^maybe^", [](auto& s) { return s.markerFilter == 0; }, "/VIAVL other value"},
        {"/VIAVL^no^", [](auto& s) { return s.markerFilter == 1; }, "/VIAVL no"},
        {"/VIAVL^YES^", [](auto& s) { return s.markerFilter == 2; }, "/VIAVL YES"},
        {"/GN^My_Old_Mail^", [](auto& s) { return s.rootName == "My Old Mail"; }, "/GN blanks"},
        {"/CF^Work/People^", [](auto& s) { return s.contactsFolder == "Work^People"; }, "/CF levels"},
        {"/CF^A//B^", [](auto& s) { return s.contactsFolder == "A/B"; }, "/CF doubled slash"},
        {"/NOSUBFOLDERS^", [](auto& s) { return !s.createSubfolders; }, "/NOSUBFOLD prefix"},
        {"/D127^/D179^", [](auto& s) { return s.upcomingRule; }, "/D127 before /D179"},
        {"/D179^/D127^", [](auto& s) { return !s.upcomingRule; }, "/D127 after /D179"},
        {"/OLDPST^", [](auto& s) { return !s.unicodePst && s.noUnicode; }, "/OLDPST"},
        {"/DATADEBUG^", [](auto& s) { return s.mailDebug && s.conDebug && s.dataDebugName.empty(); },
         "/DATADEBUG without a name"},
        {"/DATADEBUG^Ann^", [](auto& s) { return s.dataDebugName == "Ann"; }, "/DATADEBUG name"},
        {"/SMIME^/certs/me.p12|secret^",
         [](auto& s) { return s.smimeCertificate == "/certs/me.p12" && s.smimePassword == "secret"; },
         "/SMIME absolute path and password"},
        {"/EID^/data/ids.txt^", [](auto& s) { return s.entryIdMode && s.entryId == "/data/ids.txt"; },
         "absolute path as a value"},
        {"/D226^/DEBUG^", [](auto& s) { return s.meetingDb && s.meetingDsn.empty() && s.debug; },
         "a switch is no value"},
        {"/CHARSET^iso-8859-2 extra^", [](auto& s) { return s.charset == "iso-8859-2"; },
         "/CHARSET cut at a blank"},
        {"/SKIP^Old_Archive^", [](auto& s) { return s.skipStore == "Old Archive"; }, "/SKIP blanks"},
        {"/PFN^Backup^",
         [](auto& s) { return s.pstDisplayName == "Backup"; }, "/PFN"},
        {"/D32^/D93^/D106^/D214^/NOHTML^/D28^/NOPRPW^",
         [](auto& s) {
             return !s.defaultFolders && !s.splitRecipients && !s.nestedMessages && !s.msgImport &&
                    !s.html && !s.d28 && !s.passwordRow;
         },
         "switches that clear flags set by default"},
        {"/JOBNO^7^/FAKEIT^3^/MSN^2^/D49^1^/AUTHHTTP^1^/OAPROXY^proxy.example.com^",
         [](auto& s) {
             return s.jobNumber == 7 && s.fakeIt == 3 && s.targetStore == 2 && s.suppressLevels == 1 &&
                    s.httpAuth == 1 && s.proxy == "proxy.example.com";
         },
         "numbers and texts"},
        {"/D294^/D117^/FEMS^/NMS^/D89^/D208^/D151^/D150^/SSTORE^/DEBUG^/TEV^/D254^",
         [](auto& s) {
             return s.domainList && s.existingProfilePst && s.fems && s.newSession && s.refusePst &&
                    s.keepSession && s.publicFolders && s.noStoreTop && s.singleStore && s.debug &&
                    s.multithreadNotify && s.ntService;
         },
         "logon and folder flags"},
        {"/debug^", [](auto& s) { return !s.debug; }, "switches compare exactly"},
    };
    for (const SwitchCase& c : cases) EXPECT_TRUE(c.holds(Parse(c.switches))) << c.what;
}

// Every catalogued switch the module reads changes what a job does: its
// settings or the codec's options differ from a job without it; a switch it
// passes over changes neither.
TEST(MapiSwitchesTest, EveryCataloguedSwitchTakesEffect) {
    const auto codecOptions = [] {
        return std::vector<int>{gHexMessageId, gGroupRecipLines, gHeadersFromPart, gLogSubject, gInlineTextAsFile};
    };
    const std::filesystem::path msgDir = std::filesystem::temp_directory_path() / "velmapi-switch-msgdir";
    // Values where the kind's sample would equal the default or not parse.
    const std::map<std::string, std::string> values = {
        {"/D231", "1252"}, {"/VIAVL", "NO"}, {"/D54", msgDir.string()}};
    // Switches set first, whose setting the switch changes back.
    const std::map<std::string, std::string> before = {{"/D127", "/D179^"}};
    const std::map<std::string, std::string> passedOver = {
        {"/NODELETETEMP", "the writers keep no part file to delete: velcore removes each with its record"},
        {"/ALLDATES", "no rule of the mail writer asks for it"},
        {"/D230", "calendar entries always keep their UID as their identifier"},
    };
    const auto rows = catalogue_rows::RowsReadBy("Exchange and Outlook");
    ASSERT_GT(rows.size(), 90u);
    for (const auto& row : rows) {
        std::string value = row.kind == "none" ? "" : row.kind == "number" ? "2" : "x2";
        if (const auto v = values.find(row.switchText); v != values.end()) value = v->second;
        const auto first = before.find(row.switchText);
        const std::string prefix = first == before.end() ? "" : first->second;
        const MapiSettings baseline = Parse(prefix);
        const std::vector<int> baselineCodec = codecOptions();
        const MapiSettings parsed = Parse(prefix + row.switchText + "^" + (value.empty() ? "" : value + "^"));
        const bool changed = !(parsed == baseline) || codecOptions() != baselineCodec;
        EXPECT_EQ(changed, !passedOver.count(row.switchText)) << row.switchText << " " << value;
    }
    std::filesystem::remove_all(msgDir);
    Parse("");
}

TEST(MapiSwitchesTest, ValuesAreCutToTheirLimits) {
    const MapiSettings s = Parse("/GN^" + std::string(300, 'r') + "^/GAL^" + std::string(100, 'g') + "^");
    EXPECT_EQ(s.rootName.size(), 127u);
    EXPECT_EQ(s.galName.size(), 63u);
}

TEST(MapiSwitchesTest, ASwitchStaysOnAtALaterParse) {
    Parse("/DEBUG^");
    com_UpdateParams("/D135^");
    ParseMapiSwitches();
    EXPECT_TRUE(Settings().debug);
    EXPECT_TRUE(Settings().sortByPath);
}

TEST(MapiSwitchesTest, AnUnwritableMsgDirectoryIsCreatedOrForgotten) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velmapi-msgdir-test";
    std::filesystem::remove_all(dir);
    EXPECT_EQ(Parse("/D54^" + dir.string() + "^").msgDir, dir.string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    std::filesystem::remove_all(dir);
    EXPECT_EQ(Parse("/D54^/proc/no-such-place/msg^").msgDir, "");
    EXPECT_EQ(Parse("/VLGUI^/D54^" + dir.string() + "^").msgDir, dir.string() + "/");
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(MapiSwitchesTest, SlashPathsBecomeCaretPaths) {
    EXPECT_EQ(SlashPathToCaret("Work//Home/Mail"), "Work/Home^Mail");
    EXPECT_EQ(SlashPathToCaret("a/b/c", 3), "a^b");
}

}  // namespace
