// vlrun: runs one migration job from a small job description and prints what
// happened to each folder, by item status; with --folders, lists the job's
// source folders instead.
#include "folder_list.h"
#include "job.h"
#include "job_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace {

const char* const kStatusNames[velcore::kItemStatusCount] = {
    "converted", "duplicate", "out of range", "marker filtered", "subject filtered",
    "deleted in source", "skipped"};

const char* JobStatusText(velcore::JobStatus s) {
    switch (s) {
        case velcore::JOB_OK: return "completed";
        case velcore::JOB_SOURCE_LOGON: return "source logon failed";
        case velcore::JOB_TARGET_LOGON: return "target logon failed";
        case velcore::JOB_STOPPED: return "stopped";
        default: return "failed";
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool folders = argc == 3 && std::string(argv[1]) == "--folders";
    if (argc != 2 && !folders) {
        std::fprintf(stderr, "usage: vlrun [--folders] JOBFILE\n");
        return 64;
    }
    velcore::JobDescription job;
    std::string error;
    if (!ReadJobFile(argv[argc - 1], job, &error)) {
        std::fprintf(stderr, "vlrun: %s\n", error.c_str());
        return 64;
    }
    if (job.workDir.empty()) {
        std::fprintf(stderr, "vlrun: the job names no workdir\n");
        return 64;
    }
    mkdir(job.workDir.c_str(), 0700);
    if (folders) return ListSourceFolders(job);

    const velcore::JobOutcome outcome = velcore::RunJob(job, nullptr);
    for (const velcore::FolderOutcome& f : outcome.folders) {
        std::printf("Folder %s -> %s: %d items;", f.path.c_str(), f.targetPath.c_str(),
                    f.sourceItems);
        for (int s = 0; s < velcore::kItemStatusCount; ++s)
            std::printf("%s %s %d", s ? "," : "", kStatusNames[s], f.byStatus[s]);
        std::printf("; written %d%s\n", f.written,
                    f.initWriteFailed ? " (target folder could not be opened)" : "");
    }
    std::printf("Job %s%s%s\n", JobStatusText(outcome.status), outcome.error.empty() ? "" : ": ",
                outcome.error.c_str());
    return outcome.status;
}
