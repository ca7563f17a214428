// The helper calls over tables and property objects.
#include "mapi/mapi_alloc.h"
#include "mapi/mapi_interfaces.h"
#include "mapi/mapi_tags.h"

namespace mapi {

// Applies the optional columns, restriction and sort in batch mode, rewinds to the first row, then
// asks for exactly the counted number of rows so one QueryRows returns the whole table. A null
// tags, res or sort leaves that setting as it was.
HRESULT HrQueryAllRows(IMAPITable* table, const SPropTagArray* tags, const SRestriction* res,
                       const SSortOrderSet* sort, LONG crowsMax, SRowSet** rows) {
    if (!table || !rows) return MAPI_E_INVALID_PARAMETER;
    *rows = nullptr;
    HRESULT hr = S_OK;
    if (tags && Failed(hr = table->SetColumns(tags, TBL_BATCH))) return hr;
    if (res && Failed(hr = table->Restrict(res, TBL_BATCH))) return hr;
    if (sort && Failed(hr = table->SortTable(sort, TBL_BATCH))) return hr;
    if (Failed(hr = table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr))) return hr;
    ULONG count = 0;
    if (Failed(hr = table->GetRowCount(0, &count))) return hr;
    // A crowsMax of 0 or below means no limit. With crowsMax 10 and 11 rows, the call fails before
    // any row is fetched.
    if (crowsMax > 0 && count > static_cast<ULONG>(crowsMax)) return MAPI_E_TABLE_TOO_BIG;
    return table->QueryRows(static_cast<LONG>(count), 0, rows);
}

// Asks for the one tag and hands back the buffer GetProps allocated, which the caller frees with
// MAPIFreeBuffer.
HRESULT HrGetOneProp(IMAPIProp* obj, ULONG tag, SPropValue** value) {
    if (!obj || !value) return MAPI_E_INVALID_PARAMETER;
    *value = nullptr;
    ULONG tags[1] = {tag};
    SPropTagArray asked{1, tags};
    ULONG count = 0;
    SPropValue* values = nullptr;
    HRESULT hr = obj->GetProps(&asked, 0, &count, &values);
    if (Failed(hr)) return hr;
    // A one-tag GetProps can succeed with an error value in place of the property. That error
    // becomes the result and the buffer is freed here, so *value stays null.
    if (PROP_TYPE(values[0].ulPropTag) == PT_ERROR) {
        HRESULT reason = values[0].Value.err;
        MAPIFreeBuffer(values);
        return reason;
    }
    *value = values;
    return S_OK;
}

}  // namespace mapi
