/*
 * Walks a folder's contents table with two columns, the asked tag and the entry id. It fetches 500
 * rows a query until a query fails or returns no rows. An empty batch ends the walk with S_OK.
 */
#include "mapi_folder_column.h"

#include "mapi_handles.h"

using namespace mapi;

namespace {
constexpr ULONG kColumnBatchRows = 500;
}

HRESULT ForEachColumnValue(IMAPIFolder* Folder, ULONG Tag,
                           const std::function<void(const SPropValue&, const SPropValue&)>& Each) {
    IMAPITable* raw = nullptr;
    HRESULT hr = Folder->GetContentsTable(0, &raw);
    MapiRef<IMAPITable> contents(raw);
    ULONG tags[] = {Tag, PR_ENTRYID};
    const SPropTagArray columns{2, tags};
    if (hr == S_OK) hr = contents->SetColumns(&columns, 0);
    while (hr == S_OK) {
        SRowSet* rawRows = nullptr;
        hr = contents->QueryRows(kColumnBatchRows, 0, &rawRows);
        MapiRows rows(rawRows);
        if (hr != S_OK || !rows || rows->cRows == 0) break;
        for (ULONG i = 0; i < rows->cRows; ++i) {
            const SRow& row = rows->aRow[i];
            // Skips a row whose first value carries another tag, as a PT_ERROR value does.
            if (row.cValues >= 2 && row.lpProps[0].ulPropTag == Tag) Each(row.lpProps[0], row.lpProps[1]);
        }
    }
    return hr;
}
