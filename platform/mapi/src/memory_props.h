// The property calls of objects whose values are held in memory (profile
// sections, the address book and its containers): read-only unless an
// object says otherwise, with no streams and no named properties.
#pragma once

#include "prop_object.h"

namespace mapi {

// Gives an interface the property calls of an in-memory object. A subclass supplies only Props(),
// and every read builds its answer from that map. Writes are refused, and streams, copying and
// names are reported as unsupported.
template <class Interface>
class MemoryProps : public Interface {
public:
    // Nothing is ever pending, so saving always succeeds.
    HRESULT SaveChanges(ULONG) override { return S_OK; }

    HRESULT GetProps(const SPropTagArray* tags, ULONG, ULONG* count, SPropValue** out) override {
        // A nonzero count with a null tag array is refused before any work. A null tags pointer
        // means every property.
        if (!count || !out || (tags && tags->cValues && !tags->aulPropTag)) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            // Props() is called once per call, so the list of tags and the values come from one
            // snapshot.
            PropMap props = Props();
            std::vector<ULONG> asked;
            if (tags) asked.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
            else
                for (const auto& [id, v] : props) asked.push_back(PROP_TAG(v.type, id));
            return AnswerProps(
                asked,
                [&](ULONG id) {
                    auto it = props.find(id);
                    // An absent property answers as an error value with MAPI_E_NOT_FOUND instead
                    // of failing the whole call.
                    return it == props.end() ? Value::Missing(MAPI_E_NOT_FOUND) : it->second;
                },
                count, out);
        });
    }

    HRESULT GetPropList(ULONG, SPropTagArray** tags) override {
        if (!tags) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            std::vector<ULONG> list;
            for (const auto& [id, v] : Props()) list.push_back(PROP_TAG(v.type, id));
            return NewTagArray(list, tags);
        });
    }

    HRESULT SetProps(ULONG, const SPropValue*, SPropProblemArray** problems) override {
        if (problems) *problems = nullptr;
        return MAPI_E_NO_ACCESS;
    }
    HRESULT DeleteProps(const SPropTagArray*, SPropProblemArray** problems) override {
        if (problems) *problems = nullptr;
        return MAPI_E_NO_ACCESS;
    }
    HRESULT OpenProperty(ULONG, const IID*, ULONG, ULONG, IUnknown**) override { return MAPI_E_NO_SUPPORT; }
    HRESULT CopyTo(ULONG, const IID*, const SPropTagArray*, ULONG, void*, const IID*, void*, ULONG,
                   SPropProblemArray**) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetNamesFromIDs(SPropTagArray**, const GUID*, ULONG, ULONG*, MAPINAMEID***) override {
        return MAPI_E_NO_SUPPORT;
    }
    HRESULT GetIDsFromNames(ULONG, MAPINAMEID**, ULONG, SPropTagArray**) override { return MAPI_E_NO_SUPPORT; }

protected:
    // Returns the object's values keyed by property id; it is called afresh on each GetProps and
    // GetPropList.
    virtual PropMap Props() = 0;
};

}  // namespace mapi
