/*
 * Turns the three outcomes of HeldLock::Take into a result and a log line.
 */
#include "target_lock.h"

#include "durable_file.h"
#include "velcore.h"

bool HoldTargetForJob(sys::HeldLock& lock, const std::string& lockPath, const std::string& target) {
    pid_t holder = 0;
    int error = 0;
    switch (lock.Take(lockPath, holder, error)) {
        case sys::HeldLock::Result::Held: return true;
        case sys::HeldLock::Result::InUse:
            com_Log("VL Error: %s is being written by another job (process %ld); one job at a time writes it",
                    target.c_str(), static_cast<long>(holder));
            return false;
        // A lock that failed otherwise is logged as a file error with the error Take reported.
        case sys::HeldLock::Result::Failed: break;
    }
    LogFileError("lock", lockPath, error);
    return false;
}
