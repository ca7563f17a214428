#include "mapi_services.h"

#include "mapi_handles.h"
#include "velcore.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace mapi;

namespace {

using Uid = std::array<BYTE, 16>;

// Logs "<text> <code>" and makes it the failure's text.
ServiceFailure ServiceFailed(int code, HRESULT hr, const char* text) {
    const std::string line = std::string(text) + std::to_string(static_cast<ULONG>(hr));
    com_Log("%s", line.c_str());
    return {code, hr, line};
}

// The services of the profile: name, UID and display name per row.
HRESULT ReadServices(IMsgServiceAdmin* admin, int tableCode, int rowsCode, const char* tableText,
                     const char* rowsText, MapiRows& rows, ServiceFailure& failure) {
    IMAPITable* raw = nullptr;
    HRESULT hr = admin->GetMsgServiceTable(0, &raw);
    if (hr != S_OK) {
        failure = ServiceFailed(tableCode, hr, tableText);
        return hr;
    }
    MapiRef<IMAPITable> table(raw);
    ULONG tags[] = {PR_SERVICE_NAME_A, PR_SERVICE_UID, PR_DISPLAY_NAME_A};
    SPropTagArray columns{3, tags};
    SRowSet* rawRows = nullptr;
    hr = HrQueryAllRows(table.get(), &columns, nullptr, nullptr, 0, &rawRows);
    if (hr != S_OK) {
        failure = ServiceFailed(rowsCode, hr, rowsText);
        return hr;
    }
    rows.reset(rawRows);
    return S_OK;
}

bool RowUid(const SRow& row, Uid& uid) {
    const SPropValue& v = row.lpProps[1];
    if (v.ulPropTag != PR_SERVICE_UID || v.Value.bin.cb != uid.size()) return false;
    std::memcpy(uid.data(), v.Value.bin.lpb, uid.size());
    return true;
}

SPropValue TextProperty(ULONG tag, const std::string& text) {
    SPropValue v{tag, 0, {}};
    v.Value.lpszA = const_cast<char*>(text.c_str());
    return v;
}

}  // namespace

ServiceFailure AddMessageService(IMAPISession* session, const ServiceRequest& request, bool debug) {
    if (debug) com_Log("debug: at adminServices");
    IMsgServiceAdmin* rawAdmin = nullptr;
    HRESULT hr = session->AdminServices(0, &rawAdmin);
    if (hr != S_OK) return ServiceFailed(211, hr, "VL Error: return from AdminServices: ");
    MapiRef<IMsgServiceAdmin> admin(rawAdmin);

    ServiceFailure failure;
    MapiRows before;
    if (ReadServices(admin.get(), 212, 213, "VL Error: return from GetMsgServiceTable (1): ",
                     "VL Error: return from HrQueryAllRows (1): ", before, failure) != S_OK)
        return failure;
    com_Log("Old services found: %u", before->cRows);
    std::vector<Uid> oldUids;
    for (ULONG i = 0; i < before->cRows; ++i)
        if (Uid uid; RowUid(before->aRow[i], uid)) oldUids.push_back(uid);
    before.reset();

    com_Log("At CreateMsgService: %s, %s", request.service.c_str(), request.displayName.c_str());
    hr = admin->CreateMsgService(request.service.c_str(), request.displayName.c_str(), 0, 0);
    if (hr != S_OK && hr != E_ACCESSDENIED)
        return ServiceFailed(214, hr, "VL Error: return from CreateMsgService: ");

    MapiRows after;
    if (ReadServices(admin.get(), 215, 216, "VL Error: return from GetMsgServiceTable: ",
                     "VL Error: return from HrQueryAllRows: ", after, failure) != S_OK)
        return failure;

    std::vector<SPropValue> props;
    if (request.pst) {
        props.push_back(TextProperty(PR_PST_PATH, request.pstPath));
        SPropValue remember{PR_PST_REMEMBER_PW, 0, {}};
        remember.Value.b = 1;
        props.push_back(remember);
        props.push_back(TextProperty(PR_DISPLAY_NAME_A, request.displayName));
        if (!request.password.empty()) {
            props.push_back(TextProperty(PR_PST_PW_SZ_OLD, request.password));
            props.push_back(TextProperty(PR_PST_PW_SZ_NEW, request.password));
        }
        com_Log("Creating profile for %s, nprops=%zu", request.pstPath.c_str(), props.size());
    } else {
        com_Log("At configure msg service: UserId=%s, server=%s", request.mailbox.c_str(),
                request.server.c_str());
        props.push_back(TextProperty(PR_PROFILE_UNRESOLVED_NAME, request.mailbox));
        props.push_back(TextProperty(PR_PROFILE_UNRESOLVED_SERVER, request.server));
    }

    // The new service is the first whose UID was not there before.
    ULONG chosen = 0;
    bool found = false;
    for (ULONG i = 0; i < after->cRows && !found; ++i) {
        Uid uid;
        if (RowUid(after->aRow[i], uid) &&
            std::find(oldUids.begin(), oldUids.end(), uid) == oldUids.end()) {
            chosen = i;
            found = true;
        }
    }
    if (!found && debug) com_Log("debug: resetting store number to 0");
    Uid uid{};
    if (after->cRows == 0 || !RowUid(after->aRow[chosen], uid))
        return ServiceFailed(217, MAPI_E_NOT_FOUND, "VL Error: return from ConfigureMsgService: ");
    MAPIUID serviceUid;
    std::memcpy(serviceUid.ab, uid.data(), uid.size());
    hr = admin->ConfigureMsgService(&serviceUid, 0, 0, static_cast<ULONG>(props.size()), props.data());
    if (hr != S_OK) {
        failure = ServiceFailed(217, hr, "VL Error: return from ConfigureMsgService: ");
        MAPIERROR* error = nullptr;
        if (hr == MAPI_E_EXTENDED_ERROR && admin->GetLastError(hr, 0, &error) == S_OK && error) {
            com_Log("   Component=%s, error=%s", error->lpszComponent ? error->lpszComponent : "",
                    error->lpszError ? error->lpszError : "");
            MAPIFreeBuffer(error);
        }
        return failure;
    }
    if (debug) com_Log("debug: at releases");
    return {};
}
