/*
 * Turns failed MAPI results into ToolError exceptions that carry the step's name and the code, and
 * opens a store file through a logon session. The first row of the session's message-store table
 * gives the store's entry id, and the store's PR_IPM_SUBTREE_ENTRYID gives the top folder. MAPI
 * must be initialized before OpenStoreTop runs, as MapiRun does. On failure, whatever was already
 * opened stays in the out-pointers for the caller to release.
 */
#include "tool_support.h"

#include <cstdio>
#include <filesystem>

namespace mapijson {

using namespace mapi;

void Check(HRESULT hr, const std::string& what) {
    if (Succeeded(hr)) return;
    char code[16];
    // The cast makes the code print as unsigned hex, so MAPI_E_NOT_FOUND reads "0x8004010F" and
    // not as a negative number.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    throw ToolError{what + " failed: " + code};
}

HRESULT OpenStoreTop(const std::string& path, IMAPISession** session, IMsgStore** store, IMAPIFolder** top) {
    *session = nullptr;
    *store = nullptr;
    *top = nullptr;
    // The stand-in takes a store file for a profile by its absolute path
    // only; a relative one would be looked up as a profile name.
    std::error_code error;
    // This overload does not throw: if making the path absolute fails, error is set and the path
    // is passed on as given.
    const std::string absolute = std::filesystem::absolute(path, error).string();
    HRESULT hr = MAPILogonEx(0, (error ? path : absolute).c_str(), nullptr, 0, session);
    if (Failed(hr)) return hr;
    IMAPITable* stores = nullptr;
    if (Failed(hr = (*session)->GetMsgStoresTable(0, &stores))) return hr;
    SRowSet* rows = nullptr;
    hr = HrQueryAllRows(stores, nullptr, nullptr, nullptr, 0, &rows);
    UlRelease(stores);
    if (Failed(hr)) return hr;
    // Only the first store row is used, and its first column must be a binary entry id; a table
    // with no rows reports MAPI_E_NOT_FOUND.
    if (rows->cRows == 0 || PROP_TYPE(rows->aRow[0].lpProps[0].ulPropTag) != PT_BINARY) hr = MAPI_E_NOT_FOUND;
    else hr = (*session)->OpenMsgStore(0, rows->aRow[0].lpProps[0].Value.bin.cb, rows->aRow[0].lpProps[0].Value.bin.lpb,
                                       nullptr, MAPI_BEST_ACCESS, store);
    FreeProws(rows);
    if (Failed(hr)) return hr;
    SPropValue* subtree = nullptr;
    // A failure from here on leaves session and store open in the out-pointers.
    if (Failed(hr = HrGetOneProp(*store, PR_IPM_SUBTREE_ENTRYID, &subtree))) return hr;
    hr = (*store)->OpenEntry(subtree->Value.bin.cb, subtree->Value.bin.lpb, nullptr, MAPI_BEST_ACCESS, nullptr,
                             reinterpret_cast<IUnknown**>(top));
    MAPIFreeBuffer(subtree);
    return hr;
}

}  // namespace mapijson
