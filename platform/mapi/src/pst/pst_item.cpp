/*
 * Answers an item's values by the store map's property ids. Ids are translated to the file's ids;
 * Get decodes the value, strips the subject marker and reads 8-bit text in the item's code page;
 * Tags lists only the ids that translate and whose types are kept.
 */
#include "pst_item.h"

#include "pst_values.h"

#include "mapi/mapi_codepage.h"

namespace mapi::pst {
namespace {

constexpr ULONG kMessageCodePage = 0x3FFD;
constexpr ULONG kInternetCodePage = 0x3FDE;
constexpr ULONG kMessageLocale = 0x3FF1;

}  // namespace

const Record::Entry* ItemValues::Find(ULONG propId) const {
    if (!file_) return nullptr;
    // FileId gives 0 for an unmapped named id, which here means the item has no such value.
    ULONG fileId = file_->FileId(propId);
    return fileId ? record_.Find(fileId) : nullptr;
}

Value ItemValues::Get(ULONG propId) const {
    const Record::Entry* e = Find(propId);
    if (!e) return Value::Missing(MAPI_E_NOT_FOUND);
    Value v = DecodeValue(e->type, record_.Bytes(*e));
    if (propId == PROP_ID(PR_SUBJECT_W)) StripSubjectMarker(v);
    return FromCodePage(std::move(v), CodePage());
}

int ItemValues::CodePage() const {
    // The code page is worked out once and cached in codePage_; it cannot change, because record_
    // is fixed.
    if (codePage_) return *codePage_;
    const auto number = [&](ULONG id) {
        const Record::Entry* e = record_.Find(id);
        if (!e || e->type != PT_LONG) return 0;
        const Value v = DecodeValue(PT_LONG, record_.Bytes(*e));
        return v.present() ? static_cast<int>(v.i) : 0;
    };
    const int own = TextCodePage(number(kMessageCodePage), number(kInternetCodePage), number(kMessageLocale));
    // When the item's own values name no code page, the holding message's code page is used, and
    // that may be 0 as well.
    codePage_ = own ? own : outerCodePage_;
    return *codePage_;
}

std::vector<ULONG> ItemValues::Tags() const {
    std::vector<ULONG> tags;
    if (!file_) return tags;
    int codePage = CodePage();
    for (const Record::Entry& e : record_.entries()) {
        ULONG id = file_->StoreId(e.fileId);
        // The stored type is passed through TypeInCodePage with the item's code page before the
        // tag is listed.
        if (id && IsKeptType(e.type)) tags.push_back(PROP_TAG(TypeInCodePage(e.type, codePage), id));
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
