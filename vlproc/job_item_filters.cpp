#include "job_item_filters.h"

#include "job_filters.h"
#include "switch_token.h"

std::string ApplyJobFilters(const OptionTable& options, velcore::JobDescription& job) {
    JobFilters filters;
    if (std::string problem = ReadJobFilters(job.switches, options, filters); !problem.empty()) return problem;
    job.mailRange = {filters.mail.from, filters.mail.to};
    job.calendarRange = {filters.calendar.from, filters.calendar.to};
    job.taskRange = {filters.tasks.from, filters.tasks.to};
    for (size_t i = 0; i < filters.search.size(); ++i) job.searchArgs[i] = filters.search[i];
    job.excludeSubjects = filters.skipSubjects;
    job.maxAttachSize = filters.maxAttachKb;
    // The readers build the subject line that the exclusion looks at under
    // /LSUB only: subjects to skip turn it on.
    if (!job.excludeSubjects.empty() && !filters.subjectLines) job.switches += std::string("/LSUB") + kSwitchSeparator;
    return {};
}
