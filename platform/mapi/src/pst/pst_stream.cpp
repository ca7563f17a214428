/*
 * Serves a libpff record entry or an attachment's data as a read-only IStream. Each factory reads
 * the value's size once, and PstStream then keeps its own position. On every Read it seeks the
 * libpff handle to that position and reads at most the bytes left, so the value is never loaded
 * whole. The stream holds a reference on its owner and keeps the handle for its whole life, and
 * every write-side call answers MAPI_E_NO_ACCESS.
 */
#include "pst_stream.h"

#include <algorithm>
#include <cstdio>

#include "../stream.h"
#include "mapi/mapi_tags.h"

namespace mapi::pst {
namespace {

// libpff reads record entries and attachment data through handles of one
// kind, each with its own seek and read.
using SeekAt = off64_t (*)(intptr_t*, off64_t, int, libpff_error_t**);
using ReadAt = ssize_t (*)(intptr_t*, uint8_t*, size_t, libpff_error_t**);

class PstStream final : public StreamBase {
public:
    PstStream(IUnknown* owner, std::shared_ptr<intptr_t> handle, std::uint64_t size, SeekAt seek, ReadAt read)
        : owner_(owner), handle_(std::move(handle)), size_(size), seek_(seek), read_(read) {
        owner_->AddRef();
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead) *pcbRead = 0;
        if (!pv && cb) return MAPI_E_INVALID_PARAMETER;
        // Clamps the request to the bytes left: with size 10 and position 8, a read of 5 asks
        // libpff for 2. At or past the end, which Seek allows, want is 0 and the call succeeds
        // with nothing read.
        size_t want = pos_ < size_ ? static_cast<size_t>(std::min<std::uint64_t>(cb, size_ - pos_)) : 0;
        if (want == 0) return S_OK;
        libpff_error_t* error = nullptr;
        ssize_t got = -1;
        // Seeks before every read because the position lives here, not in the handle. A failed
        // seek leaves got at -1, so a failed seek or read becomes MAPI_E_CORRUPT_DATA and the
        // position stays unchanged.
        if (seek_(handle_.get(), static_cast<off64_t>(pos_), SEEK_SET, &error) >= 0)
            got = read_(handle_.get(), static_cast<uint8_t*>(pv), want, &error);
        TakeErrorText(error);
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
        // Any origin other than SET or END counts from the current position; the result may lie
        // past the end but never before 0.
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

    HRESULT Stat(STATSTG* st, ULONG) override {
        if (!st) return MAPI_E_INVALID_PARAMETER;
        *st = STATSTG{nullptr, STGTY_STREAM, size_};
        return S_OK;
    }

private:
    ~PstStream() override { owner_->Release(); }

    IUnknown* owner_;
    std::shared_ptr<intptr_t> handle_;
    std::uint64_t size_;
    std::uint64_t pos_ = 0;
    SeekAt seek_;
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
    *out = new PstStream(owner, std::move(entry), size, libpff_record_entry_seek_offset,
                         libpff_record_entry_read_buffer);
    return S_OK;
}

HRESULT NewAttachmentDataStream(IUnknown* owner, ItemPtr attachment, IStream** out) {
    libpff_error_t* error = nullptr;
    size64_t size = 0;
    if (libpff_attachment_get_data_size(attachment.get(), &size, &error) != 1) {
        TakeErrorText(error);
        return MAPI_E_CORRUPT_DATA;
    }
    *out = new PstStream(owner, std::move(attachment), size, libpff_attachment_data_seek_offset,
                         libpff_attachment_data_read_buffer);
    return S_OK;
}

}  // namespace mapi::pst
