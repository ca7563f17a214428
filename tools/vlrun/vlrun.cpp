// vlrun: runs one migration job from a small job description and prints what
// happened to each folder, by item status; with --folders, lists the job's
// source folders instead.
#include "config_paths.h"
#include "folder_counts.h"
#include "folder_list.h"
#include "job.h"
#include "job_file.h"
#include "job_failure.h"
#include "job_program_sanitizer.h"
#include "process.h"
#include "system_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Text for the "Job ..." line; any status not named here, whatever its value, prints as plain
// "failed".
const char* JobStatusText(velcore::JobStatus s) {
    switch (s) {
        case velcore::JOB_OK: return "completed";
        case velcore::JOB_SOURCE_LOGON: return "source logon failed";
        case velcore::JOB_TARGET_LOGON: return "target logon failed";
        case velcore::JOB_STOPPED: return "stopped";
        case velcore::JOB_INCOMPLETE: return "failed: items or folders were not read or not written";
        default: return "failed";
    }
}

// The job file's keys come in through the %s from kJobFileKeys, then the served systems follow;
// main sends this to stdout for --help or -h (exit 0) and to stderr for a wrong argument count
// (exit 64).
void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: vlrun [--folders] JOBFILE\n"
                 "Runs one migration job and prints per-folder counts; with --folders, lists\n"
                 "the job's source folders instead. The job file holds\n"
                 "\"key = value\" lines and '#' comments (see examples/job.txt); its keys:\n%s"
                 "Exit status: 0 completed, 1 source logon failed, 2 target logon failed,\n"
                 "3 failed, 4 stopped, 5 items or folders not written, 64 bad job file.\n\n",
                 kJobFileKeys);
    PrintServedSystems(to);
}

// The work directory exists (created with its parents when missing) and
// this process can write in it.
bool UsableWorkDir(const std::string& dir, std::string& why) {
    // errno is read right after the failing call, before any other call can change it.
    if (!sys::MakePrivateDirs(dir)) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st{};
    // The path may already exist as something other than a directory; a failing stat is reported
    // the same way.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = "not a directory";
        return false;
    }
    // W_OK to create files in it and X_OK to reach them through it.
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

// Why a job that ran found nothing, in the job file's words.
std::string NoFolderHint(const velcore::JobDescription& job) {
    // Calendar and task jobs get this hint first, whatever the source tag.
    if (job.dataType == velcore::DATA_CALENDAR || job.dataType == velcore::DATA_TASKS)
        return "for a calendar or task job, leave source.adrtype out or give the reader's type (99 calendar, "
               "100 tasks)";
    // Only an OE source whose switches lack /OED^ gets the store-API hint.
    if (job.source.tag == "OE" && job.switches.find("/OED^") == std::string::npos)
        return "an Outlook Express source reads its store through the store API unless switches holds /OED^; "
               "to read the DBX files of " + job.source.database + " itself, add /OED^ to switches";
    return "check source.database (" + job.source.database + ") and the convert and exclude lines";
}

}  // namespace

int main(int argc, char** argv) {
    // The job file holds the logon passwords: a crash must not leave them in a core file.
    int coreError = 0;
    // Done first, before the job file and its passwords are read; failing here exits 3 before any
    // argument is looked at.
    if (!sys::ForbidCoreDumps(&coreError)) {
        std::fprintf(stderr, "vlrun: cannot turn core dumps off: %s\n", std::strerror(coreError));
        return 3;
    }
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        Usage(stdout);
        return 0;
    }
    // --folders counts only as the first of exactly two arguments; either way the job file is the
    // last argument.
    const bool folders = argc == 3 && std::string(argv[1]) == "--folders";
    if (argc != 2 && !folders) {
        Usage(stderr);
        return 64;
    }
    velcore::JobDescription job;
    std::string error;
    // Every problem with the job file itself, its work directory included, exits 64.
    if (!ReadJobFile(argv[argc - 1], job, &error)) {
        std::fprintf(stderr, "vlrun: %s\n", error.c_str());
        return 64;
    }
    // The failure message later names the log as workDir followed directly by vlmaster.log, so a
    // work directory is required before anything runs.
    if (job.workDir.empty()) {
        std::fprintf(stderr, "vlrun: the job names no workdir\n");
        return 64;
    }
    if (!UsableWorkDir(job.workDir, error)) {
        std::fprintf(stderr, "vlrun: cannot use the work directory %s: %s\n", job.workDir.c_str(),
                     error.c_str());
        return 64;
    }
    // With --folders no job runs: ListSourceFolders' result becomes the exit status.
    if (folders) return ListSourceFolders(job);

    velcore::JobOutcome outcome;
    com_RunJob(&job, nullptr, &outcome);
    for (const velcore::FolderOutcome& f : outcome.folders)
        std::printf("Folder %s\n", FolderCountsText(f).c_str());
    std::printf("Job %s%s%s\n", JobStatusText(outcome.status), outcome.error.empty() ? "" : ": ",
                outcome.error.c_str());
    // A completed job with no folder still exits with the completed status; only this hint on
    // stderr tells it apart.
    if (outcome.status == velcore::JOB_OK && outcome.folders.empty())
        std::fprintf(stderr, "vlrun: the source gave no folder to convert; %s\n", NoFolderHint(job).c_str());
    if (const std::string cause = JobFailureText(job, outcome); !cause.empty())
        std::fprintf(stderr, "vlrun: %s; the log is %svlmaster.log\n", cause.c_str(), job.workDir.c_str());
    // The exit status is the job status value itself, so the numbers in the usage text hold only
    // while the status values keep them.
    return outcome.status;
}
