#include "job_failure.h"

#include "logon_failure.h"
#include "secret_switches.h"

namespace {

// The cause the job's log names first, after what the job result says: a
// module's logon result tells only the kind of failure, its log line the
// file and the reason.
std::string WithLoggedCause(std::string text, const velcore::JobOutcome& outcome) {
    const std::string& logged = outcome.loggedCause;
    if (logged.empty() || text.find(logged) != std::string::npos) return text;
    // A job that ran to its end with failed items or folders has no error of
    // its own: the first line it logged says where.
    if (text.empty()) return "the job logged errors; the first: " + logged;
    return text + "; the job log says: " + logged;
}

}  // namespace

std::string JobFailureText(const velcore::JobDescription& job, const velcore::JobOutcome& outcome) {
    if (outcome.status == velcore::JOB_SOURCE_LOGON)
        return WithLoggedCause(LogonFailureText("source", job.source.tag,
                                                velcore::MaskedSourceText(job.source.database),
                                                outcome.sourceLogonResult),
                               outcome);
    if (outcome.status == velcore::JOB_TARGET_LOGON)
        return WithLoggedCause(LogonFailureText("target", job.target.tag,
                                                velcore::MaskedSourceText(job.target.database),
                                                outcome.targetLogonResult),
                               outcome);
    return WithLoggedCause(outcome.error, outcome);
}
