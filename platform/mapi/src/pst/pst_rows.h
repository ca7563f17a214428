// Table rows over the items below a folder or message, opened as rows are
// asked for: only the current row's item is held, so a large folder is never
// held in memory.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "../table.h"
#include "pst_item.h"

namespace mapi::pst {

class ItemRows : public RowSource {
public:
    // count items; open(i) gives item i; value answers a column of a row;
    // outerCodePage is the code page of the message the items belong to.
    using OpenItem = std::function<ItemPtr(int index)>;
    using RowValue = std::function<Value(size_t row, std::uint32_t id, const ItemValues& values, ULONG propId)>;

    ItemRows(std::shared_ptr<PstFile> file, int count, OpenItem open, RowValue value, int outerCodePage = 0)
        : file_(std::move(file)), count_(count), open_(std::move(open)), value_(std::move(value)),
          outerCodePage_(outerCodePage) {}

    size_t RowCount() override { return static_cast<size_t>(count_); }
    Value Get(size_t row, ULONG propId) override;

private:
    struct Current {
        size_t row;
        std::uint32_t id;
        std::optional<ItemValues> values;  // none when the item cannot be read
    };

    std::shared_ptr<PstFile> file_;
    int count_;
    OpenItem open_;
    RowValue value_;
    int outerCodePage_;
    std::optional<Current> current_;
};

}  // namespace mapi::pst
