// The logon tests' calls into velcore, in order, as tables.
#include "fake_velcore.h"
#include "logon_test.h"
#include "system_tables.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

// Switches builds the switch string passed to each run. Its text is expected to reach velcore as
// "UpdateParams /VLGUI^" before any load. Only the ssl flag changes between cases.
SwitchString Switches(bool ssl) {
    SwitchString s;
    s.text = "/VLGUI^";
    s.ssl = ssl;
    return s;
}

// Panel writes the code into the page fields and looks up the code's row in the data type's system
// table, so the panel carries both the row index and the fields the logon uses.
LogonTestPanel Panel(int dataType, const char* code, PageConfiguration fields) {
    fields.code = code;
    return {dataType, FindSystemRow(dataType, code), fields};
}

// RunLogonTest is expected to make its calls in this order: UpdateParams, LoadLibraries, a plain
// Logon, then a second Logon marked [LogonTest] with param 1, and finally Terminate. Terminate is
// missing wherever the expected calls say the module is kept: a database holding 993, or /SSL in
// the switches.
TEST(LogonTest, CallsVelcoreAsAJobWould) {
    // System ids are read from the tables instead of being written out, so the expected
    // LoadLibraries calls follow any change to the tables.
    const int html = SystemTable(1)[static_cast<size_t>(FindSystemRow(1, "HTML"))].system;
    const int ldif = SystemTable(3)[static_cast<size_t>(FindSystemRow(3, "LDIF"))].system;
    const int vcs = SystemTable(5)[static_cast<size_t>(FindSystemRow(5, "VCS"))].system;
    const auto load = [](int system) { return "LoadLibraries -1 " + std::to_string(system); };
    struct Case {
        const char* name;
        LogonTestPanel panel;
        bool ssl;
        int realResult;
        LogonTestResult result;
        Calls calls;
    };
    // In the first case, "$var1" in "/srv/$var1" becomes "/srv/u1" from the first batch row. The
    // ticked box shows as "check 1" only on the [LogonTest] logon. In the second case the scripted
    // result 7 makes the test fail. The "adr" value is 3 for LDIF and 99 for VCS. A panel with row
    // 0 gives kNoSystem and makes no calls at all.
    const Case cases[] = {
        {"a ticked box reaches the real logon only", Panel(1, "HTML", {"", "/srv/$var1", "ann", "pw", "m", true}),
         false, 0, LogonTestResult::kPassed,
         {"UpdateParams /VLGUI^", load(html),
          "Logon 0 ann pw /srv/u1 m [] info[] check 0 param 0 adr 0 HTML",
          "Logon 0 ann pw /srv/u1 m [LogonTest] info[] check 1 param 1 adr 0 HTML", "Terminate"}},
        {"993 in the database keeps the module", Panel(1, "HTML", {"", "imap.example.com:993", "", "", "", false}),
         false, 7, LogonTestResult::kFailed,
         {"UpdateParams /VLGUI^", load(html),
          "Logon 0   imap.example.com:993  [] info[] check 0 param 0 adr 0 HTML",
          "Logon 0   imap.example.com:993  [LogonTest] info[] check 0 param 1 adr 0 HTML"}},
        {"/SSL keeps the module; LDIF is address-book format 3", Panel(3, "LDIF", {"", "/a.ldif", "", "", "", false}),
         true, 0, LogonTestResult::kPassed,
         {"UpdateParams /VLGUI^", load(ldif), "Logon 0   /a.ldif  [] info[] check 0 param 0 adr 3 LDIF",
          "Logon 0   /a.ldif  [LogonTest] info[] check 0 param 1 adr 3 LDIF"}},
        {"a calendar target is format 99", Panel(5, "VCS", {"", "/c.vcs", "", "", "", false}), false, 0,
         LogonTestResult::kPassed,
         {"UpdateParams /VLGUI^", load(vcs), "Logon 0   /c.vcs  [] info[] check 0 param 0 adr 99 VCS",
          "Logon 0   /c.vcs  [LogonTest] info[] check 0 param 1 adr 99 VCS", "Terminate"}},
        {"no system calls nothing", LogonTestPanel{1, 0, {}}, false, 0, LogonTestResult::kNoSystem, {}},
    };
    // This row's first variable is what "$var1" expands to in the database field of the first
    // case.
    BatchRow first;
    first.vars[0] = "u1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The exact comparison of the call list below relies on each case starting the fake
        // afresh, with no calls left over from the case before.
        const VelcoreApi api = fake_velcore::Start();
        // This is the scripted result of the logon under test. A nonzero value such as 7 turns the
        // outcome into kFailed.
        fake_velcore::gScript.realLogonResults = {c.realResult};
        int before = 0;
        // The callback counts how often RunLogonTest signals before the logon. The arguments after
        // the switches are the row that supplies the variables and its index.
        EXPECT_EQ(RunLogonTest(api, c.panel, Switches(c.ssl), &first, 0, [&] { ++before; }), c.result);
        EXPECT_EQ(fake_velcore::gScript.calls, c.calls);
        // The callback runs exactly once whenever a system is defined, and never for kNoSystem.
        EXPECT_EQ(before, c.result == LogonTestResult::kNoSystem ? 0 : 1);
    }
}

// Two runs on the same api must give two LoadLibraries calls, so no run reuses a module loaded by
// an earlier one. A load result of 1 stops the run after UpdateParams and LoadLibraries. The run
// then returns kNotLoaded, whose message is empty, so nothing is shown to the user.
TEST(LogonTest, EachTestLoadsAnewAndAModuleThatDoesNotLoadEndsSilently) {
    const VelcoreApi api = fake_velcore::Start();
    const LogonTestPanel panel = Panel(1, "HTML", {"", "/srv", "", "", "", false});
    EXPECT_EQ(RunLogonTest(api, panel, Switches(false), nullptr, 0, {}), LogonTestResult::kPassed);
    EXPECT_EQ(RunLogonTest(api, panel, Switches(false), nullptr, 0, {}), LogonTestResult::kPassed);
    EXPECT_EQ(std::count_if(fake_velcore::gScript.calls.begin(), fake_velcore::gScript.calls.end(),
                            [](const std::string& call) { return call.starts_with("LoadLibraries"); }),
              2);
    // The list is cleared so that the size check below counts only the calls of the failed run.
    fake_velcore::gScript.calls.clear();
    fake_velcore::gScript.loadResult = 1;
    EXPECT_EQ(RunLogonTest(api, panel, Switches(false), nullptr, 0, {}), LogonTestResult::kNotLoaded);
    EXPECT_EQ(fake_velcore::gScript.calls.size(), 2u) << "no logon after a failed load";
    EXPECT_EQ(LogonTestMessage(LogonTestResult::kNotLoaded), "");
    EXPECT_EQ(LogonTestMessage(LogonTestResult::kNoSystem), "The target system is undefined");
}

// Notes the report's sections and rows.
class NotedReport : public BatchTestReport {
public:
    // Each section and row becomes one string, so tests can check both order and text. A row with
    // no user ends in a trailing space, as in "Failed /data/user3 ".
    void Section(std::string_view title) override { lines.push_back("section " + std::string(title)); }
    void Row(bool passed, const std::string& database, const std::string& user) override {
        lines.push_back(std::string(passed ? "Passed " : "Failed ") + database + " " + user);
    }
    std::vector<std::string> lines;
};

// The fixture sets up ten rows, user1 to user10, in the first variable. The source panel spells
// the variable "$VAR1" and the target "$var1", and both are expected to expand. The target also
// fills its user and password fields from the variable. stepDone counts every tested row in every
// section.
class BatchTest : public testing::Test {
protected:
    void SetUp() override {
        api_ = fake_velcore::Start();
        run_.switches = Switches(false);
        for (int n = 1; n <= 10; ++n) {
            BatchRow row;
            row.vars[0] = "user" + std::to_string(n);
            rows_.push_back(row);
        }
        // run_ keeps only a pointer to rows_, so changes the tests make to rows_ after SetUp are
        // seen by RunTest.
        run_.rows = &rows_;
        run_.panels[0] = Panel(0, "DUMMY", {"", "/data/$VAR1", "", "", "", false});
        run_.panels[1] = Panel(1, "HTML", {"", "/out/$var1", "$var1", "secret-$var1", "", false});
        run_.stepDone = [this] { ++steps_; };
    }

    VelcoreApi api_{};
    std::vector<BatchRow> rows_;
    BatchLogonTest::Run run_;
    NotedReport report_;
    int steps_ = 0;
};

TEST_F(BatchTest, TwoBoxesTestEachRowWithAVar1) {
    run_.checked[0] = run_.checked[1] = true;
    rows_[4].vars[0].clear();  // not tested and not counted
    fake_velcore::gScript.realLogonResults = {0, 0, 5};
    BatchLogonTest test(api_);
    const auto counts = test.RunTest(run_, report_);
    EXPECT_EQ(TestedBatchRows(rows_), 9);
    EXPECT_EQ(steps_, 18);
    EXPECT_EQ(counts[0], (BatchTestCounts{8, 1}));
    EXPECT_EQ(counts[1], (BatchTestCounts{9, 0}));
    ASSERT_EQ(report_.lines.size(), 20u);
    EXPECT_EQ(report_.lines[0], "section Email Source");
    EXPECT_EQ(report_.lines[3], "Failed /data/user3 ");
    EXPECT_EQ(report_.lines[10], "section Email Target");
    EXPECT_EQ(report_.lines[11], "Passed /out/user1 user1");

    const Calls& calls = fake_velcore::gScript.calls;
    const int dummy = SystemTable(0)[static_cast<size_t>(FindSystemRow(0, "DUMMY"))].system;
    // For each row the batch source logs on twice, first with param 0 and then with param 1. It
    // logs the result with the password masked and logs off before the next row. Its LoadLibraries
    // call puts the system id first and -1 second.
    const Calls head = {"UpdateParams /VLGUI^", "Log Batch logon test for system id " + std::to_string(dummy) + " (DUMMY)",
                        "LoadLibraries " + std::to_string(dummy) + " -1",
                        "Logon 1   /data/user1  [] info[] check 0 param 0 adr 0 DUMMY",
                        "Logon 1   /data/user1  [] info[] check 0 param 1 adr 0 DUMMY",
                        "Log Logon result for user=, database=/data/user1, password=*****: 0", "Logoff 0"};
    // Only the opening calls are compared. The rest of the list depends on all ten rows.
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + static_cast<long>(head.size())), head);
    // The target logs on as the writer, and no password reaches the log.
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "Logon 0 user2 secret-user2 /out/user2  [] info[] check 0 param 1 adr 0 HTML"),
              calls.end());
    // Every "Log " call is searched for the passwords' "secret" prefix, so no password can leak
    // into the log through any path.
    for (const std::string& call : calls) {
        if (call.starts_with("Log ")) {
            EXPECT_EQ(call.find("secret"), std::string::npos) << call;
        }
    }
    // Neither section keeps its module, so each one ends with its own Terminate.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Terminate"), 2);
}

// keepGoing answers true twice and then false, and by that point three source rows are counted.
// The target section is never begun, not even its heading, so the report holds 4 lines. The loaded
// module is still terminated.
TEST_F(BatchTest, CancelFinishesTheRowAndSkipsTheRest) {
    run_.checked[0] = run_.checked[1] = true;
    int asked = 0;
    run_.keepGoing = [&] { return ++asked < 3; };
    BatchLogonTest test(api_);
    const auto counts = test.RunTest(run_, report_);
    EXPECT_EQ(counts[0], (BatchTestCounts{3, 0}));
    EXPECT_EQ(counts[1], (BatchTestCounts{}));
    EXPECT_EQ(report_.lines.size(), 4u);
    EXPECT_EQ(fake_velcore::gScript.calls.back(), "Terminate");
}

// The 993 database sets keepOpen, and a second run on the same object with a plain path leaves it
// set. No Terminate is called in either run.
TEST_F(BatchTest, KeepOpenOutlivesTheTest) {
    run_.checked[1] = true;
    run_.panels[1].fields.database = "imap.example.com:993/$var1";
    BatchLogonTest test(api_);
    test.RunTest(run_, report_);
    run_.panels[1].fields.database = "/out";
    test.RunTest(run_, report_);
    EXPECT_TRUE(test.keepOpen());
    EXPECT_EQ(std::count(fake_velcore::gScript.calls.begin(), fake_velcore::gScript.calls.end(), "Terminate"), 0);

    // A section without a system or whose module does not load writes no rows.
    BatchLogonTest fresh(api_);
    // This run checks that a section with no rows writes no heading at all. The target has no
    // system, and the source's load fails because of loadResult 1.
    NotedReport empty;
    run_.panels[1] = LogonTestPanel{1, 0, {}};
    run_.checked[0] = true;
    fake_velcore::gScript.loadResult = 1;
    EXPECT_EQ(fresh.RunTest(run_, empty)[0], BatchTestCounts{});
    EXPECT_TRUE(empty.lines.empty());
}

}  // namespace
