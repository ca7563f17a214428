// The codec's skip hook of the modules that leave subject exclusion to the
// RFC-822 parser: the job's excluded subjects (velcore) decide, and a skip
// is logged.
#pragma once

// Registers the hook with the codec linked into the calling module.
void RegisterSubjectSkip();
