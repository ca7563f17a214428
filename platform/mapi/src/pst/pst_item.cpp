#include "pst_item.h"

#include "pst_values.h"

namespace mapi::pst {

const Record::Entry* ItemValues::Find(ULONG propId) const {
    if (!file_) return nullptr;
    ULONG fileId = file_->FileId(propId);
    return fileId ? record_.Find(fileId) : nullptr;
}

Value ItemValues::Get(ULONG propId) const {
    const Record::Entry* e = Find(propId);
    if (!e) return Value::Missing(MAPI_E_NOT_FOUND);
    Value v = DecodeValue(e->type, record_.Bytes(*e));
    if (propId == PROP_ID(PR_SUBJECT_W)) StripSubjectMarker(v);
    return v;
}

std::vector<ULONG> ItemValues::Tags() const {
    std::vector<ULONG> tags;
    if (!file_) return tags;
    for (const Record::Entry& e : record_.entries()) {
        ULONG id = file_->StoreId(e.fileId);
        if (id && IsKeptType(e.type)) tags.push_back(PROP_TAG(e.type, id));
    }
    return tags;
}

PropMap ItemValues::All() const {
    PropMap props;
    for (ULONG tag : Tags()) {
        Value v = Get(PROP_ID(tag));
        if (v.present()) props[PROP_ID(tag)] = std::move(v);
    }
    return props;
}

EntryPtr ItemValues::Open(ULONG propId) const {
    const Record::Entry* e = Find(propId);
    return e ? record_.Open(*e) : nullptr;
}

}  // namespace mapi::pst
