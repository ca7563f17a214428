// Tables: rows of values that a caller restricts, sorts and reads in
// batches. A table reads its values from a row source, so contents tables
// fetch only the columns asked for, row by row, from the store file.
#pragma once

#include <memory>
#include <vector>

#include "mapi/mapi_interfaces.h"
#include "value.h"

namespace mapi {

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual size_t RowCount() = 0;
    // The row's value of a property id as kept (any type), or a missing value.
    virtual Value Get(size_t row, ULONG propId) = 0;
    // Every tag some row holds, for TBL_ALL_COLUMNS; empty when the source
    // cannot tell without reading every row.
    virtual std::vector<ULONG> AllTags() { return {}; }
};

// A row source over values held in memory.
class MemoryRows : public RowSource {
public:
    explicit MemoryRows(std::vector<PropMap> rows) : rows_(std::move(rows)) {}
    size_t RowCount() override { return rows_.size(); }
    Value Get(size_t row, ULONG propId) override;
    std::vector<ULONG> AllTags() override;

private:
    std::vector<PropMap> rows_;
};

// Holds its own copy of columns, restriction and sort, so callers may free
// theirs once a call returns. The view is built from the source when first
// needed and again after each Restrict or SortTable.
IMAPITable* NewTable(std::shared_ptr<RowSource> source, std::vector<ULONG> defaultColumns);

}  // namespace mapi
