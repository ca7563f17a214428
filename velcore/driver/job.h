// One migration job: a source module read folder by folder into a target
// module, with velcore's per-item services in between.
#pragma once

#include "mdat.h"
#include "module.h"
#include "velcore.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velcore {

// The data types of a job, in the console's order.
enum DataType : int { DATA_MAIL = 0, DATA_ADDRESSBOOK = 1, DATA_CALENDAR = 2, DATA_TASKS = 3 };

// One side's logon panel as the configuration holds it.
struct SideLogon {
    int system = -1;          // velcore system number
    std::string tag;          // the system's code ("DUMMY", "OUTLOOK")
    int adrType = 0;
    std::string userId, password, database, misc;
    int checkValue = 0;
};

// A date range; a null end leaves that side open.
struct DateRange {
    FILETIME from{};
    FILETIME to{};
};

struct JobDescription {
    DataType dataType = DATA_MAIL;
    SideLogon source, target;
    std::string switches;                   // caret-ended tokens
    std::string workDir;                    // ends in '/'
    std::string duplicateStore;             // file of the items migrated before
    // The file an earlier version kept this source's items in, under the
    // name it gave; taken over while duplicateStore holds nothing yet.
    // Empty when another source could have shared it.
    std::string earlierDuplicateStore;
    // With a convert list, only the folders it names convert (none when it
    // names none); without one, all folders do.
    bool hasConvertList = false;
    std::vector<std::string> convertFolders;
    std::vector<std::string> excludeFolders;  // these and their subfolders never convert
    std::vector<std::pair<std::string, std::string>> folderMap;    // source path -> target path
    std::vector<std::pair<std::string, std::string>> translation;  // old address -> new address
    DateRange mailRange, calendarRange, taskRange;
    std::string searchArgs[3];              // subject, sender, recipient texts to select by
    std::vector<std::string> excludeSubjects;
    int maxAttachSize = 0;                  // KB, as com_AttachSize takes it; 0 = no limit
    int maxRecipients = 5000;
};

// Item statuses as StatusMsg reports them.
inline constexpr int kItemStatusCount = ITEM_FAILED + 1;

// Whether an item of this status was passed over on purpose, by a filter or
// its reader: it was not written, is no duplicate and could be read.
constexpr bool IsPassedOver(int status) {
    return status != ITEM_CONVERTED && status != ITEM_DUPLICATE && status != ITEM_FAILED;
}

struct FolderOutcome {
    std::string path;        // source path, levels joined by '^'
    std::string targetPath;  // after the folder map
    int folderClass = 0;
    int sourceItems = 0;     // the count the source reported for the folder
    std::array<int, kItemStatusCount> byStatus{};  // items reported per status
    int written = 0;         // items the target holds durably
    int failed = 0;          // items handed to the target that it does not hold
    // Items listed that got no status (negative: statuses beyond the
    // listing); the source lost track of them.
    int unaccounted = 0;
    // Attachments of the items the target holds, counted as com_CalcMdatSize
    // counts a record's attachments.
    int attachments = 0;
    // Items the target holds that the store of migrated items could not
    // record: a re-run may write them again.
    int unrecorded = 0;
    long long bytes = 0;     // size of the items converted, parts included
    bool initWriteFailed = false;
    bool closeFailed = false;  // the target could not make the folder durable
    // True when every item listed was read or passed over on purpose, every
    // item handed to the target is held, and the folder opened and closed
    // cleanly.
    bool Complete() const {
        return !initWriteFailed && !closeFailed && failed == 0 && byStatus[ITEM_FAILED] == 0 &&
               unaccounted == 0 && unrecorded == 0;
    }
};

enum JobStatus : int {
    JOB_OK = 0,
    JOB_SOURCE_LOGON = 1,  // the source logon failed
    JOB_TARGET_LOGON = 2,  // the target logon failed
    JOB_FAILED = 3,        // a module could not be loaded or lacks an entry point
    JOB_STOPPED = 4,       // stopped on request or by the target
    JOB_INCOMPLETE = 5,    // ran to its end, but items or folders failed to be written
};

struct JobOutcome {
    JobStatus status = JOB_OK;
    std::string error;       // why, when status is not JOB_OK
    std::string loggedCause; // the first error line the job logged (a job may end JOB_OK with errors)
    int sourceLogonResult = 0;
    int targetLogonResult = 0;
    std::vector<FolderOutcome> folders;
};

// Hooks for the process that runs the job (progress, signs of life, stop).
class JobObserver {
public:
    virtual ~JobObserver() = default;
    virtual void FolderStarted(const FolderOutcome& /*folder*/, int /*index*/, int /*count*/) {}
    virtual void ItemReported(const FolderOutcome& /*folder*/, int /*status*/) {}
    virtual void FolderEnded(const FolderOutcome& /*folder*/) {}
    virtual void KeepAlive() {}
    // Polled after every item; true ends the job after that item.
    virtual bool StopRequested() { return false; }
};

// Compares the folder's statuses with the items its source listed: sets
// `unaccounted` and logs the difference as an error.
void CheckFolderCounts(FolderOutcome& folder);

// Runs the job to its end. One job at a time per process. Inside
// libvelcore.so only: the job programs call com_RunJob.
JobOutcome RunJob(const JobDescription& job, JobObserver* observer);

}  // namespace velcore

// The job programs' entry into the driver (vlproc for the console's jobs,
// vlrun for a job file): runs job to its end with observer (null for none)
// told of its progress, fills outcome and answers its status (a JobStatus).
// The library exports C names only; the records behind the pointers are
// this header's, so a caller is built with the same compiler and standard
// library as libvelcore.so, as the programs of this tree are.
VELCORE_API int com_RunJob(const velcore::JobDescription* job, velcore::JobObserver* observer,
                           velcore::JobOutcome* outcome);

// For a job process about to end with its job directory emptied under the
// running job (its console is gone): no item is recorded as migrated from
// now on (velcore::DuplicateStore::RefuseMarks), since one converted from
// now on may have missed a part file; call it before the directory is
// emptied.
VELCORE_API void com_RefuseMarks(void);
