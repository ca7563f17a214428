/*
 * Wraps raw libpff objects in shared pointers whose deleters free them and hold a reference to the
 * parent. A file therefore outlives its items, an item its record sets and a record set its
 * entries, whatever order the handles are dropped in.
 */
#include "pff_handles.h"

namespace mapi::pst {

std::string TakeErrorText(libpff_error_t*& error) {
    if (!error) return {};
    char text[512] = {};
    libpff_error_sprint(error, text, sizeof text);
    libpff_error_free(&error);
    std::string out(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) out.pop_back();
    return out;
}

void ThrowCorrupt(libpff_error_t*& error) {
    // The text is taken only so that the error is freed; it is then discarded.
    TakeErrorText(error);
    throw DbError{MAPI_E_CORRUPT_DATA};
}

int Count(const ItemPtr& item, int (*count)(libpff_item_t*, int*, libpff_error_t**)) {
    libpff_error_t* error = nullptr;
    int n = 0;
    if (count(item.get(), &n, &error) != 1) ThrowCorrupt(error);
    return n;
}

ItemPtr OwnItem(const FilePtr& file, libpff_item_t* item) {
    // The free calls pass no error pointer, so a failure while freeing is not reported.
    return ItemPtr(item, [file](libpff_item_t* p) { libpff_item_free(&p, nullptr); });
}

RecordSetPtr OwnRecordSet(const ItemPtr& item, libpff_record_set_t* set) {
    return RecordSetPtr(set, [item](libpff_record_set_t* p) { libpff_record_set_free(&p, nullptr); });
}

EntryPtr OwnEntry(const RecordSetPtr& set, libpff_record_entry_t* entry) {
    return EntryPtr(entry, [set](libpff_record_entry_t* p) { libpff_record_entry_free(&p, nullptr); });
}

}  // namespace mapi::pst
