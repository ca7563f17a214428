// The end of a run as a console shows it: what comes, in which order, for
// single and batch runs, runs from the command line, without the migration
// report, and a stopped run.
#include "run_end.h"

#include "fake_job_environment.h"

#include <gtest/gtest.h>

namespace {

// Notes what the end of the run showed, in order.
class RecordedEnd : public RunEndView {
public:
    void Warn(const std::string& message) override { shown.push_back("warn: " + message); }
    void ShowCompletionReport(const CompletionReport& report) override {
        shown.push_back("completion: " + report.summary.substr(0, report.summary.find(" in ")));
    }
    void ReportStarting(bool waitForm) override { shown.push_back(waitForm ? "wait form" : "busy"); }
    void ReportDone(bool waitForm) override { shown.push_back(waitForm ? "wait form hidden" : "idle"); }
    void BetweenJobs() override { shown.push_back("repaint"); }
    std::vector<std::string> shown;
};

struct EndCase {
    const char* name;
    int batchRows;        // rows already migrated; 0: a single migration
    bool singleFails;     // the single job's logon is refused
    bool commandLine;
    int runBits;
    bool migrationReport;
    bool stop;            // the user stops the run instead
    std::vector<std::string> shown;
};

const std::string kHalt =
    "warn: The migration was halted due to the following error:\n\nUnable to logon to the source "
    "system\n\nPlease view the log file vllog-1.html for more information";

const EndCase kEndCases[] = {
    {"SingleCompleted", 0, false, false, 0, true, false,
     {"completion: 1 of 1 jobs migrated", "busy", "report", "repaint", "idle"}},
    // A failed single migration tells why instead of the completion report.
    {"SingleFailed", 0, true, false, 0, true, false, {kHalt, "busy", "report", "repaint", "idle"}},
    {"ReportOff", 0, false, false, 0, false, false, {"completion: 1 of 1 jobs migrated"}},
    // Up to 500 batch jobs the report is written under the busy cursor only.
    {"FiveHundredJobs", 500, false, false, 0, true, false,
     {"completion: 0 of 500 jobs migrated", "busy", "report", "repaint", "idle"}},
    {"FiveHundredAndOneJobs", 501, false, false, 0, true, false,
     {"completion: 0 of 501 jobs migrated", "wait form", "report", "repaint", "wait form hidden"}},
    // The command line shows the completion report only with run bit 8.
    {"CommandLine", 0, true, true, 0, true, false, {"busy", "report", "repaint", "idle"}},
    {"CommandLineBitEight", 0, false, true, 8, false, false, {"completion: 1 of 1 jobs migrated"}},
    {"Stopped", 0, false, false, 0, true, true, {}},
};

class RunEndTest : public RunnerTest, public testing::WithParamInterface<EndCase> {};

TEST_P(RunEndTest, ShowsTheEndInOrder) {
    const EndCase& c = GetParam();
    settings.commandLineRun = c.commandLine;
    settings.runBits = c.runBits;
    for (int r = 1; r <= c.batchRows; ++r) {
        BatchRow row;
        row.vars[0] = "user" + std::to_string(r);
        row.migrated = true;  // passed over: the run ends at its first tick
        batch.push_back(row);
    }
    ASSERT_EQ(MakeRunner().StartRun(c.batchRows == 0, false), "");
    for (int tick = 0; tick < 4 && runner->RunActive(); ++tick) {
        if (tick == 1 && c.stop) {
            ASSERT_TRUE(runner->StopAllJobs([] { return true; }));
            break;
        }
        if (tick == 1 && !c.stop) {
            runner->HandleJobProgress(Record(c.singleFails ? JOB_SOURCE_LOGON_FAILED : JOB_COMPLETED, 1000),
                                      1000);
            processes.End(1000);
        }
        ++clock.now;
        runner->Tick();
    }
    ASSERT_FALSE(runner->RunActive());

    RecordedEnd end;
    FinishRun(*runner, c.migrationReport,
              [&end](const std::function<void()>& betweenJobs, const std::function<void(const std::string&)>&) {
                  end.shown.push_back("report");
                  betweenJobs();
              },
              end);
    EXPECT_EQ(end.shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEndTest, testing::ValuesIn(kEndCases),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

}  // namespace
