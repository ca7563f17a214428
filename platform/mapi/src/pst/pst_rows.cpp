#include "pst_rows.h"

namespace mapi::pst {

Value ItemRows::Get(size_t row, ULONG propId) {
    if (!current_ || current_->row != row) {
        current_.reset();
        Current c{row, 0, std::nullopt};
        try {
            ItemPtr item = open_(static_cast<int>(row));
            libpff_error_t* error = nullptr;
            if (libpff_item_get_identifier(item.get(), &c.id, &error) != 1) TakeErrorText(error);
            c.values.emplace(file_, file_->ReadRecord(item, 0), outerCodePage_);
        } catch (const DbError&) {
            // An unreadable item keeps its row: its entry id (when known)
            // lets the caller open it and hear MAPI_E_CORRUPT_DATA.
        }
        current_ = std::move(c);
    }
    if (!current_->values) {
        static const ItemValues kNone(nullptr, Record());
        if (current_->id == 0) return Value::Missing(MAPI_E_CORRUPT_DATA);
        return value_(row, current_->id, kNone, propId);
    }
    return value_(row, current_->id, *current_->values, propId);
}

}  // namespace mapi::pst
