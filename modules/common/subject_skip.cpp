/*
 * Installs a codec hook that returns 1, after logging, for a subject com_ExcludeSubject matches,
 * and 0 otherwise.
 */
#include "subject_skip.h"

#include "codec_options.h"
#include "velcore.h"

namespace {

int SkipBySubject(const char* SubjectLine) {
    if (!com_ExcludeSubject(SubjectLine)) return 0;
    com_Log("VL Info: message skipped due to /SKIPSUBS");
    return 1;
}

}  // namespace

void RegisterSubjectSkip() { SetSkipSubjectHook(&SkipBySubject); }
