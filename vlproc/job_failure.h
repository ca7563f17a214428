// A failed job's cause in words, for the programs that run jobs (vlproc,
// vlrun): a failed logon also names the system, its database (a secret in
// it masked) and what the module's result means; every cause ends with the
// first error the job logged. Empty when the job logged no error and has
// none.
#pragma once

#include "job.h"

#include <string>

std::string JobFailureText(const velcore::JobDescription& job, const velcore::JobOutcome& outcome);
