// The logon tests: the console loads a module through velcore and logs on
// with a panel's fields the way a job does, once for a target panel's "Test
// Logon" button, and per batch row for the batch logon test. velcore writes
// the details into the master log.
#pragma once

#include "configuration.h"
#include "switch_strings.h"
#include "velcore_api.h"

#include <array>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A logon panel as the tests read it: its picker's row (0 for no system) and
// its fields.
struct LogonTestPanel {
    int dataType = 0;
    int row = 0;
    PageConfiguration fields;
};

// A module stays loaded after a test when the switches enable /SSL or a
// database text holds "993": its connection must outlive the test.
inline constexpr std::string_view kKeepOpenPort = "993";

// The two logons a job makes through velcore: the first with Param 0, whose
// answer is not used, then the real one with Param 1 and extra1. Each gets
// the panel's database text in `database`, which keeps what the real logon
// left there. 0 when logged on.
using LogonDatabase = std::array<char, LOGON_DATABASE_CAP>;
int LogonTwice(const VelcoreApi& velcore, int reader, const PageConfiguration& fields, const char* extra1,
               int adrType, const std::string& code, LogonDatabase& database);

// The "Test Logon" button of a target panel.
enum class LogonTestResult { kNoSystem, kNotLoaded, kPassed, kFailed };

// Hands velcore the logon-test string, loads the panel's module, replaces the
// batch variables in the four texts with the first batch row's values (none:
// they stay) and logs on twice, the second time for real with "LogonTest" as
// Extra1; lets the module go unless it must stay open. `beforeLogon` runs
// once before the logons (the window shows the hourglass there).
LogonTestResult RunLogonTest(const VelcoreApi& velcore, const LogonTestPanel& panel,
                             const SwitchString& switches, const BatchRow* firstRow, time_t now,
                             const std::function<void()>& beforeLogon);

// The box a result shows: "The target system is undefined" and the two
// outcomes; empty for a module that did not load (velcore logged why).
std::string LogonTestMessage(LogonTestResult result);

// The batch logon test's sections: the eight panels in DataType order.
inline constexpr std::array<std::string_view, kPageCount> kBatchTestSectionTitles = {
    "Email Source",    "Email Target",    "Address Book Source", "Address Book Target",
    "Calendar Source", "Calendar Target", "Task Source",         "Task Target"};

inline constexpr std::string_view kNoBoxChecked = "You must check at least one box";
inline constexpr std::string_view kNoBatchData = "There is no batch data defined";

// Where the batch test's outcome goes: the report's rows.
class BatchTestReport {
public:
    virtual ~BatchTestReport() = default;
    // A tested section begins: its title.
    virtual void Section(std::string_view title) = 0;
    // One batch row's logon, with its texts after substitution.
    virtual void Row(bool passed, const std::string& database, const std::string& userId) = 0;
};

struct BatchTestCounts {
    int passed = 0;
    int failed = 0;

    bool operator==(const BatchTestCounts&) const = default;
};

// The rows the batch test logs on for: those with a $Var1.
int TestedBatchRows(const std::vector<BatchRow>& rows);

// The batch logon test. Its keep-open flag lives as long as the console: once
// a test kept a module open, later tests never let one go.
class BatchLogonTest {
public:
    explicit BatchLogonTest(const VelcoreApi& velcore) : velcore_(velcore) {}

    // What a run is given: the switch string, the checked sections and the
    // panels, the batch rows. `keepGoing` runs once per row before its
    // logons, lets the window's events through and answers false once the
    // test was cancelled; the row under way still finishes. `stepDone` runs
    // after each row.
    struct Run {
        SwitchString switches;
        std::array<bool, kPageCount> checked{};
        std::array<LogonTestPanel, kPageCount> panels;
        const std::vector<BatchRow>* rows = nullptr;
        time_t now = 0;
        std::function<bool()> keepGoing;
        std::function<void()> stepDone;
    };

    // Runs the checked sections in order until cancelled: the counts of each.
    std::array<BatchTestCounts, kPageCount> RunTest(const Run& run, BatchTestReport& report);
    bool keepOpen() const { return keepOpen_; }

private:
    // False when the test was cancelled.
    bool RunSection(const Run& run, int section, BatchTestReport& report, BatchTestCounts& counts);

    const VelcoreApi& velcore_;
    bool keepOpen_ = false;
};
