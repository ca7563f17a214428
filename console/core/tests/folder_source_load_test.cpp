// "Load from Source": velcore's calls in order and the list the source's
// folder texts give, as tables over a recording velcore.
#include "catalogue_fixture.h"
#include "fake_velcore.h"
#include "folder_source_load.h"
#include "scripted_prompter.h"
#include "system_tables.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Calls = std::vector<std::string>;
using Kind = ScriptedPrompter::Kind;

// Finds the code's row in the data type's system table and returns that row's system number, which
// the expected "LoadLibraries <system> -1" call texts are built from.
int SystemOf(int dataType, const char* code) {
    return SystemTable(dataType)[static_cast<size_t>(FindSystemRow(dataType, code))].system;
}

// Takes the page fields by value, writes the code into them and pairs them with the data type and
// that code's table row, so a braced field list at the call site becomes a whole source panel.
LogonTestPanel Source(int dataType, const char* code, PageConfiguration fields) {
    fields.code = code;
    return {dataType, FindSystemRow(dataType, code), fields};
}

// The catalogue has one category with /SSL and /GN, and batch row one's $Var1 is "ann". The busy
// callback records each on/off in order. The mail list starts as a single checked "Old" so each
// test can tell whether a load replaced it, emptied it or left it alone.
class FolderSourceLoad : public ::testing::Test {
protected:
    FolderSourceLoad() {
        std::istringstream in(Catalogue({Category("C"), Option("/SSL"), Option("/GN", 1)}));
        options.Read(in);
        first.vars[0] = "ann";
        context.commandLinePrefix = "/VLGUI^";
        context.options = &options;
        context.firstRow = &first;
        context.busy = [this](bool on) { busy.push_back(on); };
        configuration.convertLists[0] = {{"Old", true}};
    }
    // An empty string from SetOption means the option was accepted; the ASSERTs end this helper
    // early but not the calling test.
    void Enable(const char* switchText, const char* value = "") {
        const OptionRow* row = options.FindSwitch(switchText);
        ASSERT_TRUE(row);
        ASSERT_EQ(options.SetOption(options.IndexOf(*row), true, value), "");
    }
    FolderLoadResult Load(const LogonTestPanel& source) {
        return LoadFoldersFromSource(api, source, context, lists, prompter);
    }
    // Builds the expected call order of a load that logs on and asks for folders: first a logon
    // with an empty bracket and param 0, then one tagged [LogonTest] with param 1, then expansion
    // of the database text and the folder request. It reads the members code and expanded, so a
    // test sets both before calling.
    Calls LoggedOn(int system, const std::string& logon, const std::string& database) {
        return {"UpdateParams /VLGUI^", "LoadLibraries " + std::to_string(system) + " -1",
                "Logon 1 " + logon + " [] info[] check 0 param 0 " + code,
                "Logon 1 " + logon + " [LogonTest] info[] check 0 param 1 " + code,
                "ExpandEnv " + database + " 16000", "GetFolderNames " + expanded};
    }

    OptionTable options;
    BatchRow first;
    FolderLoadContext context;
    std::vector<bool> busy;
    Configuration configuration;
    int modified = 0;
    FolderListsModel lists{configuration, [this] { ++modified; }};
    ScriptedPrompter prompter;
    // fake_velcore keeps its script and call record in the global gScript, so each looped case
    // calls Start again before it fills gScript.
    VelcoreApi api = fake_velcore::Start();
    std::string code, expanded;
};

// Only texts with a well-formed class 0 marker are kept. That drops Calendar (class 2), "No
// marker" and "Bad" (count not a number). "Name {VL: in it" keeps what comes before its last
// marker. "Inbox^Projects/2024" shows '/' doubled and '^' turned into '/'. $var1 becomes "ann"
// from batch row one, so "%HOME%/$var1.json" reaches velcore as "%HOME%/ann.json". The list is
// sorted without regard to case and "Old" is gone.
TEST_F(FolderSourceLoad, MailFoldersOfTheSourceFillTheListSortedAndChecked) {
    fake_velcore::gScript.folderTexts = {
        "Sent {VL:4:FCLASS:0}", "Inbox^Projects/2024 {VL:12:FCLASS:0}", "Calendar {VL:7:FCLASS:2}",
        "No marker", "Bad {VL:x:FCLASS:0}", "Name {VL: in it {VL:1:FCLASS:0}", "archive {VL:0:FCLASS:0}"};
    code = "adr 0 DUMMY";
    expanded = "/home/ann/ann.json";
    const Calls expected = LoggedOn(SystemOf(0, "DUMMY"), "ann pw %HOME%/ann.json misc", "%HOME%/ann.json");
    EXPECT_EQ(Load(Source(0, "DUMMY", {"", "%HOME%/$var1.json", "$var1", "pw", "misc", false})),
              FolderLoadResult::kLoaded);
    // A source that is not IMAP is closed once its folders have been read, so Terminate comes
    // last.
    Calls calls = expected;
    calls.push_back("Terminate");
    EXPECT_EQ(fake_velcore::gScript.calls, calls);
    EXPECT_EQ(configuration.convertLists[0],
              (std::vector<FolderItem>{{"archive", true},
                                       {"Inbox/Projects//2024", true},
                                       {"Name {VL: in it", true},
                                       {"Sent", true}}));
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(modified, 1);
    // Counts are kept only with /D186, and never in the path.
    EXPECT_EQ(lists.counts().Shown(0, configuration.convertLists[0][1], true), "Inbox/Projects//2024");
}

// The source gives two class 0 folders (c, B) and two class 1 folders (z, a). One flag changes per
// case.
TEST_F(FolderSourceLoad, SettingsAndPagesShapeTheList) {
    struct Case {
        const char* name;
        int dataType;
        bool itemCounts, leaveUnchecked;
        std::vector<FolderItem> list;
        const char* shownFirst;
    };
    const Case cases[] = {
        {"/D186 keeps each count beside its path", 0, true, false, {{"B", true}, {"c", true}}, "B (2)"},
        {"/D154 leaves the folders unchecked", 0, false, true, {{"B", false}, {"c", false}}, "B"},
        {"the contacts page takes class 1 in the source's order", 2, false, false, {{"z", true}, {"a", true}},
         "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api = fake_velcore::Start();
        fake_velcore::gScript.folderTexts = {"c {VL:1:FCLASS:0}", "z {VL:5:FCLASS:1}", "B {VL:2:FCLASS:0}",
                                             "a {VL:6:FCLASS:1}"};
        context.itemCounts = c.itemCounts;
        context.leaveUnchecked = c.leaveUnchecked;
        // The list index is the data type halved: data type 0 fills list 0 and data type 2 fills
        // list 1.
        const size_t type = static_cast<size_t>(c.dataType / 2);
        EXPECT_EQ(Load(Source(c.dataType, "DUMMY", {"", "/db", "", "", "", false})), FolderLoadResult::kLoaded);
        // The mail list is sorted ("B" before "c" regardless of case), but the contacts list keeps
        // the source's order (z before a).
        EXPECT_EQ(configuration.convertLists[type], c.list);
        EXPECT_EQ(lists.counts().Shown(type, configuration.convertLists[type][0], true), c.shownFirst);
    }
}

// No system stops the load before velcore is called and leaves the list alone. Every case that
// gets as far as LoadLibraries empties the list, even when the load fails. Only IMAP8 reached by
// port 993 or with /SSL misses the closing Terminate. DUMMY with ":993" is still closed.
TEST_F(FolderSourceLoad, FailuresAndTheImapSourceThatStaysOpen) {
    const int dummy = SystemOf(0, "DUMMY");
    const int imap = SystemOf(0, "IMAP8");
    struct Case {
        const char* name;
        LogonTestPanel source;
        bool ssl;
        int loadResult, logonResult;
        const char* warning;
        FolderLoadResult result;
        Calls calls;
        bool listEmptied;
    };
    const Case cases[] = {
        {"no system chosen", LogonTestPanel{0, 0, {}}, false, 0, 0, "Source system is undefined",
         FolderLoadResult::kNoSystem, {}, false},
        {"the module does not load", Source(0, "DUMMY", {}), false, 1, 0, nullptr, FolderLoadResult::kNotLoaded,
         {"UpdateParams /VLGUI^", "LoadLibraries " + std::to_string(dummy) + " -1"}, true},
        {"the real logon fails", Source(0, "DUMMY", {"", "/db", "u", "p", "", true}), false, 0, 3,
         "Unable to log on to source system, see master log file", FolderLoadResult::kLogonFailed,
         {"UpdateParams /VLGUI^", "LoadLibraries " + std::to_string(dummy) + " -1",
          "Logon 1 u p /db  [] info[] check 0 param 0 adr 0 DUMMY",
          "Logon 1 u p /db  [LogonTest] info[] check 1 param 1 adr 0 DUMMY", "Terminate"},
         true},
        {"IMAP with port 993 stays open", Source(0, "IMAP8", {"", "mail.example.com:993", "", "", "", false}),
         false, 0, 0, nullptr, FolderLoadResult::kLoaded,
         {"UpdateParams /VLGUI^", "LoadLibraries " + std::to_string(imap) + " -1",
          "Logon 1   mail.example.com:993  [] info[] check 0 param 0 adr 0 IMAP8",
          "Logon 1   mail.example.com:993  [LogonTest] info[] check 0 param 1 adr 0 IMAP8",
          "ExpandEnv mail.example.com:993 16000", "GetFolderNames mail.example.com:993"},
         true},
        {"IMAP with /SSL stays open", Source(0, "IMAP8", {"", "h", "", "", "", false}), true, 0, 0, nullptr,
         FolderLoadResult::kLoaded,
         {"UpdateParams /VLGUI^/SSL^", "LoadLibraries " + std::to_string(imap) + " -1",
          "Logon 1   h  [] info[] check 0 param 0 adr 0 IMAP8",
          "Logon 1   h  [LogonTest] info[] check 0 param 1 adr 0 IMAP8", "ExpandEnv h 16000", "GetFolderNames h"},
         true},
        {"another system with port 993 is let go", Source(0, "DUMMY", {"", "h:993", "", "", "", false}), false, 0,
         0, nullptr, FolderLoadResult::kLoaded,
         {"UpdateParams /VLGUI^", "LoadLibraries " + std::to_string(dummy) + " -1",
          "Logon 1   h:993  [] info[] check 0 param 0 adr 0 DUMMY",
          "Logon 1   h:993  [LogonTest] info[] check 0 param 1 adr 0 DUMMY", "ExpandEnv h:993 16000",
          "GetFolderNames h:993", "Terminate"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api = fake_velcore::Start();
        fake_velcore::gScript.loadResult = c.loadResult;
        fake_velcore::gScript.realLogonResults = {c.logonResult};
        // Each case puts "Old" back and clears the options, so an emptied list or an /SSL set by
        // an earlier case cannot leak into the next one.
        configuration.convertLists[0] = {{"Old", true}};
        options.ClearAll();
        // /SSL shows up in velcore's parameters as "/SSL^" after the "/VLGUI^" prefix.
        if (c.ssl) Enable("/SSL");
        if (c.warning) prompter.Expect(Kind::kWarn, c.warning);
        EXPECT_EQ(Load(c.source), c.result);
        EXPECT_EQ(fake_velcore::gScript.calls, c.calls);
        EXPECT_EQ(configuration.convertLists[0].empty(), c.listEmptied);
        EXPECT_TRUE(prompter.Done());
    }
}

// '^' separates switches in the command line that is passed on. A batch row one value that puts
// one into /GN is refused before any velcore call, and the list keeps its one item.
TEST_F(FolderSourceLoad, ACaretFromBatchRowOneRefusesTheLoad) {
    Enable("/GN", "$var1");
    first.vars[0] = "x^/DELETEMSG";
    prompter.Expect(Kind::kWarn, "The value \"x^/DELETEMSG\" of /GN contains '^', which separates switches; remove it.");
    EXPECT_EQ(Load(Source(0, "DUMMY", {})), FolderLoadResult::kRefused);
    EXPECT_TRUE(fake_velcore::gScript.calls.empty());
    EXPECT_EQ(configuration.convertLists[0].size(), 1u);
}

// Returns 0 when no load is running, so no list takes the name.
TEST(ReceiveFolderNameOutsideALoad, AddsNothing) { EXPECT_EQ(ReceiveFolderName("Inbox {VL:1:FCLASS:0}"), 0); }

}  // namespace
