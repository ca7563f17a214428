/*
 * Builds SPropTagArray lists in MAPI memory and checks them for a property id.
 */
#include "tag_array.h"

#include <cstddef>

#include "mapi/mapi_alloc.h"
#include "mapi/mapi_tags.h"

namespace mapi {

HRESULT NewTagArray(const std::vector<ULONG>& tags, SPropTagArray** out) {
    SPropTagArray* arr = nullptr;
    HRESULT hr = MAPIAllocateBuffer(sizeof(SPropTagArray), reinterpret_cast<void**>(&arr));
    if (Failed(hr)) return hr;
    arr->cValues = static_cast<ULONG>(tags.size());
    // The tag array hangs off the header, at least one slot long, so one MAPIFreeBuffer releases
    // both.
    hr = MAPIAllocateMore(static_cast<ULONG>(sizeof(ULONG) * (tags.empty() ? 1 : tags.size())), arr,
                          reinterpret_cast<void**>(&arr->aulPropTag));
    if (Failed(hr)) {
        MAPIFreeBuffer(arr);
        return hr;
    }
    for (size_t k = 0; k < tags.size(); ++k) arr->aulPropTag[k] = tags[k];
    *out = arr;
    return S_OK;
}

bool TagListed(const SPropTagArray* tags, ULONG propId) {
    if (!tags) return false;
    // Tags match by id alone, whatever their type; a null list lists nothing.
    for (ULONG k = 0; k < tags->cValues; ++k)
        if (PROP_ID(tags->aulPropTag[k]) == propId) return true;
    return false;
}

}  // namespace mapi
