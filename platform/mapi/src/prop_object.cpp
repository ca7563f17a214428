/*
 * Shared bodies of the property calls. AnswerProps builds the flat array a GetProps call returns
 * from a per-id lookup. NamesToIds and IdsToNames translate between named-property names and the
 * store's ids. Each builds its answer in one MAPI buffer, so the caller frees it with a single
 * MAPIFreeBuffer. Each answers MAPI_W_ERRORS_RETURNED, not a failure, when only some entries could
 * not be resolved.
 */
#include "prop_object.h"

#include "mapi/mapi_alloc.h"
#include "mapi/mapi_text.h"

namespace mapi {

HRESULT AnswerProps(const std::vector<ULONG>& tags, const std::function<Value(ULONG)>& lookup,
                    ULONG* count, SPropValue** out) {
    SPropValue* values = nullptr;
    // At least one slot is allocated, so an empty tag list still yields a buffer to hand back and
    // free.
    HRESULT hr = MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * (tags.empty() ? 1 : tags.size())),
                                    reinterpret_cast<void**>(&values));
    if (Failed(hr)) return hr;
    bool missing = false;
    // The lookup receives only the id, and ToPropValue gets the asked tag alongside it. An entry
    // it turns into PT_ERROR marks the answer as partial, and the loop stops at the first failing
    // conversion.
    for (size_t k = 0; Succeeded(hr) && k < tags.size(); ++k) {
        hr = ToPropValue(lookup(PROP_ID(tags[k])), tags[k], values, &values[k]);
        missing = missing || PROP_TYPE(values[k].ulPropTag) == PT_ERROR;
    }
    if (Failed(hr)) {
        // On failure the whole array is freed and *count and *out are left untouched.
        MAPIFreeBuffer(values);
        return hr;
    }
    *count = static_cast<ULONG>(tags.size());
    *out = values;
    return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
}

HRESULT NamesToIds(StoreDb& db, ULONG count, MAPINAMEID** names, ULONG flags, SPropTagArray** tags) {
    if (!tags || !count || !names) return MAPI_E_INVALID_PARAMETER;
    std::vector<ULONG> ids;
    bool missing = false;
    for (ULONG k = 0; k < count; ++k) {
        const MAPINAMEID* n = names[k];
        ULONG id = 0;
        // An entry is resolved only when it has a GUID and, for a string kind, a name; anything
        // else becomes a PT_ERROR tag with id 0.
        if (n && n->lpguid && (n->ulKind == MNID_ID || (n->ulKind == MNID_STRING && n->Kind.lpwstrName))) {
            PropName name;
            name.guid = *n->lpguid;
            name.kind = n->ulKind;
            if (n->ulKind == MNID_ID) name.id = n->Kind.lID;
            else name.name = Utf16ToUtf8(n->Kind.lpwstrName);
            // With MAPI_CREATE a name not yet in the map is given an id; without it an unknown
            // name yields 0 and becomes an error entry.
            id = (flags & MAPI_CREATE) ? db.CreateName(name) : db.FindName(name);
        }
        missing = missing || id == 0;
        // Resolved ids carry PT_UNSPECIFIED, leaving the type to the caller.
        ids.push_back(id ? PROP_TAG(PT_UNSPECIFIED, id) : PROP_TAG(PT_ERROR, 0));
    }
    HRESULT hr = NewTagArray(ids, tags);
    return Failed(hr) ? hr : (missing ? MAPI_W_ERRORS_RETURNED : S_OK);
}

HRESULT IdsToNames(StoreDb& db, SPropTagArray** tags, const GUID* propSet, ULONG* count,
                   MAPINAMEID*** names) {
    if (!tags || !*tags || !count || !names) return MAPI_E_INVALID_PARAMETER;
    const SPropTagArray* asked = *tags;
    MAPINAMEID** list = nullptr;
    HRESULT hr = MAPIAllocateBuffer(static_cast<ULONG>(sizeof(MAPINAMEID*) * (asked->cValues ? asked->cValues : 1)),
                                    reinterpret_cast<void**>(&list));
    if (Failed(hr)) return hr;
    bool missing = false;
    for (ULONG k = 0; Succeeded(hr) && k < asked->cValues; ++k) {
        // Each slot starts null, so ids below the named range, unknown ids and names of another
        // property set stay null in the answer.
        list[k] = nullptr;
        PropName name;
        ULONG id = PROP_ID(asked->aulPropTag[k]);
        if (id < FIRST_NAMED_PROP_ID || !db.NameOf(id, &name) || (propSet && !(*propSet == name.guid))) {
            missing = true;
            continue;
        }
        MAPINAMEID* n = nullptr;
        // The MAPINAMEID, its GUID and its UTF-16 name are chained onto the list buffer, so
        // freeing the list frees them too.
        hr = MAPIAllocateMore(sizeof(MAPINAMEID), list, reinterpret_cast<void**>(&n));
        if (Succeeded(hr)) hr = MAPIAllocateMore(sizeof(GUID), list, reinterpret_cast<void**>(&n->lpguid));
        if (Failed(hr)) break;
        *n->lpguid = name.guid;
        n->ulKind = name.kind;
        if (name.kind == MNID_ID) {
            n->Kind.lID = name.id;
        } else {
            std::u16string w = Utf8ToUtf16(name.name);
            hr = MAPIAllocateMore(static_cast<ULONG>((w.size() + 1) * sizeof(char16_t)), list,
                                  reinterpret_cast<void**>(&n->Kind.lpwstrName));
            if (Failed(hr)) break;
            // The name is copied unit by unit and a terminating zero is added after it.
            for (size_t c = 0; c < w.size(); ++c) n->Kind.lpwstrName[c] = w[c];
            n->Kind.lpwstrName[w.size()] = 0;
        }
        list[k] = n;
    }
    if (Failed(hr)) {
        MAPIFreeBuffer(list);
        return hr;
    }
    *count = asked->cValues;
    *names = list;
    return missing ? MAPI_W_ERRORS_RETURNED : S_OK;
}

}  // namespace mapi
