// Small helpers over the GroupWise objects: typed opens of a member's object,
// texts read as UTF-8, and the argument values the calls take.
#pragma once

#include "com/com_object.h"
#include "com/com_variant.h"
#include "groupwise/gw_api.h"

#include <string>
#include <string_view>

using com::Ref;

// How many reads so far lost part of an item: the store failing to read its
// own file (a damaged or cut store), whose fields then read as empty, or an
// attachment that could not be saved. The mail reader compares the count
// before and after an item: an item read while it rose is not whole.
inline int& ReadLosses() {
    static int count = 0;
    return count;
}
inline com::HRESULT NoteStoreFault(com::HRESULT Hr) {
    if (Hr == gw::GW_E_STORE) ++ReadLosses();
    return Hr;
}

// A member that hands out an object, asked for an interface:
// OpenAs(gw::IID_IGWFolder, &folder.p, [&](com::IDispatch** o) { return x->get_RootFolder(o); }).
template <class T, class Member>
com::HRESULT OpenAs(const com::IID& Iid, T** Out, Member&& member) {
    *Out = nullptr;
    Ref<com::IDispatch> raw;
    const com::HRESULT hr = NoteStoreFault(member(&raw.p));
    if (com::Failed(hr)) return hr;
    if (!raw) return com::E_POINTER;
    return com::Query(raw.p, Iid, Out);
}

// Item N of a collection (a 16- or 32-bit integer index), asked for an
// interface.
template <class T>
com::HRESULT ItemAs(gw::IGWCollection* Collection, const com::VARIANT& Index, const com::IID& Iid,
                    T** Out) {
    return OpenAs(Iid, Out, [&](com::IDispatch** o) { return Collection->Item(Index, o); });
}

// A member that answers a text, as UTF-8; empty when it fails.
template <class Member>
std::string ReadText(Member&& member) {
    com::Bstr text;
    if (com::Failed(NoteStoreFault(member(&text.p)))) return {};
    return com::Utf16ToUtf8(com::View(text.p));
}

// Argument values; each owns what it holds.
struct I2Arg : com::Variant {
    explicit I2Arg(int n) { SetI2(static_cast<com::SHORT>(n)); }
};
struct I4Arg : com::Variant {
    explicit I4Arg(long n) { SetI4(static_cast<com::LONG>(n)); }
};
struct TextArg : com::Variant {
    explicit TextArg(std::string_view utf8) {
        if (!SetText(com::Utf8ToUtf16(utf8))) throw std::bad_alloc();
    }
};
