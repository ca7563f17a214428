/*
 * Converts record text to the UTF-16 that GroupWise items take and puts it on an item's from-text,
 * subject or body.
 */
#include "gw_item_text.h"

std::u16string GwWriteText(std::string_view Utf8, size_t MaxUnits) {
    std::u16string text = com::Utf8ToUtf16(Utf8);
    // If the round trip back to UTF-8 differs, the input was not valid UTF-8.
    if (com::Utf16ToUtf8(text) != Utf8) return u"N/A";
    if (MaxUnits && text.size() > MaxUnits) {
        // With MaxUnits 3 and a high surrogate at index 2, only two units are kept.
        size_t cut = MaxUnits;
        // Never end between the two halves of a surrogate pair.
        if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
        text.resize(cut);
    }
    return text;
}

void PutFromText(gw::IGWMessage* Item, const std::string& Text) {
    com::Bstr from(com::SysAllocString(GwWriteText(Text).c_str()));
    Item->put_FromText(from.p);
}

com::HRESULT PutItemText(gw::IGWMessage* Item, ItemText Which, const std::u16string& Text) {
    Ref<gw::IGWFormattedText> formatted;
    // The subject or body comes as a dispatch object, which is asked for its formatted-text
    // interface.
    const com::HRESULT hr = OpenAs(gw::IID_IGWFormattedText, &formatted.p, [&](com::IDispatch** o) {
        return Which == ItemText::Subject ? Item->get_Subject(o) : Item->get_BodyText(o);
    });
    if (com::Failed(hr)) return hr;
    com::Bstr text(com::SysAllocString(Text.c_str()));
    return formatted->put_PlainText(text.p);
}
