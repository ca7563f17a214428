// Owning handles of libpff objects and its errors as texts. A record set
// or record entry reads through the item it came from, so each handle keeps
// that item alive.
#pragma once

#include <libpff.h>

#include <memory>
#include <string>

#include "../guard.h"

namespace mapi::pst {

using FilePtr = std::shared_ptr<libpff_file_t>;
using ItemPtr = std::shared_ptr<libpff_item_t>;
using RecordSetPtr = std::shared_ptr<libpff_record_set_t>;
using EntryPtr = std::shared_ptr<libpff_record_entry_t>;

// Takes over a libpff error: its text (empty when there is none), freed.
std::string TakeErrorText(libpff_error_t*& error);

// A failure of libpff while reading an object the caller opened: the object
// is damaged, and the call answers MAPI_E_CORRUPT_DATA.
[[noreturn]] void ThrowCorrupt(libpff_error_t*& error);

// How many of something an item holds (sub-folders, messages,
// attachments), through one of libpff's counting calls.
int Count(const ItemPtr& item, int (*count)(libpff_item_t*, int*, libpff_error_t**));

// Owning wrappers; item handles may outlive the file handle's owner only
// through the file pointer they capture.
ItemPtr OwnItem(const FilePtr& file, libpff_item_t* item);
RecordSetPtr OwnRecordSet(const ItemPtr& item, libpff_record_set_t* set);
EntryPtr OwnEntry(const RecordSetPtr& set, libpff_record_entry_t* entry);

}  // namespace mapi::pst
