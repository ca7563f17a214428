// The C entry point of the job programs; no exception crosses it.
#include "duplicate_store.h"
#include "job.h"
#include "velcore.h"

#include <exception>

VELCORE_API int com_RunJob(const velcore::JobDescription* job, velcore::JobObserver* observer,
                           velcore::JobOutcome* outcome) {
    if (!job || !outcome) return velcore::JOB_FAILED;
    // What the job logs first is the cause nearest to a failure.
    com_SetGlobal(GLOBAL_FIRSTERROR, 0, "");
    com_SetGlobal(GLOBAL_EXTERROR, 0, "");  // a cause the logon gives only there (RunJob)
    try {
        *outcome = velcore::RunJob(*job, observer);
    } catch (const std::exception& e) {
        outcome->status = velcore::JOB_FAILED;
        outcome->error = std::string("the job stopped on an unexpected error: ") + e.what();
        com_Log("VL Error: %s", outcome->error.c_str());
    }
    char cause[1024] = "";
    com_GetGlobal(GLOBAL_FIRSTERROR, cause, sizeof cause);
    outcome->loggedCause = cause;
    return outcome->status;
}

VELCORE_API void com_RefuseMarks(void) { velcore::DuplicateStore::RefuseMarks(); }
