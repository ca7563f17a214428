#include "mapi_handles.h"

#include "mapi/mapi_text.h"
#include "velcore_intl.h"

#include <vector>

MapiRef<mapi::IMAPIFolder> OpenFolderEntry(mapi::IMsgStore* Store, const std::vector<mapi::BYTE>& EntryId,
                                           mapi::HRESULT* Result) {
    mapi::ULONG type = 0;
    mapi::IUnknown* raw = nullptr;
    *Result = Store ? Store->OpenEntry(static_cast<mapi::ULONG>(EntryId.size()), EntryId.data(), nullptr,
                                       mapi::MAPI_BEST_ACCESS, &type, &raw)
                    : mapi::MAPI_E_NOT_FOUND;
    MapiRef<mapi::IUnknown> object(raw);
    if (*Result != mapi::S_OK || type != mapi::MAPI_FOLDER) return nullptr;
    return MapiRef<mapi::IMAPIFolder>(static_cast<mapi::IMAPIFolder*>(object.release()));
}

MapiRef<mapi::IMessage> OpenMessageEntry(mapi::IMsgStore* Store, const mapi::SBinary* EntryId,
                                         mapi::HRESULT* Result) {
    mapi::ULONG type = 0;
    mapi::IUnknown* raw = nullptr;
    *Result = EntryId ? Store->OpenEntry(EntryId->cb, EntryId->lpb, nullptr, mapi::MAPI_BEST_ACCESS, &type, &raw)
                      : mapi::MAPI_E_NOT_FOUND;
    MapiRef<mapi::IUnknown> object(raw);
    if (*Result != mapi::S_OK || type != mapi::MAPI_MESSAGE) return nullptr;
    return MapiRef<mapi::IMessage>(static_cast<mapi::IMessage*>(object.release()));
}

std::string PropText(const mapi::SPropValue& value) {
    switch (mapi::PROP_TYPE(value.ulPropTag)) {
        case mapi::PT_STRING8: return value.Value.lpszA ? value.Value.lpszA : "";
        case mapi::PT_UNICODE: return value.Value.lpszW ? mapi::Utf16ToUtf8(value.Value.lpszW) : "";
        default: return "";
    }
}

std::string CodePageToUtf8(const std::string& Text, int CodePage) {
    // A character takes at most four bytes in UTF-8.
    std::vector<char> buffer(Text.begin(), Text.end());
    buffer.resize(Text.size() * 4 + 1, '\0');
    if (com_CodepageToWindows(buffer.data(), CodePage, CP_UTF8, buffer.size()) < 0) return Text;
    return buffer.data();
}
