// Group commit of the written notes. Each item's notes are committed to the
// target database as it is written, which outlives a killed process; the
// database is synced once per batch of items, which makes them outlive a
// power cut too, and only then does velcore hear of them and record them.
// An item met again after a job died before its batch was reported is found
// by its key, so a re-run writes it once.
#pragma once

// How many written items share one sync of the database.
inline constexpr int kItemsPerSync = 32;

// The answer for an item whose notes the database has just committed (or
// already held): WRITE_TAKEN, or, for the item that fills a batch, WRITE_OK
// once the batch is synced and reported, WRITE_ITEM_FAILED when it is not.
int TakeWrittenItem();
// Syncs the database if items are waiting and reports them to velcore:
// durable, or, when the sync failed (logged), lost. False when they are lost.
bool SyncWrittenItems();
