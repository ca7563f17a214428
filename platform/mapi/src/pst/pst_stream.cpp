#include "pst_stream.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "mapi/mapi_tags.h"

namespace mapi::pst {
namespace {

// Reads at an offset into a buffer: the bytes read, or -1.
using ReadAt = std::function<ssize_t(std::uint64_t offset, void* buffer, size_t size)>;

class PstStream final : public IStream {
public:
    PstStream(IUnknown* owner, std::uint64_t size, ReadAt read) : owner_(owner), size_(size), read_(std::move(read)) {
        owner_->AddRef();
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead) *pcbRead = 0;
        if (!pv && cb) return MAPI_E_INVALID_PARAMETER;
        size_t want = pos_ < size_ ? static_cast<size_t>(std::min<std::uint64_t>(cb, size_ - pos_)) : 0;
        if (want == 0) return S_OK;
        ssize_t got = read_(pos_, pv, want);
        if (got < 0) return MAPI_E_CORRUPT_DATA;
        pos_ += static_cast<std::uint64_t>(got);
        if (pcbRead) *pcbRead = static_cast<ULONG>(got);
        return S_OK;
    }

    HRESULT Write(const void*, ULONG, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        return MAPI_E_NO_ACCESS;
    }

    HRESULT Seek(std::int64_t move, ULONG origin, std::uint64_t* newPosition) override {
        std::int64_t base = origin == STREAM_SEEK_SET ? 0
                          : origin == STREAM_SEEK_END ? static_cast<std::int64_t>(size_)
                                                      : static_cast<std::int64_t>(pos_);
        if (base + move < 0) return MAPI_E_INVALID_PARAMETER;
        pos_ = static_cast<std::uint64_t>(base + move);
        if (newPosition) *newPosition = pos_;
        return S_OK;
    }

    HRESULT SetSize(std::uint64_t) override { return MAPI_E_NO_ACCESS; }
    HRESULT Commit(ULONG) override { return MAPI_E_NO_ACCESS; }

    HRESULT CopyTo(IStream* to, std::uint64_t cb, std::uint64_t* pcbRead, std::uint64_t* pcbWritten) override {
        if (!to) return MAPI_E_INVALID_PARAMETER;
        std::uint64_t in = 0, out = 0;
        char chunk[16384];
        HRESULT hr = S_OK;
        while (in < cb) {
            ULONG got = 0, put = 0;
            if (Failed(hr = Read(chunk, static_cast<ULONG>(std::min<std::uint64_t>(sizeof chunk, cb - in)), &got)) ||
                got == 0)
                break;
            in += got;
            if (Failed(hr = to->Write(chunk, got, &put))) break;
            out += put;
        }
        if (pcbRead) *pcbRead = in;
        if (pcbWritten) *pcbWritten = out;
        return hr;
    }

    HRESULT Stat(STATSTG* st, ULONG) override {
        if (!st) return MAPI_E_INVALID_PARAMETER;
        *st = STATSTG{nullptr, STGTY_STREAM, size_};
        return S_OK;
    }

private:
    ~PstStream() override { owner_->Release(); }

    IUnknown* owner_;
    std::uint64_t size_;
    std::uint64_t pos_ = 0;
    ReadAt read_;
};

}  // namespace

HRESULT NewEntryStream(IUnknown* owner, EntryPtr entry, IStream** out) {
    libpff_error_t* error = nullptr;
    size_t size = 0;
    if (libpff_record_entry_get_data_size(entry.get(), &size, &error) != 1) {
        TakeErrorText(error);
        return MAPI_E_CORRUPT_DATA;
    }
    *out = new PstStream(owner, size, [entry](std::uint64_t offset, void* buffer, size_t want) -> ssize_t {
        libpff_error_t* err = nullptr;
        if (libpff_record_entry_seek_offset(entry.get(), static_cast<off64_t>(offset), SEEK_SET, &err) < 0) {
            TakeErrorText(err);
            return -1;
        }
        ssize_t got = libpff_record_entry_read_buffer(entry.get(), static_cast<uint8_t*>(buffer), want, &err);
        TakeErrorText(err);
        return got;
    });
    return S_OK;
}

HRESULT NewAttachmentDataStream(IUnknown* owner, ItemPtr attachment, IStream** out) {
    libpff_error_t* error = nullptr;
    size64_t size = 0;
    if (libpff_attachment_get_data_size(attachment.get(), &size, &error) != 1) {
        TakeErrorText(error);
        return MAPI_E_CORRUPT_DATA;
    }
    *out = new PstStream(owner, size, [attachment](std::uint64_t offset, void* buffer, size_t want) -> ssize_t {
        libpff_error_t* err = nullptr;
        if (libpff_attachment_data_seek_offset(attachment.get(), static_cast<off64_t>(offset), SEEK_SET, &err) < 0) {
            TakeErrorText(err);
            return -1;
        }
        ssize_t got = libpff_attachment_data_read_buffer(attachment.get(), static_cast<uint8_t*>(buffer), want, &err);
        TakeErrorText(err);
        return got;
    });
    return S_OK;
}

}  // namespace mapi::pst
