#include "job.h"

#include "active_job.h"
#include "folder_text.h"
#include "held_lock.h"
#include "system_modules.h"
#include "target_output.h"
#include "velcore.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

namespace velcore {
namespace {

ActiveJob* gActiveJob = nullptr;
std::vector<FolderText>* gFolderTexts = nullptr;

int CollectFolderName(const char* text) {
    if (gFolderTexts && text) {
        FolderText f;
        ParseFolderText(text, f);
        gFolderTexts->push_back(std::move(f));
    }
    return 0;
}

int StatusMsgCallback(mdat* record, const char* text, int status, int* /*countA*/,
                      int* /*countB*/, int* stop) {
    ActiveJob* a = gActiveJob;
    if (!a) return 0;
    if (text && std::strcmp(text, "keepalive") == 0) {
        a->observer->KeepAlive();
        return 0;
    }
    if (a->folder) {
        if (status < 0 || status >= kItemStatusCount) {
            com_Log("VL Warning: item reported with unknown status %d, counted as skipped", status);
            status = ITEM_SKIPPED;
        }
        // An item the target passed over on purpose is skipped, whatever the
        // reader makes of its not being written (converted, or failed). The
        // item the target just failed was read and handed on: its reader's
        // "skipped" is not an item passed over on purpose, and the item counts
        // among those not migrated (the folder's failed).
        if (a->targetSkipped) status = ITEM_SKIPPED;
        else if (record && record == a->failedRecord && IsPassedOver(status)) status = ITEM_CONVERTED;
        a->targetSkipped = false;
        a->failedRecord = nullptr;
        ++a->folder->byStatus[status];
        if (status == ITEM_CONVERTED && record) {
            int size = 0, count = 0;
            com_CalcMdatSize(record, &size, &count);
            a->folder->bytes += size;
        }
        a->observer->ItemReported(*a->folder, status);
    }
    if (a->observer->StopRequested()) a->stop = true;
    if (stop && a->stop) *stop = 1;
    return 0;
}

bool SameFolder(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool Listed(const std::vector<std::string>& list, const std::string& path) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& f) { return SameFolder(f, path); });
}

// A folder converts when its class is the job's data type, the job has no
// convert list or it names the folder, and neither the folder nor one above it
// is excluded.
bool Selected(const JobDescription& job, const FolderText& f) {
    if (f.fclass != job.dataType) return false;
    if (job.hasConvertList && !Listed(job.convertFolders, f.path)) return false;
    for (const std::string& x : job.excludeFolders) {
        if (SameFolder(x, f.path)) return false;
        if (f.path.size() > x.size() && f.path[x.size()] == '^' &&
            SameFolder(x, f.path.substr(0, x.size())))
            return false;
    }
    return true;
}

// Why the job's convert list stops it: the list names folders, and none of
// them is a source folder of the job's data type (a list for another store,
// or another kind of folder). Empty when it matches one, or names none.
std::string UnmatchedConvertList(const JobDescription& job, const std::vector<FolderText>& folders) {
    if (job.convertFolders.empty()) return {};
    std::string source;
    int named = 0;
    for (const FolderText& f : folders) {
        if (f.fclass != job.dataType) continue;
        if (Listed(job.convertFolders, f.path)) return {};
        if (++named <= 10) source += (named > 1 ? ", \"" : "\"") + f.path + "\"";
    }
    std::string list;
    for (const std::string& name : job.convertFolders) list += (list.empty() ? "\"" : ", \"") + name + "\"";
    static constexpr const char* kKinds[] = {"mail", "address book", "calendar", "task"};
    return "the convert list (" + list + ") names no " + kKinds[job.dataType] + " folder of the source; " +
           (named == 0 ? std::string("the source has none") : "its folders are " + source) +
           (named > 10 ? " and " + std::to_string(named - 10) + " more" : "") +
           " (paths with their levels joined by ^)";
}

std::string MappedFolder(const JobDescription& job, const std::string& path) {
    for (const auto& [from, to] : job.folderMap)
        if (SameFolder(from, path)) return to;
    return path;
}

// Chooses how the target takes this job's items and checks it can.
bool ChooseWriteFamily(const JobDescription& job, const ModuleEntryPoints& t, WriteFamily& family,
                       std::string& missing) {
    family = WriteFamily::Messages;
    if (job.dataType == DATA_ADDRESSBOOK && t.InitConvertAddr && t.WriteAddr && t.CloseConvertAddr)
        family = WriteFamily::Addresses;
    else if (job.dataType == DATA_CALENDAR && t.InitConvertCals && t.WriteCals &&
             t.CloseConvertCals)
        family = WriteFamily::Calendars;
    else if (job.dataType == DATA_TASKS && t.InitConvertTasks && t.WriteTasks &&
             t.CloseConvertTasks)
        family = WriteFamily::Tasks;
    else if (!t.InitWrite || !t.WriteMsg || !t.CloseWrite)
        missing = "InitWrite, WriteMsg and CloseWrite";
    if (!t.Logon || !t.Logoff) missing = "Logon and Logoff";
    return missing.empty();
}

bool CanRead(const ModuleEntryPoints& s, std::string& missing) {
    if (!s.Logon || !s.Logoff || !s.GetFolderNames || !s.InitRead || !s.ConvertFolder ||
        !s.CloseRead)
        missing = "Logon, Logoff, GetFolderNames, InitRead, ConvertFolder and CloseRead";
    return missing.empty();
}

std::unique_ptr<LoadedModule> LoadForSystem(int system, const std::string& privateCopyDir,
                                            std::string& error) {
    const char* name = ModuleNameForSystem(system);
    if (!name) {
        error = "system " + std::to_string(system) + " is not served by a module of this system";
        return nullptr;
    }
    std::string why;
    auto m = LoadedModule::Load(LibraryDirectory(), name, privateCopyDir, &why);
    if (!m) error = std::string("unable to load module ") + name + ": " + why;
    return m;
}

// The contract's two calls: Param 0 only asks, Param 1 logs on.
int LogOn(const ModuleEntryPoints& e, const SideLogon& side, int reader) {
    std::vector<char> database(LOGON_DATABASE_CAP);
    side.database.copy(database.data(), database.size() - 1);
    char logonInfo[LOGON_INFO_CAP] = "";
    for (int param = 0; param <= 1; ++param) {
        const int rc = e.Logon(side.userId.c_str(), side.password.c_str(), database.data(),
                               side.misc.c_str(), "", "", "", "", "", "", logonInfo,
                               side.checkValue, param, reader, side.adrType, side.tag.c_str(),
                               StatusMsgCallback);
        if (param == 1) return rc;
    }
    return LOGON_NOT_DONE;
}

// A failed logon that logged no error may have said why only in its
// extended error (a notes.ini setting missing, a file not found): logged as
// an error, it is the cause the job programs show beside the result.
void LogLogonCause() {
    char first[2] = "";
    if (com_GetGlobal(GLOBAL_FIRSTERROR, first, sizeof first) > 0) return;
    char text[1024] = "";
    com_GetGlobal(GLOBAL_EXTERROR, text, sizeof text);
    std::string_view cause = text;
    // The text may be a log line of the module's, with its own prefix.
    for (std::string_view prefix : {"VL Warning: ", "VL Error: "})
        if (cause.starts_with(prefix)) cause.remove_prefix(prefix.size());
    if (!cause.empty()) com_Log("VL Error: %.*s", static_cast<int>(cause.size()), cause.data());
}

void ConvertOneFolder(ActiveJob& a, const LoadedModule& source, mdat* record, int number,
                      FolderOutcome& out) {
    const JobDescription& job = *a.job;
    const ModuleEntryPoints& s = source.Entry();
    const ModuleEntryPoints& t = *a.target;
    int ready = 0;
    switch (a.family) {
        case WriteFamily::Addresses: ready = t.InitConvertAddr(job.workDir.c_str()); break;
        case WriteFamily::Calendars: ready = t.InitConvertCals(job.workDir.c_str()); break;
        case WriteFamily::Tasks: ready = t.InitConvertTasks(job.workDir.c_str()); break;
        default: ready = t.InitWrite(record, out.targetPath.c_str(), 0, out.folderClass); break;
    }
    if (ready != 0) {
        out.initWriteFailed = true;
        com_Log("VL Error: unable to open target folder %s", out.targetPath.c_str());
        return;
    }
    a.folder = &out;
    // The reader's own attachment figure counts what it handed on, held by
    // the target or not; the folder's figure grows as items are held.
    int items = 0, readerAttachments = 0;
    s.ConvertFolder(record, OutputMsgCallback, number, "", job.searchArgs[0].c_str(),
                    job.searchArgs[1].c_str(), job.searchArgs[2].c_str(), job.maxAttachSize,
                    std::min(job.maxRecipients, MAX_RECIPS), &record->MsgDate,
                    job.workDir.c_str(), &items, &readerAttachments, StatusMsgCallback);
    // A stop leaves the rest of the folder unread on purpose.
    if (!a.stop) CheckFolderCounts(out);
    int closed = CLOSE_OK;
    switch (a.family) {
        case WriteFamily::Addresses: closed = t.CloseConvertAddr(); break;
        case WriteFamily::Calendars: closed = t.CloseConvertCals(); break;
        case WriteFamily::Tasks: closed = t.CloseConvertTasks(); break;
        default: closed = t.CloseWrite(out.folderClass); break;
    }
    a.folder = nullptr;
    if (closed != CLOSE_OK) {
        out.closeFailed = true;
        com_Log("VL Error: target folder %s could not be closed (result %d)",
                out.targetPath.c_str(), closed);
    }
    if (!a.taken.empty()) {
        // The target closed the folder without saying these were durable.
        com_Log("VL Error: the target did not confirm %zu items of folder %s as written",
                a.taken.size(), out.targetPath.c_str());
        SettleTakenItems(a, true);
    }
}

class NoObserver : public JobObserver {};

// Holds `path` (a directory, or the store's file) for this run, so that the
// same job started twice at once does not write its items twice: false with
// `why` naming `what` and the process running there.
bool HoldForRun(sys::HeldLock& lock, const std::string& path, const std::string& what, std::string& why) {
    pid_t holder = 0;
    int error = 0;
    switch (lock.Take(path, holder, error)) {
        case sys::HeldLock::Result::Held: return true;
        case sys::HeldLock::Result::InUse:
            why = what + " is in use by another run of a job (" +
                  (holder ? "process " + std::to_string(holder) : std::string("a process not known")) +
                  "); a job runs there once at a time: let that run end, or give this job its own";
            return false;
        case sys::HeldLock::Result::Failed: break;
    }
    why = "cannot lock " + what + ": " + std::strerror(error) + " (errno " + std::to_string(error) + ")";
    return false;
}

// A store that records nothing yet begins with the items the store an earlier
// version kept for this source records, so that a re-run does not write them
// all again.
bool TakeOverEarlierStore(DuplicateStore& store, const std::string& earlier, std::string& why) {
    std::error_code absent;
    if (earlier.empty() || !std::filesystem::is_regular_file(earlier, absent)) return true;
    // Only while the store records nothing: once it holds items, it is this
    // source's own.
    if (store.Any([](const std::string&, const std::string&) { return true; }) != 0) return true;
    if (!store.TakeOver(earlier)) {
        why = "the store of migrated items " + store.Path() + " could not take over the items of " + earlier +
              ", which an earlier version kept for this source: " + store.Failure();
        return false;
    }
    // The earlier file goes out of the way under a name of its own, kept
    // whole: a store removed on purpose (for a new target) is not filled
    // from it again. A write-ahead log beside it would not follow a rename.
    const std::string kept = earlier + ".taken-over";
    const bool moved =
        !std::filesystem::exists(earlier + "-wal", absent) && std::rename(earlier.c_str(), kept.c_str()) == 0;
    com_Log("VL Info: the store of migrated items %s begins with the items of %s, which an earlier version kept "
            "for this source%s",
            store.Path().c_str(), earlier.c_str(), moved ? ("; that file is kept as " + kept).c_str() : "");
    return true;
}

}  // namespace

ActiveJob* CurrentJob() { return gActiveJob; }
void SetCurrentJob(ActiveJob* job) { gActiveJob = job; }

JobOutcome RunJob(const JobDescription& job, JobObserver* observer) {
    NoObserver quiet;
    JobOutcome outcome;
    auto fail = [&](JobStatus status, const std::string& why) {
        outcome.status = status;
        outcome.error = why;
        com_Log("VL Error: %s", why.c_str());
        return outcome;
    };

    // Held before anything is written in the work directory (a module's
    // private copy among them), and declared before the store, so that the
    // store is closed before its lock goes.
    std::string error;
    sys::HeldLock workLock, storeLock;
    std::error_code noDirectory;
    if (!job.workDir.empty() && std::filesystem::is_directory(job.workDir, noDirectory) &&
        !HoldForRun(workLock, job.workDir, "the work directory " + job.workDir, error))
        return fail(JOB_FAILED, error);
    if (!job.duplicateStore.empty() &&
        !HoldForRun(storeLock, job.duplicateStore, "the store of migrated items " + job.duplicateStore, error))
        return fail(JOB_FAILED, error);
    com_SetGlobal(GLOBAL_WORKDIR, 0, job.workDir.c_str());
    com_SetGlobal(GLOBAL_CONVERTFROM, job.source.system, nullptr);
    com_SetGlobal(GLOBAL_CONVERTTO, job.target.system, nullptr);
    com_UpdateParams(job.switches.c_str());

    auto source = LoadForSystem(job.source.system, "", error);
    if (!source) return fail(JOB_FAILED, error);
    // A module on both sides loads twice, so each side has its own globals.
    const char* targetName = ModuleNameForSystem(job.target.system);
    const bool sameModule = targetName && source->Name() == targetName;
    auto target = LoadForSystem(job.target.system, sameModule ? job.workDir : "", error);
    if (!target) return fail(JOB_FAILED, error);

    ActiveJob a;
    a.job = &job;
    a.observer = observer ? observer : &quiet;
    a.target = &target->Entry();
    std::string missing;
    if (!CanRead(source->Entry(), missing))
        return fail(JOB_FAILED, source->Name() + " cannot read: it lacks " + missing);
    if (!ChooseWriteFamily(job, target->Entry(), a.family, missing))
        return fail(JOB_FAILED, target->Name() + " cannot write: it lacks " + missing);

    std::unique_ptr<DuplicateStore> duplicates;
    if (!job.duplicateStore.empty()) {
        duplicates = DuplicateStore::Open(job.duplicateStore, &error);
        if (!duplicates) return fail(JOB_FAILED, error);
        if (!TakeOverEarlierStore(*duplicates, job.earlierDuplicateStore, error))
            return fail(JOB_FAILED, error);
        a.duplicates = duplicates.get();
    }
    SetCurrentJob(&a);

    const ModuleEntryPoints& s = source->Entry();
    const ModuleEntryPoints& t = target->Entry();
    outcome.sourceLogonResult = LogOn(s, job.source, 1);
    if (outcome.sourceLogonResult != LOGON_OK) {
        LogLogonCause();
        SetCurrentJob(nullptr);
        return fail(JOB_SOURCE_LOGON, "unable to log on to the source system (result " +
                                          std::to_string(outcome.sourceLogonResult) + ")");
    }
    com_SetGlobal(GLOBAL_EXTERROR, 0, "");  // what the source's logon left is no cause of the target's
    outcome.targetLogonResult = LogOn(t, job.target, 0);
    if (outcome.targetLogonResult != LOGON_OK) {
        LogLogonCause();
        s.Logoff(1);
        SetCurrentJob(nullptr);
        return fail(JOB_TARGET_LOGON, "unable to log on to the target system (result " +
                                          std::to_string(outcome.targetLogonResult) + ")");
    }

    std::vector<FolderText> folders;
    gFolderTexts = &folders;
    s.GetFolderNames(job.source.database.c_str(), CollectFolderName);
    gFolderTexts = nullptr;
    if (const std::string unmatched = UnmatchedConvertList(job, folders); !unmatched.empty()) {
        t.Logoff(1);
        s.Logoff(1);
        SetCurrentJob(nullptr);
        return fail(JOB_FAILED, unmatched);
    }

    auto record = std::make_unique<mdat>();
    com_ResetObject(record.get());
    record->SourceSystem = job.source.system;
    record->TargetSystem = job.target.system;
    s.InitRead(record.get(), 0, 0, 0, 0, 0);

    std::vector<int> chosen;
    for (size_t i = 0; i < folders.size(); ++i)
        if (Selected(job, folders[i])) chosen.push_back(static_cast<int>(i));
    outcome.folders.reserve(chosen.size());
    for (size_t k = 0; k < chosen.size() && !a.stop; ++k) {
        const FolderText& f = folders[chosen[k]];
        FolderOutcome& out = outcome.folders.emplace_back();
        out.path = f.path;
        out.targetPath = MappedFolder(job, f.path);
        out.folderClass = f.fclass;
        out.sourceItems = f.items;
        a.observer->FolderStarted(out, static_cast<int>(k), static_cast<int>(chosen.size()));
        ConvertOneFolder(a, *source, record.get(), chosen[k], out);
        a.observer->FolderEnded(out);
        if (a.observer->StopRequested()) a.stop = true;
    }

    s.CloseRead(0);
    com_Deallocate_All(record.get(), job.workDir.c_str());
    com_Deallocate(record.get(), job.workDir.c_str());
    t.Logoff(1);
    s.Logoff(1);
    SetCurrentJob(nullptr);
    if (a.stop && !a.storeFailed)
        outcome.status = JOB_STOPPED;
    else if (!std::all_of(outcome.folders.begin(), outcome.folders.end(),
                          [](const FolderOutcome& f) { return f.Complete(); }))
        outcome.status = JOB_INCOMPLETE;
    return outcome;
}

}  // namespace velcore

extern "C" VEL_EXPORT void com_FolderListed(int Items) {
    velcore::ActiveJob* a = velcore::CurrentJob();
    if (a && a->folder && Items >= 0) a->folder->sourceItems = Items;
}
