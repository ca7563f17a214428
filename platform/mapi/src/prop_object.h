// The property calls that every object of the stand-in answers the same way
// (get, list, set and delete values, and the store's named-property map),
// over a few hooks each object fills in.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "mapi/mapi_interfaces.h"
#include "faults.h"
#include "store_db.h"
#include "tag_array.h"
#include "value.h"

namespace mapi {

// The named-property calls over a store's map.
HRESULT NamesToIds(StoreDb& db, ULONG count, MAPINAMEID** names, ULONG flags, SPropTagArray** tags);
HRESULT IdsToNames(StoreDb& db, SPropTagArray** tags, const GUID* propSet, ULONG* count,
                   MAPINAMEID*** names);

// Fills a GetProps answer from a value lookup; answers MAPI_W_ERRORS_RETURNED
// when a value is missing.
HRESULT AnswerProps(const std::vector<ULONG>& tags, const std::function<Value(ULONG)>& lookup,
                    ULONG* count, SPropValue** out);

template <class Interface>
class PropObject : public Interface {
public:
    HRESULT GetProps(const SPropTagArray* tags, ULONG, ULONG* count, SPropValue** out) override {
        if (!count || !out || (tags && tags->cValues && !tags->aulPropTag)) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            std::vector<ULONG> asked = tags ? std::vector<ULONG>(tags->aulPropTag, tags->aulPropTag + tags->cValues)
                                            : ListTags();
            return AnswerProps(asked, [&](ULONG propId) { return GetValue(propId); }, count, out);
        });
    }

    HRESULT GetPropList(ULONG, SPropTagArray** tags) override {
        if (!tags) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] { return NewTagArray(ListTags(), tags); });
    }

    HRESULT SetProps(ULONG count, const SPropValue* values, SPropProblemArray** problems) override {
        if (problems) *problems = nullptr;
        if (count && !values) return MAPI_E_INVALID_PARAMETER;
        if (TakeFault(Faults().failSetProps)) return MAPI_E_CALL_FAILED;
        return Guarded([&] {
            for (ULONG k = 0; k < count; ++k) {
                Value v = FromPropValue(values[k]);
                if (!v.present()) continue;  // error values and unknown types carry nothing
                HRESULT hr = PutValue(PROP_ID(values[k].ulPropTag), std::move(v));
                if (Failed(hr)) return hr;
            }
            return S_OK;
        });
    }

    HRESULT DeleteProps(const SPropTagArray* tags, SPropProblemArray** problems) override {
        if (problems) *problems = nullptr;
        if (!tags || (tags->cValues && !tags->aulPropTag)) return MAPI_E_INVALID_PARAMETER;
        return Guarded([&] {
            for (ULONG k = 0; k < tags->cValues; ++k) {
                HRESULT hr = RemoveValue(PROP_ID(tags->aulPropTag[k]));
                if (Failed(hr)) return hr;
            }
            return S_OK;
        });
    }

    HRESULT GetNamesFromIDs(SPropTagArray** tags, const GUID* propSet, ULONG, ULONG* count,
                            MAPINAMEID*** names) override {
        return Guarded([&] { return IdsToNames(*db_, tags, propSet, count, names); });
    }

    HRESULT GetIDsFromNames(ULONG count, MAPINAMEID** names, ULONG flags, SPropTagArray** tags) override {
        return Guarded([&]() -> HRESULT {
            if (TakeFault(Faults().failNamedIds)) return MAPI_E_CALL_FAILED;
            return NamesToIds(*db_, count, names, flags, tags);
        });
    }

    HRESULT OpenProperty(ULONG, const IID*, ULONG, ULONG, IUnknown**) override { return MAPI_E_NO_SUPPORT; }

    HRESULT CopyTo(ULONG, const IID*, const SPropTagArray*, ULONG, void*, const IID*, void*, ULONG,
                   SPropProblemArray**) override {
        return MAPI_E_NO_SUPPORT;
    }

    StoreDb& db() { return *db_; }
    const std::shared_ptr<StoreDb>& sharedDb() const { return db_; }

protected:
    explicit PropObject(std::shared_ptr<StoreDb> db) : db_(std::move(db)) {}

    // The value of a property id as kept (any type), or a missing value.
    virtual Value GetValue(ULONG propId) = 0;
    // The tags of every value the object has, each in its kept type.
    virtual std::vector<ULONG> ListTags() = 0;
    virtual HRESULT PutValue(ULONG, Value) { return MAPI_E_NO_ACCESS; }
    virtual HRESULT RemoveValue(ULONG) { return MAPI_E_NO_ACCESS; }

    static std::vector<ULONG> TagsOf(const PropMap& props) {
        std::vector<ULONG> tags;
        for (const auto& [id, v] : props) tags.push_back(PROP_TAG(v.type, id));
        return tags;
    }

private:
    std::shared_ptr<StoreDb> db_;
};

}  // namespace mapi
