/*
 * Logs on through velcore the way a job does: the panel's texts get their batch variables
 * replaced, then LogonTwice makes a throwaway logon and a real one. RunLogonTest does this once
 * for a target panel and unloads the module unless it must stay open. BatchLogonTest walks the
 * checked sections and, for each row with a $Var1, logs on, reports, logs off and asks whether to
 * go on. Its keep-open flag only ever turns on, so once it is set no later run calls Terminate.
 */
#include "logon_test.h"

#include "batch_variables.h"
#include "enabled_options.h"
#include "module.h"
#include "system_picker.h"

#include <algorithm>
#include <cstring>

namespace {

// The panel's four texts with the row's variables replaced.
PageConfiguration Substituted(const PageConfiguration& fields, const BatchRow* row, time_t now) {
    PageConfiguration out = fields;
    for (std::string* text : {&out.database, &out.userId, &out.password, &out.misc})
        *text = SubstituteVariables(*text, row, now);
    return out;
}

// Copies text into a writable buffer of capacity N, cut to fit.
template <size_t N>
void Fill(std::array<char, N>& buffer, const std::string& text) {
    // Cuts the text at N - 1 characters so the terminating zero always fits; a 300-character text
    // in a 256-byte buffer keeps 255.
    const size_t length = std::min(text.size(), N - 1);
    std::memcpy(buffer.data(), text.data(), length);
    buffer[length] = 0;
}

}  // namespace

int LogonTwice(const VelcoreApi& velcore, int reader, const PageConfiguration& f, const char* extra1,
               int adrType, const std::string& code, LogonDatabase& database) {
    std::array<char, LOGON_INFO_CAP> info{};
    Fill(database, f.database);
    velcore.Logon(reader, f.userId.c_str(), f.password.c_str(), database.data(), f.misc.c_str(), "", "", "",
                  "", "", "", info.data(), 0, 0, adrType, code.c_str(), nullptr);
    // The first logon may have written into the database buffer, so the buffer is refilled and
    // info cleared before the real logon.
    Fill(database, f.database);
    info[0] = 0;
    return velcore.Logon(reader, f.userId.c_str(), f.password.c_str(), database.data(), f.misc.c_str(),
                         extra1, "", "", "", "", "", info.data(), f.checkValue ? 1 : 0, 1, adrType,
                         code.c_str(), nullptr);
}

LogonTestResult RunLogonTest(const VelcoreApi& velcore, const LogonTestPanel& panel,
                             const SwitchString& switches, const BatchRow* firstRow, time_t now,
                             const std::function<void()>& beforeLogon) {
    const ChosenSystem chosen = ChosenSystemOfRow(panel.dataType, panel.row);
    // Row 0, or a row without a system, returns before velcore is touched.
    if (panel.row <= 0 || chosen.system < 0) return LogonTestResult::kNoSystem;
    velcore.UpdateParams(switches.text.c_str());
    // Loads on the target side (reader -1). A failure returns before any logon and leaves
    // velcore's log to explain why.
    if (velcore.LoadLibraries(-1, chosen.system) != 0) return LogonTestResult::kNotLoaded;
    // Read from the unsubstituted text, so a "993" that only a batch variable supplies does not
    // keep the module open here.
    const bool keepOpen = switches.ssl || panel.fields.database.find(kKeepOpenPort) != std::string::npos;
    const PageConfiguration fields = Substituted(panel.fields, firstRow, now);
    if (beforeLogon) beforeLogon();
    LogonDatabase database;
    const int result = LogonTwice(velcore, 0, fields, "LogonTest", chosen.adrType, chosen.code, database);
    if (!keepOpen) velcore.Terminate();
    return result == 0 ? LogonTestResult::kPassed : LogonTestResult::kFailed;
}

std::string LogonTestMessage(LogonTestResult result) {
    switch (result) {
    case LogonTestResult::kNoSystem: return "The target system is undefined";
    case LogonTestResult::kPassed: return "Logon to target system was successful, see master log file for details";
    case LogonTestResult::kFailed: return "Unable to log on to target system, see master log file for details";
    case LogonTestResult::kNotLoaded: break;
    }
    return {};
}

int TestedBatchRows(const std::vector<BatchRow>& rows) {
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const BatchRow& row) { return !row.vars[0].empty(); }));
}

std::array<BatchTestCounts, kPageCount> BatchLogonTest::RunTest(const Run& run, BatchTestReport& report) {
    std::array<BatchTestCounts, kPageCount> counts{};
    keepOpen_ |= run.switches.ssl;
    velcore_.UpdateParams(run.switches.text.c_str());
    for (int section = 0; section < static_cast<int>(kPageCount); ++section) {
        if (!run.checked[static_cast<size_t>(section)]) continue;
        // A cancelled section stops the run; later checked sections keep zero counts.
        if (!RunSection(run, section, report, counts[static_cast<size_t>(section)])) break;
    }
    return counts;
}

bool BatchLogonTest::RunSection(const Run& run, int section, BatchTestReport& report, BatchTestCounts& counts) {
    const LogonTestPanel& panel = run.panels[static_cast<size_t>(section)];
    const ChosenSystem chosen = ChosenSystemOfRow(panel.dataType, panel.row);
    // A section with no system, or whose module fails to load, is skipped without a title in the
    // report, and the run goes on.
    if (panel.row <= 0 || chosen.system < 0) return true;
    velcore_.Logit("Batch logon test for system id %d (%s)", chosen.system, chosen.code.c_str());
    const bool source = panel.dataType % 2 == 0;
    const int loaded = source ? velcore_.LoadLibraries(chosen.system, -1) : velcore_.LoadLibraries(-1, chosen.system);
    if (loaded != 0) return true;
    report.Section(kBatchTestSectionTitles[static_cast<size_t>(section)]);

    bool going = true;
    for (const BatchRow& row : *run.rows) {
        if (row.vars[0].empty()) continue;
        keepOpen_ |= panel.fields.database.find(kKeepOpenPort) != std::string::npos;
        const PageConfiguration fields = Substituted(panel.fields, &row, run.now);
        // Asked before the logon, yet the row is still logged on, counted, reported and logged off
        // before the loop stops.
        going = !run.keepGoing || run.keepGoing();
        // A job's reader is 1, its writer 0; the batch test passes no Extra1.
        LogonDatabase database;
        const int result = LogonTwice(velcore_, source ? 1 : 0, fields, "", chosen.adrType, chosen.code, database);
        // The password is logged as kHiddenValue, never as typed.
        velcore_.Logit("Logon result for user=%s, database=%s, password=%s: %d", fields.userId.c_str(),
                       fields.database.c_str(), std::string(kHiddenValue).c_str(), result);
        ++(result == 0 ? counts.passed : counts.failed);
        report.Row(result == 0, fields.database, fields.userId);
        velcore_.Logoff(0);
        if (run.stepDone) run.stepDone();
        if (!going) break;
    }
    // Terminate runs once per section, after all its rows, and never once keepOpen_ is set.
    if (!keepOpen_) velcore_.Terminate();
    return going;
}
