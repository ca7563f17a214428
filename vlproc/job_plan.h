// A job copy of the configuration turned into the jobs velcore runs: one per
// data type whose page is enabled, for the job's batch row.
#pragma once

#include "configuration.h"
#include "job.h"
#include "option_table.h"

#include <ctime>
#include <string>
#include <vector>

struct JobPlanInput {
    const Configuration* configuration = nullptr;
    const OptionTable* options = nullptr;
    std::vector<std::string> extraArguments;  // the job copy's extra-argument tokens
    const BatchRow* batchRow = nullptr;       // null for a single migration
    std::string workDir;                      // the job's own work directory, ending in '/'
    std::string duplicatesDir;                // where the stores of migrated items live
    time_t now = 0;
};

struct JobPlan {
    std::vector<velcore::JobDescription> jobs;
    std::string problem;  // why no job can run; empty when the plan stands
};

JobPlan PlanJobs(const JobPlanInput& input);

// The address type a module reads or writes a data type's items by: an
// address book's comes from the system's code; a calendar or task job read
// as mail would find nothing.
int AdrTypeOf(int dataType, const std::string& code);

// The account a job's progress records and result file name: the user id,
// else the database text with the password of an HTTP source left out.
std::string ShownAccount(const std::string& userId, const std::string& database);
