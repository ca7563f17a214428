/*
 * Shared helpers for the automation objects. They convert between UTF-8 strings and UTF-16 BSTR or
 * VARIANT values, check one-based indices, write a file whole, and read or write a single column
 * of a row chosen by id. The column readers build their query through SelectColumn and run inside
 * Call. AfterAdd and PutSourceKey are the points where the kill knobs end the process.
 * RootFolderId finds the lowest-id folder whose parent is 0.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "objects.h"

namespace gw {

HRESULT OutText(const std::string& utf8, BSTR* out) {
    if (!out) return E_POINTER;
    std::u16string wide = com::Utf8ToUtf16(utf8);
    *out = com::SysAllocStringLen(wide.data(), static_cast<unsigned>(wide.size()));
    // A null result from the allocation is reported as out of memory.
    return *out ? S_OK : com::E_OUTOFMEMORY;
}

std::string InText(BSTR text) { return com::Utf16ToUtf8(com::View(text)); }

HRESULT ArgText(const VARIANT& v, std::string* utf8) {
    std::u16string wide;
    HRESULT hr = com::TextOf(v, &wide);
    if (com::Succeeded(hr)) *utf8 = com::Utf16ToUtf8(wide);
    return hr;
}

HRESULT OptionalArgText(const VARIANT& v, std::string* utf8) {
    utf8->clear();
    // An empty or null variant gives an empty string and S_OK. Any other variant must convert to
    // text, or its error is returned.
    if (v.vt == com::VT_EMPTY || v.vt == com::VT_NULL) return S_OK;
    return ArgText(v, utf8);
}

HRESULT CheckIndex(const VARIANT& index, size_t count, size_t* at) {
    LONG n = 0;
    HRESULT hr = com::IndexOf(index, &n);
    if (com::Failed(hr)) return hr;
    // The item fault is checked after the index parses but before the range test, so while it is
    // due even valid indices fail.
    if (TakeCountdown(Faults().failItemAt)) return com::E_FAIL;
    // Indices are one-based. With count 3, index 1 gives *at 0 and index 3 gives 2, while 0 or 4
    // give DISP_E_BADINDEX.
    if (n < 1 || static_cast<size_t>(n) > count) return com::DISP_E_BADINDEX;
    *at = static_cast<size_t>(n) - 1;
    return S_OK;
}

// Writes all bytes or leaves no file: a partial file is removed.
HRESULT WriteWholeFile(const std::string& path, const std::string& bytes) {
    // O_TRUNC replaces any existing content. Mode 0600 applies only when the file is created.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return com::FromErrno(errno);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried from the same offset.
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write also ends the loop, so it cannot spin without progress.
        if (n <= 0) {
            // errno is saved first, because close and unlink may change it.
            int error = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return com::FromErrno(error);
        }
        done += static_cast<size_t>(n);
    }
    // A failing close also removes the file and returns that error.
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(path.c_str());
        return com::FromErrno(error);
    }
    return S_OK;
}

namespace {

sqlite3_stmt* SelectColumn(Db& db, const char* table, const char* column, std::int64_t id) {
    // Only the id is bound. Table and column are pasted into the statement text, so callers pass
    // fixed identifiers.
    sqlite3_stmt* st = db.Prepare(std::string("SELECT ") + column + " FROM " + table + " WHERE id = ?1");
    sqlite3_bind_int64(st, 1, id);
    return st;
}

}  // namespace

HRESULT ColumnText(Db& db, const char* table, const char* column, std::int64_t id, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Call([&]() -> HRESULT {
        Row r(SelectColumn(db, table, column, id));
        // The column is read as raw bytes and converted from UTF-8. A missing row gives
        // GW_E_NOT_FOUND, and *out stays null.
        return r.Step() ? OutText(r.ColBlob(0), out) : GW_E_NOT_FOUND;
    });
}

HRESULT ColumnInt(Db& db, const char* table, const char* column, std::int64_t id, LONG* out) {
    if (!out) return E_POINTER;
    // Unlike ColumnText, *out is left untouched when the row is missing.
    return Call([&]() -> HRESULT {
        Row r(SelectColumn(db, table, column, id));
        if (!r.Step()) return GW_E_NOT_FOUND;
        *out = static_cast<LONG>(r.ColInt(0));
        return S_OK;
    });
}

HRESULT ColumnDate(Db& db, const char* table, const char* column, std::int64_t id, DATE* out) {
    if (!out) return E_POINTER;
    return Call([&]() -> HRESULT {
        Row r(SelectColumn(db, table, column, id));
        if (!r.Step()) return GW_E_NOT_FOUND;
        *out = r.ColIsNull(0) ? 0.0 : r.ColReal(0);
        return S_OK;
    });
}

HRESULT SetColumnText(Db& db, const char* table, const char* column, std::int64_t id, const std::string& text) {
    return Call([&]() -> HRESULT {
        Row(db.Prepare(std::string("UPDATE ") + table + " SET " + column + " = ?1 WHERE id = ?2"))
            .Text(1, text)
            .Int(2, id)
            .Step();
        // An id with no row updates nothing and still returns S_OK.
        return S_OK;
    });
}

void AfterAdd() {
    // SIGKILL cannot be caught, so the process ends at once, after the insert has already been
    // stepped.
    if (TakeCountdown(Faults().killAfterAdd)) kill(getpid(), SIGKILL);
}

HRESULT PutSourceKey(Db& db, const char* table, std::int64_t id, BSTR key) {
    const HRESULT hr = SetColumnText(db, table, "source_key", id, InText(key));
    // The kill applies only after a successful write, so the source key is already stored when the
    // process dies.
    if (com::Succeeded(hr) && TakeCountdown(Faults().killAfterKeyPut)) kill(getpid(), SIGKILL);
    return hr;
}

std::int64_t RootFolderId(Db& db) {
    Row r(db.Prepare("SELECT id FROM folders WHERE parent = 0 ORDER BY id LIMIT 1"));
    // Returns 0 when no folder has parent 0.
    return r.Step() ? r.ColInt(0) : 0;
}

}  // namespace gw
