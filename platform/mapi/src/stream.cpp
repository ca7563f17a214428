/*
 * Two IStream kinds share StreamBase's CopyTo. PropertyStream edits a property's bytes in memory
 * and hands them to a commit callback, and FileStream wraps a stdio FILE opened by
 * OpenStreamOnFile. Both keep one position that Read, Write and Seek move; SetSize leaves it where
 * it is.
 */
#include "stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mapi/mapi_session.h"
#include "mapi/mapi_tags.h"

namespace mapi {

// Copies in 16 KiB chunks until cb bytes are read, the source returns no bytes or a call fails; cb
// 40000 reads 16384, 16384 and 7232. The totals are reported even on failure, and written can fall
// short of read when the target writes less.
HRESULT StreamBase::CopyTo(IStream* to, std::uint64_t cb, std::uint64_t* read, std::uint64_t* written) {
    if (!to) return MAPI_E_INVALID_PARAMETER;
    std::uint64_t inTotal = 0, outTotal = 0;
    char chunk[16384];
    HRESULT hr = S_OK;
    while (inTotal < cb) {
        ULONG want = static_cast<ULONG>(std::min<std::uint64_t>(sizeof chunk, cb - inTotal));
        ULONG got = 0, put = 0;
        if (Failed(hr = Read(chunk, want, &got)) || got == 0) break;
        inTotal += got;
        if (Failed(hr = to->Write(chunk, got, &put))) break;
        outTotal += put;
    }
    if (read) *read = inTotal;
    if (written) *written = outTotal;
    return hr;
}

namespace {

class PropertyStream final : public StreamBase {
public:
    PropertyStream(IUnknown* owner, std::string content, bool writable,
                   std::function<HRESULT(const std::string&)> commit)
        : owner_(owner), data_(std::move(content)), writable_(writable), commit_(std::move(commit)) {
        // The owner is held until the stream is destroyed, so a commit made at that point still
        // has its object.
        owner_->AddRef();
    }
    ~PropertyStream() override {
        // Unsaved writes are committed on destruction; the result of that commit is dropped.
        if (dirty_) commit_(data_);
        owner_->Release();
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (!pv && cb) return MAPI_E_INVALID_PARAMETER;
        // Reading at or past the end copies nothing and still succeeds, which CopyTo takes as the
        // end of data.
        size_t n = pos_ < data_.size() ? std::min<size_t>(cb, data_.size() - pos_) : 0;
        if (n) std::memcpy(pv, data_.data() + pos_, n);
        pos_ += n;
        if (pcbRead) *pcbRead = static_cast<ULONG>(n);
        return S_OK;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (!writable_) return MAPI_E_NO_ACCESS;
        if (!pv && cb) return MAPI_E_INVALID_PARAMETER;
        // Writing past the end grows the content, filling any gap left by a forward Seek with zero
        // bytes.
        if (data_.size() < pos_ + cb) data_.resize(pos_ + cb);
        if (cb) std::memcpy(data_.data() + pos_, pv, cb);
        pos_ += cb;
        dirty_ = true;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }
    HRESULT Seek(std::int64_t move, ULONG origin, std::uint64_t* newPosition) override {
        std::int64_t base = origin == STREAM_SEEK_SET ? 0
                          : origin == STREAM_SEEK_END ? static_cast<std::int64_t>(data_.size())
                                                      : static_cast<std::int64_t>(pos_);
        // Only a position below 0 is refused; seeking past the end is allowed. With 10 bytes,
        // STREAM_SEEK_END and move -4 give position 6.
        if (base + move < 0) return MAPI_E_INVALID_PARAMETER;
        pos_ = static_cast<size_t>(base + move);
        if (newPosition) *newPosition = pos_;
        return S_OK;
    }
    HRESULT SetSize(std::uint64_t size) override {
        if (!writable_) return MAPI_E_NO_ACCESS;
        data_.resize(static_cast<size_t>(size));
        dirty_ = true;
        return S_OK;
    }
    HRESULT Commit(ULONG) override {
        if (!writable_) return MAPI_E_NO_ACCESS;
        HRESULT hr = commit_(data_);
        // dirty_ stays set when the callback fails, so destruction tries the commit again.
        if (Succeeded(hr)) dirty_ = false;
        return hr;
    }
    HRESULT Stat(STATSTG* st, ULONG) override {
        if (!st) return MAPI_E_INVALID_PARAMETER;
        *st = STATSTG{nullptr, STGTY_STREAM, data_.size()};
        return S_OK;
    }

private:
    IUnknown* owner_;
    std::string data_;
    size_t pos_ = 0;
    bool writable_;
    bool dirty_ = false;
    std::function<HRESULT(const std::string&)> commit_;
};

class FileStream final : public StreamBase {
public:
    explicit FileStream(std::FILE* f) : file_(f) {}
    ~FileStream() override { std::fclose(file_); }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        size_t n = std::fread(pv, 1, cb, file_);
        if (pcbRead) *pcbRead = static_cast<ULONG>(n);
        // A short count at end of file is not an error; only the stream's error flag makes the
        // read fail.
        return std::ferror(file_) ? MAPI_E_CALL_FAILED : S_OK;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        size_t n = std::fwrite(pv, 1, cb, file_);
        if (pcbWritten) *pcbWritten = static_cast<ULONG>(n);
        return n == cb ? S_OK : MAPI_E_CALL_FAILED;
    }
    HRESULT Seek(std::int64_t move, ULONG origin, std::uint64_t* newPosition) override {
        int whence = origin == STREAM_SEEK_SET ? SEEK_SET : origin == STREAM_SEEK_END ? SEEK_END : SEEK_CUR;
        if (fseeko(file_, move, whence) != 0) return MAPI_E_INVALID_PARAMETER;
        if (newPosition) *newPosition = static_cast<std::uint64_t>(ftello(file_));
        return S_OK;
    }
    HRESULT SetSize(std::uint64_t size) override {
        // Buffered writes are flushed first so the truncation acts on the full content; Stat
        // flushes for the same reason before reading st_size.
        std::fflush(file_);
        return ftruncate(fileno(file_), static_cast<off_t>(size)) == 0 ? S_OK : MAPI_E_CALL_FAILED;
    }
    HRESULT Commit(ULONG) override { return std::fflush(file_) == 0 ? S_OK : MAPI_E_CALL_FAILED; }
    HRESULT Stat(STATSTG* st, ULONG) override {
        struct stat info;
        if (!st) return MAPI_E_INVALID_PARAMETER;
        std::fflush(file_);
        if (fstat(fileno(file_), &info) != 0) return MAPI_E_CALL_FAILED;
        *st = STATSTG{nullptr, STGTY_STREAM, static_cast<std::uint64_t>(info.st_size)};
        return S_OK;
    }

private:
    std::FILE* file_;
};

}  // namespace

IStream* NewPropertyStream(IUnknown* owner, std::string content, bool writable,
                           std::function<HRESULT(const std::string&)> commit) {
    return new PropertyStream(owner, std::move(content), writable, std::move(commit));
}

HRESULT OpenStreamOnFile(AllocateBufferFn, FreeBufferFn, ULONG ulFlags, const char* lpszFileName,
                         const char*, IStream** lppStream) {
    if (!lpszFileName || !lppStream) return MAPI_E_INVALID_PARAMETER;
    *lppStream = nullptr;
    const char* mode = "rb";
    // STGM_CREATE creates or empties the file; write access opens an existing file for update;
    // anything else opens it read-only.
    if (ulFlags & STGM_CREATE) mode = "w+b";
    else if (ulFlags & (STGM_WRITE | STGM_READWRITE)) mode = "r+b";
    std::FILE* f = std::fopen(lpszFileName, mode);
    // A missing file answers MAPI_E_NOT_FOUND and every other open failure MAPI_E_NO_ACCESS;
    // *lppStream stays null on failure.
    if (!f) return errno == ENOENT ? MAPI_E_NOT_FOUND : MAPI_E_NO_ACCESS;
    *lppStream = new FileStream(f);
    return S_OK;
}

}  // namespace mapi
