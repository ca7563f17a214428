/*
 * Copies one message into another through MAPI interfaces. CopyMessage copies its values, then
 * adds its recipients, then recreates each attachment, recursing into embedded messages. Named
 * properties are carried over by name and given ids the destination creates. The Buffer and Object
 * guards free or release every buffer and interface taken, on each return path. The destination
 * message itself is not saved here, but its attachments and embedded messages are.
 */
#include "pst_copy.h"

#include <memory>
#include <vector>

#include "../message_data.h"
#include "../tag_array.h"
#include "mapi/mapi_alloc.h"
#include "mapi/mapi_session.h"

namespace mapi::pst {
namespace {

// Property ids that, when listed in the exclusion list, skip the recipients or the attachments.
constexpr ULONG kMessageRecipients = 0x0E12;
constexpr ULONG kMessageAttachments = 0x0E13;

struct Freed {
    void operator()(void* p) const { MAPIFreeBuffer(p); }
};
template <typename T>
using Buffer = std::unique_ptr<T, Freed>;

struct ReleasedObject {
    void operator()(IUnknown* p) const { UlRelease(p); }
};
template <typename T>
using Object = std::unique_ptr<T, ReleasedObject>;

// The values worth copying, named ids changed to the destination's (a
// name the destination cannot take drops its value).
HRESULT Carried(IMAPIProp* from, IMAPIProp* to, const SPropValue* values, ULONG count, const SPropTagArray* exclude,
                std::vector<SPropValue>* out) {
    std::vector<ULONG> named;
    for (ULONG k = 0; k < count; ++k) {
        ULONG tag = values[k].ulPropTag;
        // Error values, object values and excluded ids are dropped. The rest are shallow struct
        // copies whose pointers still refer into the source buffer, so that buffer must outlive
        // the SetProps or ModifyRecipients that uses them.
        if (PROP_TYPE(tag) == PT_ERROR || PROP_TYPE(tag) == PT_OBJECT || TagListed(exclude, PROP_ID(tag))) continue;
        if (PROP_ID(tag) >= FIRST_NAMED_PROP_ID) named.push_back(tag);
        else out->push_back(values[k]);
    }
    if (named.empty()) return S_OK;
    SPropTagArray* asked = nullptr;
    HRESULT hr = NewTagArray(named, &asked);
    if (Failed(hr)) return hr;
    Buffer<SPropTagArray> askedGuard(asked);
    ULONG nameCount = 0;
    MAPINAMEID** names = nullptr;
    // The names come back in the order of named, with null where the source has none; those values
    // are dropped.
    if (Failed(hr = from->GetNamesFromIDs(&asked, nullptr, 0, &nameCount, &names))) return hr;
    Buffer<MAPINAMEID*> namesGuard(names);
    std::vector<MAPINAMEID*> known;
    std::vector<ULONG> knownTags;
    for (ULONG k = 0; k < nameCount; ++k)
        if (names[k]) {
            known.push_back(names[k]);
            knownTags.push_back(named[k]);
        }
    if (known.empty()) return S_OK;
    SPropTagArray* ids = nullptr;
    // MAPI_CREATE makes the destination give each name an id, so ids[k] pairs with known[k] and
    // knownTags[k].
    if (Failed(hr = to->GetIDsFromNames(static_cast<ULONG>(known.size()), known.data(), MAPI_CREATE, &ids))) return hr;
    Buffer<SPropTagArray> idsGuard(ids);
    for (ULONG k = 0; k < ids->cValues; ++k) {
        if (PROP_TYPE(ids->aulPropTag[k]) == PT_ERROR) continue;
        for (ULONG v = 0; v < count; ++v)
            if (values[v].ulPropTag == knownTags[k]) {
                SPropValue moved = values[v];
                moved.ulPropTag = PROP_TAG(PROP_TYPE(knownTags[k]), PROP_ID(ids->aulPropTag[k]));
                out->push_back(moved);
                break;
            }
    }
    return S_OK;
}

HRESULT CopyValues(IMAPIProp* from, IMAPIProp* to, const SPropTagArray* exclude) {
    ULONG count = 0;
    SPropValue* values = nullptr;
    HRESULT hr = from->GetProps(nullptr, 0, &count, &values);
    if (Failed(hr)) return hr;
    // The guard keeps the source values alive through SetProps, since carried points into them.
    Buffer<SPropValue> guard(values);
    std::vector<SPropValue> carried;
    if (Failed(hr = Carried(from, to, values, count, exclude, &carried))) return hr;
    return to->SetProps(static_cast<ULONG>(carried.size()), carried.data(), nullptr);
}

HRESULT CopyRecipients(IMessage* from, IMessage* to) {
    IMAPITable* raw = nullptr;
    HRESULT hr = from->GetRecipientTable(0, &raw);
    if (Failed(hr)) return hr;
    Object<IMAPITable> table(raw);
    SPropTagArray* columns = nullptr;
    // All columns are read so that every recipient value can be copied.
    if (Failed(hr = table->QueryColumns(TBL_ALL_COLUMNS, &columns))) return hr;
    Buffer<SPropTagArray> columnsGuard(columns);
    SRowSet* rows = nullptr;
    if (Failed(hr = HrQueryAllRows(table.get(), columns, nullptr, nullptr, 0, &rows))) return hr;
    std::unique_ptr<SRowSet, void (*)(SRowSet*)> rowsGuard(rows, FreeProws);
    // An empty table adds nothing and skips ModifyRecipients.
    if (rows->cRows == 0) return S_OK;
    // PR_ROWID is left out so the destination numbers its own rows.
    ULONG rowId[] = {PR_ROWID};
    SPropTagArray noRowId{1, rowId};
    // Sized up front so the outer vector never moves. Each entry points at its row's inner vector,
    // which is complete before its data pointer is taken.
    std::vector<std::vector<SPropValue>> carried(rows->cRows);
    std::vector<ADRENTRY> entries;
    for (ULONG r = 0; r < rows->cRows; ++r) {
        if (Failed(hr = Carried(from, to, rows->aRow[r].lpProps, rows->aRow[r].cValues, &noRowId, &carried[r])))
            return hr;
        entries.push_back({0, static_cast<ULONG>(carried[r].size()), carried[r].data()});
    }
    ADRLIST list{static_cast<ULONG>(entries.size()), entries.data()};
    return to->ModifyRecipients(MODRECIP_ADD, &list);
}

HRESULT CopyAttachment(IMessage* from, ULONG num, IMessage* to) {
    IAttach* raw = nullptr;
    HRESULT hr = from->OpenAttach(num, nullptr, 0, &raw);
    if (Failed(hr)) return hr;
    Object<IAttach> source(raw);
    ULONG created = 0;
    // Reset before it is reused as the out pointer for CreateAttach.
    raw = nullptr;
    if (Failed(hr = to->CreateAttach(nullptr, 0, &created, &raw))) return hr;
    Object<IAttach> target(raw);
    ULONG numTag[] = {PR_ATTACH_NUM};
    // The attachment number is excluded because the destination assigned its own in CreateAttach.
    SPropTagArray noNum{1, numTag};
    if (Failed(hr = CopyValues(source.get(), target.get(), &noNum))) return hr;
    IMessage* inner = nullptr;
    // When the source will not open an embedded message, the attachment is copied as a plain one
    // rather than failing.
    if (Succeeded(source->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, reinterpret_cast<IUnknown**>(&inner)))) {
        Object<IMessage> innerSource(inner);
        inner = nullptr;
        if (Failed(hr = target->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_CREATE | MAPI_MODIFY,
                                             reinterpret_cast<IUnknown**>(&inner))))
            return hr;
        Object<IMessage> innerTarget(inner);
        // The embedded message is copied in full, with no exclusions, and saved before its
        // attachment is saved.
        if (Failed(hr = CopyMessage(innerSource.get(), nullptr, innerTarget.get())) ||
            Failed(hr = innerTarget->SaveChanges(0)))
            return hr;
    }
    return target->SaveChanges(0);
}

HRESULT CopyAttachments(IMessage* from, IMessage* to) {
    IMAPITable* raw = nullptr;
    HRESULT hr = from->GetAttachmentTable(0, &raw);
    if (Failed(hr)) return hr;
    Object<IMAPITable> table(raw);
    ULONG num[] = {PR_ATTACH_NUM};
    // Only the attachment number is needed to open each attachment.
    SPropTagArray columns{1, num};
    SRowSet* rows = nullptr;
    if (Failed(hr = HrQueryAllRows(table.get(), &columns, nullptr, nullptr, 0, &rows))) return hr;
    std::unique_ptr<SRowSet, void (*)(SRowSet*)> rowsGuard(rows, FreeProws);
    // Copying stops at the first attachment that fails, and that result is returned.
    for (ULONG r = 0; r < rows->cRows && Succeeded(hr); ++r)
        hr = CopyAttachment(from, static_cast<ULONG>(rows->aRow[r].lpProps[0].Value.l), to);
    return hr;
}

}  // namespace

HRESULT CopyMessage(IMessage* from, const SPropTagArray* exclude, IMessage* to) {
    HRESULT hr = CopyValues(from, to, exclude);
    // Values are set before recipients and attachments, and each step runs only while every step
    // before it has succeeded.
    if (Succeeded(hr) && !TagListed(exclude, kMessageRecipients)) hr = CopyRecipients(from, to);
    if (Succeeded(hr) && !TagListed(exclude, kMessageAttachments)) hr = CopyAttachments(from, to);
    return hr;
}

}  // namespace mapi::pst
