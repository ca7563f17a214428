#include "mapi_handles.h"

#include "mapi/mapi_codepage.h"
#include "mapi/mapi_text.h"
#include "velcore.h"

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

int KnownCodePage(int CodePage) {
    if (mapi::CodePageConverterName(CodePage)) return CodePage;
    com_Log("VL Warning: code page %d is not known, its texts are read as windows-%d", CodePage,
            mapi::kWesternCodePage);
    return mapi::kWesternCodePage;
}

int ItemTextCodePage(int MessageCodePage, int InternetCodePage, int LocaleId) {
    for (int codePage : {MessageCodePage, InternetCodePage})
        if (codePage > 0 && !mapi::CodePageConverterName(codePage))
            com_Log("VL Warning: code page %d is not known, the item's texts are read in another", codePage);
    return mapi::TextCodePage(MessageCodePage, InternetCodePage, LocaleId);
}

std::string CodePageToUtf8(const std::string& Text, int CodePage) {
    std::string utf8;
    mapi::CodePageToUtf8(Text, KnownCodePage(CodePage), &utf8);
    return utf8;
}
