#include "mapi_folder_column.h"

#include "mapi_handles.h"

using namespace mapi;

namespace {
constexpr ULONG kBatchRows = 500;
}

HRESULT ForEachColumnValue(IMAPIFolder* Folder, ULONG Tag, const std::function<void(const SPropValue&)>& Each) {
    IMAPITable* raw = nullptr;
    HRESULT hr = Folder->GetContentsTable(0, &raw);
    MapiRef<IMAPITable> contents(raw);
    ULONG column = Tag;
    const SPropTagArray columns{1, &column};
    if (hr == S_OK) hr = contents->SetColumns(&columns, 0);
    while (hr == S_OK) {
        SRowSet* rawRows = nullptr;
        hr = contents->QueryRows(kBatchRows, 0, &rawRows);
        MapiRows rows(rawRows);
        if (hr != S_OK || !rows || rows->cRows == 0) break;
        for (ULONG i = 0; i < rows->cRows; ++i)
            if (rows->aRow[i].cValues > 0 && rows->aRow[i].lpProps[0].ulPropTag == Tag) Each(rows->aRow[i].lpProps[0]);
    }
    return hr;
}
