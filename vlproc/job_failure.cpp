#include "job_failure.h"

#include "logon_failure.h"
#include "secret_switches.h"

std::string JobFailureText(const velcore::JobDescription& job, const velcore::JobOutcome& outcome) {
    if (outcome.status == velcore::JOB_SOURCE_LOGON)
        return LogonFailureText("source", job.source.tag, velcore::MaskedSourceText(job.source.database),
                                outcome.sourceLogonResult);
    if (outcome.status == velcore::JOB_TARGET_LOGON)
        return LogonFailureText("target", job.target.tag, velcore::MaskedSourceText(job.target.database),
                                outcome.targetLogonResult);
    return outcome.error;
}
