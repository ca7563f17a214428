#include "migration_run.h"

#include "job_directories.h"
#include "migration_report.h"

#include <unistd.h>

#include <cstring>

MigrationRun::MigrationRun(MigrationRunSettings settings, Configuration& configuration,
                           ConfigurationSession& session, MasterLog& log)
    : settings_(std::move(settings)), configuration_(configuration), session_(session), log_(log) {}

MigrationRun::~MigrationRun() {
    // Job user grants are given back after this, with the members.
    if (prepared_) CleanJobDirectories();
}

std::string MigrationRun::OwnLogDirectory() const {
    return settings_.logDirectory.empty()
               ? RunLogDirectory(settings_.run.workDirectory, settings_.run.configurationName)
               : std::string();
}

std::string MigrationRun::PrepareJobDirectories() {
    session_.ClearVarFlag();
    prepared_ = true;  // whatever was made is cleaned, however far it got
    return ::PrepareJobDirectories(
        settings_.run.tempDirectory,
        [&](const std::string& directory) {
            return session_.Write(false, true, directory) == ConfigurationSession::kWritten;
        },
        OwnLogDirectory(), settings_.run.instance);
}

bool MigrationRun::WriteJobCopy(const std::string& directory) {
    if (session_.Write(false, true, directory) != ConfigurationSession::kWritten) return false;
    // A job user reads the copy, and removes it once read.
    return !jobUser_ || jobUser_->uid == geteuid() ||
           ChangeJobDirectoryOwner(directory, jobUser_->uid, jobUser_->gid);
}

void MigrationRun::CleanJobDirectories() {
    ::CleanJobDirectories(settings_.run.tempDirectory, settings_.run.instance, settings_.xmlDebug);
}

std::string MigrationRun::OpenMonitor(bool single, bool migrateAll) {
    const RunSettings& run = settings_.run;
    // Jobs started as another user get the directories they write to for
    // this run only, and their progress records are taken from that user.
    if (settings_.account.given()) jobUser_ = LookUpJobUser(settings_.account.user);
    if (jobUser_ && jobUser_->uid != geteuid()) {
        const std::string own = OwnLogDirectory();
        const JobPlaces places{run.tempDirectory, run.instance, run.workDirectory,
                               run.workDirectory + "vlmaster.log",
                               own.empty() ? settings_.logDirectory : own};
        if (std::string refused = jobAccess_.Grant(*jobUser_, places); !refused.empty()) {
            LogMasterLine(log_, "VL Error: %s", refused.c_str());
            return refused;
        }
    }

    processes_ = std::make_unique<SystemJobProcesses>(settings_.account);
    runner_ = std::make_unique<JobRunner>(run, configuration_.batch, clock_, *processes_, log_);
    int windowError = 0;
    window_ = sys::Window::Create(runner_->MonitorCaption(), &windowError);
    if (!window_) {
        const std::string refused =
            windowError == EADDRINUSE
                ? "The monitor \"" + runner_->MonitorCaption() +
                      "\" is already open: another console runs with this instance number (/INST)."
                : "Unable to open the monitor \"" + runner_->MonitorCaption() +
                      "\": " + std::strerror(windowError);
        LogMasterLine(log_, "VL Error: %s", refused.c_str());
        return refused;
    }
    if (jobUser_) window_->AllowUser(jobUser_->uid);
    // Records sent while the tick waited for a new job's window are taken
    // before the tick reaps, so a job that ended meanwhile is classed by
    // its last record.
    runner_->SetWaitingRecordsHandler([this] { HandleRecords(0); });
    runner_->SetCopyWriter([this](const std::string& directory) { return WriteJobCopy(directory); });
    return runner_->StartRun(single, migrateAll);
}

void MigrationRun::HandleRecords(int timeoutMs) {
    window_->Dispatch(
        [this](const sys::CopyDataMessage& message) {
            JobProgress record;
            if (message.bytes.size() < sizeof record) return;  // never read past a short record
            std::memcpy(&record, message.bytes.data(), sizeof record);
            runner_->HandleJobProgress(record, static_cast<uint32_t>(message.senderPid));
        },
        timeoutMs);
}

void MigrationRun::Tick() {
    runner_->Tick();
    NoteBatchMarks();
}

void MigrationRun::NoteBatchMarks() {
    if (marksNoted_ || !runner_->BatchRowsMarked()) return;
    session_.SetModified();
    session_.SetBatchRowsCompleted();
    marksNoted_ = true;
}

void MigrationRun::Finish(RunEndView& view) {
    FinishRun(*runner_, settings_.xmlReport,
              [this](const std::function<void()>& betweenJobs,
                     const std::function<void(const std::string&)>& tell) {
                  WriteMigrationReport(betweenJobs, tell);
              },
              view);
    if (!runner_->Ended() || runner_->Stopped()) return;
    const RunSettings& run = settings_.run;
    const RunResultNotes notes =
        ReadRunResultNotes(runner_->BatchJobCount(), runner_->JobRows(), runner_->SkippedRows(), run.tempDirectory,
                           run.instance);
    // A job that read no folder, or a run whose items were all migrated before
    // (the same source into a new target), would otherwise end "migrated"
    // with nothing written and no word why.
    for (int row : notes.rowsWithoutFolders) view.Warn(NoFolderNote(row));
    for (const RunResultNotes::PassedOver& passed : notes.migratedBefore) view.Warn(MigratedBeforeNote(passed));
}

// A store belongs to one source mailbox: the note names the row and its
// store, so that the user removes only the store of the mailbox meant.
std::string MigrationRun::MigratedBeforeNote(const RunResultNotes::PassedOver& passed) const {
    const std::string job = passed.row ? "The job of batch row " + std::to_string(passed.row) : std::string("The job");
    std::string stores;
    for (const std::string& store : passed.stores) stores += (stores.empty() ? "" : " and ") + store;
    if (stores.empty())
        stores = "(migrated-*.db) in " +
                 ReportDirectory(settings_.logDirectory, settings_.run.workDirectory, settings_.run.configurationName);
    const bool one = passed.stores.size() <= 1;
    return job + " passed over " + std::to_string(passed.items) + (passed.items == 1 ? " item" : " items") +
           " as migrated by an earlier run of its source: the store" + (one ? "" : "s") + " of migrated items " +
           stores + (one ? " records" : " record") + " them; a target that run wrote into holds those items already, and any other (a new one "
           "too) gets them only once " + (one ? "that store is" : "those stores are") + " removed.";
}

std::string MigrationRun::NoFolderNote(int row) const {
    const std::string job = row ? "The job of batch row " + std::to_string(row) : std::string("The job");
    const PageConfiguration& mailSource = configuration_.pages[0];
    if (configuration_.enable[0] && mailSource.code == "OE")
        return job + " found no folder in its Outlook Express source: through the store API it reads the store "
                     "registered for the user. To read the .dbx files of a directory, turn on \"Outlook Express "
                     "files read directly, not through OEAPI\" (/OED) among the options and name the directory "
                     "in the database field.";
    return job + " found no folder to read: check the source's database field and the folders chosen to "
                 "convert or exclude.";
}

void MigrationRun::WriteMigrationReport(const std::function<void()>& betweenJobs,
                                        const std::function<void(const std::string&)>& tell) {
    const RunSettings& run = settings_.run;
    const MigrationReportSettings report{
        ReportDirectory(settings_.logDirectory, run.workDirectory, run.configurationName),
        run.tempDirectory, settings_.xmlSkipped, settings_.xmlDebug, run.instance, runner_->JobRows()};
    ::WriteMigrationReport(runner_->BatchJobCount(), runner_->Grid(), runner_->SkippedRows(), report,
                           log_, betweenJobs, tell);
}
