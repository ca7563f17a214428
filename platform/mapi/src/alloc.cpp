/*
 * Implements MAPI-style allocation in which every block carries a hidden header in front of the
 * pointer handed out. MAPIAllocateBuffer makes a first block. MAPIAllocateMore chains extra blocks
 * onto the first block of the same buffer, so one MAPIFreeBuffer on the first pointer releases
 * them all. CopyPropValue builds on this to deep-copy a property value, placing its arrays and
 * strings in MAPIAllocateMore blocks of a given base buffer. FreeProws frees a row set whose row
 * property arrays are separate buffers from the set itself.
 */
#include "mapi/mapi_alloc.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "faults.h"
#include "mapi/mapi_tags.h"

namespace mapi {
namespace {

// Every block starts with this header; the first block of a buffer links the
// blocks that MAPIAllocateMore added to it. The header is padded to 16 bytes
// so the caller's storage keeps the strictest alignment.
struct alignas(16) BlockHeader {
    BlockHeader* nextMore;
    BlockHeader* owner;  // null for a first block
};

// Steps back one header from the caller's pointer, so it only makes sense for pointers returned by
// NewBlock.
BlockHeader* HeaderOf(void* p) { return static_cast<BlockHeader*>(p) - 1; }

void* NewBlock(ULONG cbSize, BlockHeader* owner) {
    // A zero size still gets one byte after the header, so the returned pointer is a real block
    // that MAPIFreeBuffer can release.
    void* raw = std::malloc(sizeof(BlockHeader) + (cbSize ? cbSize : 1));
    if (!raw) return nullptr;
    // Placement new builds the header in the raw storage; the caller's data starts right after it,
    // at h + 1.
    auto* h = new (raw) BlockHeader{nullptr, owner};
    return h + 1;
}

}  // namespace

HRESULT MAPIAllocateBuffer(ULONG cbSize, void** lppBuffer) {
    if (!lppBuffer) return MAPI_E_INVALID_PARAMETER;
    *lppBuffer = nullptr;
    // The fault knob is consulted only for requests of 65536 bytes or more; smaller requests skip
    // it.
    if (cbSize >= 65536 && TakeFault(Faults().failBigAllocations)) return MAPI_E_NOT_ENOUGH_MEMORY;
    *lppBuffer = NewBlock(cbSize, nullptr);
    return *lppBuffer ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
}

HRESULT MAPIAllocateMore(ULONG cbSize, void* lpObject, void** lppBuffer) {
    if (!lpObject || !lppBuffer) return MAPI_E_INVALID_PARAMETER;
    BlockHeader* first = HeaderOf(lpObject);
    // A later block of a buffer resolves to its first block. Chains therefore stay one level deep,
    // with every extra block hanging directly off the first.
    if (first->owner) first = first->owner;  // allowed: a block of the same buffer
    void* p = NewBlock(cbSize, first);
    if (!p) return MAPI_E_NOT_ENOUGH_MEMORY;
    BlockHeader* h = HeaderOf(p);
    // New blocks are pushed at the head of the first block's list, so the list runs newest first.
    h->nextMore = first->nextMore;
    first->nextMore = h;
    *lppBuffer = p;
    return S_OK;
}

ULONG MAPIFreeBuffer(void* lpBuffer) {
    if (!lpBuffer) return 0;
    BlockHeader* first = HeaderOf(lpBuffer);
    // Freeing an extra block on its own does nothing and returns 0. Its memory goes only when its
    // first block is freed.
    if (first->owner) return 0;  // a MAPIAllocateMore block goes with its buffer
    for (BlockHeader* h = first->nextMore; h;) {
        BlockHeader* next = h->nextMore;
        // Each header address is the address malloc returned in NewBlock, so it is the right
        // pointer to free.
        std::free(h);
        h = next;
    }
    std::free(first);
    return 0;
}

void FreeProws(SRowSet* lpRows) {
    if (!lpRows) return;
    // Each row's property array is its own buffer and is freed before the row set that points to
    // it.
    for (ULONG i = 0; i < lpRows->cRows; ++i) MAPIFreeBuffer(lpRows->aRow[i].lpProps);
    MAPIFreeBuffer(lpRows);
}

namespace {

template <typename T>
HRESULT MoreArray(ULONG count, void* base, T** out) {
    void* p = nullptr;
    // out is written even on failure, when p stays null, so callers test hr before writing through
    // it.
    HRESULT hr = MAPIAllocateMore(static_cast<ULONG>(sizeof(T) * count), base, &p);
    *out = static_cast<T*>(p);
    return hr;
}

HRESULT CopyBytes(const void* src, ULONG cb, void* base, BYTE** out) {
    HRESULT hr = MoreArray(cb, base, out);
    // memcpy is skipped for zero bytes, where src may be null.
    if (Succeeded(hr) && cb) std::memcpy(*out, src, cb);
    return hr;
}

HRESULT CopyStringA(const char* s, void* base, char** out) {
    // A null source copies as an empty string: a one-byte block holding the terminator.
    size_t n = s ? std::strlen(s) : 0;
    HRESULT hr = MoreArray(static_cast<ULONG>(n + 1), base, out);
    if (Succeeded(hr)) {
        if (n) std::memcpy(*out, s, n);
        (*out)[n] = 0;
    }
    return hr;
}

HRESULT CopyStringW(const char16_t* s, void* base, char16_t** out) {
    size_t n = 0;
    while (s && s[n]) ++n;
    HRESULT hr = MoreArray(static_cast<ULONG>(n + 1), base, out);
    if (Succeeded(hr)) {
        for (size_t i = 0; i < n; ++i) (*out)[i] = s[i];
        (*out)[n] = 0;
    }
    return hr;
}

template <class T>
HRESULT CopyFixed(const SFixedArray<T>& from, void* base, SFixedArray<T>* to) {
    HRESULT hr = MoreArray(from.cValues, base, &to->lp);
    for (ULONG i = 0; Succeeded(hr) && i < from.cValues; ++i) to->lp[i] = from.lp[i];
    return hr;
}

}  // namespace

HRESULT CopyPropValue(const SPropValue& from, void* base, SPropValue* to) {
    *to = from;
    HRESULT hr = S_OK;
    switch (PROP_TYPE(from.ulPropTag)) {
    case PT_STRING8:
        return CopyStringA(from.Value.lpszA, base, &to->Value.lpszA);
    case PT_UNICODE:
        return CopyStringW(from.Value.lpszW, base, &to->Value.lpszW);
    case PT_BINARY:
        return CopyBytes(from.Value.bin.lpb, from.Value.bin.cb, base, &to->Value.bin.lpb);
    case PT_CLSID:
        hr = MoreArray(1, base, &to->Value.lpguid);
        if (Succeeded(hr)) *to->Value.lpguid = *from.Value.lpguid;
        return hr;
    case PT_MV_LONG:
        hr = MoreArray(from.Value.MVl.cValues, base, &to->Value.MVl.lpl);
        for (ULONG i = 0; Succeeded(hr) && i < from.Value.MVl.cValues; ++i)
            to->Value.MVl.lpl[i] = from.Value.MVl.lpl[i];
        return hr;
    case PT_MV_STRING8:
        hr = MoreArray(from.Value.MVszA.cValues, base, &to->Value.MVszA.lppszA);
        for (ULONG i = 0; Succeeded(hr) && i < from.Value.MVszA.cValues; ++i)
            hr = CopyStringA(from.Value.MVszA.lppszA[i], base, &to->Value.MVszA.lppszA[i]);
        return hr;
    case PT_MV_UNICODE:
        hr = MoreArray(from.Value.MVszW.cValues, base, &to->Value.MVszW.lppszW);
        for (ULONG i = 0; Succeeded(hr) && i < from.Value.MVszW.cValues; ++i)
            hr = CopyStringW(from.Value.MVszW.lppszW[i], base, &to->Value.MVszW.lppszW[i]);
        return hr;
    case PT_MV_BINARY:
        hr = MoreArray(from.Value.MVbin.cValues, base, &to->Value.MVbin.lpbin);
        for (ULONG i = 0; Succeeded(hr) && i < from.Value.MVbin.cValues; ++i) {
            const SBinary& b = from.Value.MVbin.lpbin[i];
            // The length is set before the bytes are copied, so it matches the block CopyBytes
            // allocates from the same count.
            to->Value.MVbin.lpbin[i].cb = b.cb;
            hr = CopyBytes(b.lpb, b.cb, base, &to->Value.MVbin.lpbin[i].lpb);
        }
        return hr;
    case PT_MV_SHORT: return CopyFixed(from.Value.MVi, base, &to->Value.MVi);
    case PT_MV_FLOAT: return CopyFixed(from.Value.MVflt, base, &to->Value.MVflt);
    case PT_MV_DOUBLE: return CopyFixed(from.Value.MVdbl, base, &to->Value.MVdbl);
    case PT_MV_CURRENCY: return CopyFixed(from.Value.MVcur, base, &to->Value.MVcur);
    case PT_MV_APPTIME: return CopyFixed(from.Value.MVat, base, &to->Value.MVat);
    case PT_MV_SYSTIME: return CopyFixed(from.Value.MVft, base, &to->Value.MVft);
    case PT_MV_CLSID: return CopyFixed(from.Value.MVguid, base, &to->Value.MVguid);
    case PT_MV_I8: return CopyFixed(from.Value.MVli, base, &to->Value.MVli);
    // Types not listed keep exactly what the shallow copy gave them.
    default:
        return S_OK;
    }
}

}  // namespace mapi
