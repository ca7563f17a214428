#include "notes_write_batch.h"

#include <cerrno>
#include <cstring>

#include "module.h"
#include "notes/notes_api.h"
#include "notes_session.h"
#include "velcore.h"

namespace {

// Items answered WRITE_TAKEN since velcore last heard of a sync.
int gTaken = 0;

// One sync of the database for everything committed so far.
bool SyncDatabase() {
    errno = 0;
    const notes::STATUS status = gSession.db ? notes::DatabaseSync(gSession.db) : notes::ERR_INVALID;
    if (status == notes::NOERROR) return true;
    const int systemError = errno;
    com_Log("VL Error: the Notes database %s could not be synced (error %u): %s", gSession.dbPath.c_str(),
            static_cast<unsigned>(status), systemError ? std::strerror(systemError) : "no system error was given");
    return false;
}

// Syncs and tells velcore of the items taken before: durable or lost.
bool SyncAndReport() {
    const bool synced = SyncDatabase();
    gTaken = 0;
    com_TargetFlushed(synced ? 0 : 1);
    return synced;
}

}  // namespace

bool SyncWrittenItems() { return gTaken == 0 || SyncAndReport(); }

int TakeWrittenItem() {
    if (gTaken + 1 < kItemsPerSync) {
        ++gTaken;
        return WRITE_TAKEN;
    }
    // The item that fills the batch is answered directly; velcore hears of
    // the others.
    return SyncAndReport() ? WRITE_OK : WRITE_ITEM_FAILED;
}
